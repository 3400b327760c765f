#pragma once

#include <QPlainTextEdit>

namespace zl {

// The composer's text field: Enter (also on the keypad) asks for a send and
// never puts a line break in; Shift+Enter puts one in place of the
// selection. It grows from one to four lines, then scrolls.
class ChatComposer : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 4;

    explicit ChatComposer(QWidget *parent = nullptr);

    // Lines the field is tall now (1..4).
    int shownLines() const { return m_lines; }

signals:
    // Enter on a text that is not blank.
    void sendRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fitHeight();
    int m_lines = 1;
};

} // namespace zl
