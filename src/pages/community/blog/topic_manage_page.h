#pragma once

#include "widgets/common/route_page.h"

#include <QCoroTask>

class QScrollArea;
class QVBoxLayout;

namespace zl {

class SnackBar;
class TopicManagePageState;

// "标签管理": the blog topics with a "删除" per row, each after a question.
// Ends without a result.
class TopicManagePage : public RoutePage {
    Q_OBJECT
public:
    explicit TopicManagePage(bool narrowDesktopContent, QWidget *parent = nullptr);

    TopicManagePageState *state() const { return m_state; }
    // "删除标签" as a modal question; true only for "删除".
    static QCoro::Task<bool> confirm(QWidget *host, const QString &title, const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();
    void applyInsets();

    TopicManagePageState *m_state;
    bool m_narrowDesktopContent;
    SnackBar *m_snackBar;
    QVBoxLayout *m_body = nullptr;
};

} // namespace zl
