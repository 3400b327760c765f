#pragma once

#include "services/community/blog_post_dialog_state.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

class QBoxLayout;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zl {

// "博客投稿": draws a BlogPostDialogState and forwards what is typed. The
// topic and new-topic rows stand side by side while the form is 560 or
// wider, one under the other below that.
class BlogPostDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWideFormWidth = 560;

    BlogPostDialog(QWidget *host, BlogPostDialogState *state);

    // Shows the dialog without a nested event loop; true only after "提交",
    // every other way out counts as "取消". The dialog is gone by then.
    static QCoro::Task<bool> run(QWidget *host, BlogPostDialogState *state);

    bool wideForm() const { return m_wide; }
    bool submitted() const { return m_submitted; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *lineField(const QString &objectName, BlogPostDialogState::Field field);
    void applyForm(bool wide);
    void fillTopics();
    void showField(BlogPostDialogState::Field field);
    void redrawBusy();

    QPointer<BlogPostDialogState> m_state;
    QWidget *m_form = nullptr;
    QBoxLayout *m_topicRow = nullptr;
    QBoxLayout *m_newTopicRow = nullptr;
    QComboBox *m_topics = nullptr;
    QLineEdit *m_fields[BlogPostDialogState::kFieldCount] = {};
    QPlainTextEdit *m_content = nullptr;
    QPushButton *m_addTopic = nullptr;
    QPushButton *m_upload = nullptr;
    QPushButton *m_submit = nullptr;
    bool m_wide = true;
    bool m_submitted = false;
    bool m_filling = false;
};

} // namespace zl
