#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace zl {

// The AI chat tab. The shell builds one for its whole life and only hides it
// while another tab is shown, so whatever the user has typed survives tab
// switches. It has no settings of its own.
class ChatPage : public QWidget {
    Q_OBJECT
public:
    explicit ChatPage(QWidget *parent = nullptr);

    QPlainTextEdit *draftEdit() const { return m_draft; }
    QString draft() const;

private:
    QPlainTextEdit *m_draft;
};

} // namespace zl
