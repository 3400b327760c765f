#pragma once

#include <QScrollArea>

class QFrame;

namespace zl {

// Placeholder of the tabs still in development: a framed box, 60% of the
// window's height, with a centred title over a centred description.
class QuestionBankDevPanel : public QScrollArea {
    Q_OBJECT
public:
    QuestionBankDevPanel(const QString &title, const QString &description, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fitBox();
    QFrame *m_box = nullptr;
};

} // namespace zl
