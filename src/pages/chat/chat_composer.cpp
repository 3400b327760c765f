#include "pages/chat/chat_composer.h"

#include "platform/text.h"

#include <QKeyEvent>
#include <QTextBlock>

namespace zl {

ChatComposer::ChatComposer(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("chatComposer"));
    setPlaceholderText(QStringLiteral("输入消息..."));
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QPlainTextEdit::textChanged, this, &ChatComposer::fitHeight);
    fitHeight();
}

void ChatComposer::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->modifiers() & Qt::ShiftModifier) {
        // One line break in place of the selection, the caret after it;
        // held down, one more for each repeat.
        QTextCursor cursor = textCursor();
        cursor.insertText(QStringLiteral("\n"));
        setTextCursor(cursor);
        return;
    }
    // Enter held down after a send repeats into the emptied field: the
    // repeats neither send nor break lines.
    if (event->isAutoRepeat())
        return;
    if (!isBlank(toPlainText()))
        emit sendRequested();
}

void ChatComposer::fitHeight()
{
    int lines = 0;
    const int width = std::max(1, viewport()->width());
    for (QTextBlock block = document()->begin(); block.isValid() && lines <= kMaxLines; block = block.next()) {
        const int textWidth = fontMetrics().horizontalAdvance(block.text());
        lines += std::max(1, textWidth / width + 1);
    }
    m_lines = std::clamp(lines, 1, kMaxLines);
    const int height = fontMetrics().lineSpacing() * m_lines + int(document()->documentMargin() * 2) + frameWidth() * 2 + 4;
    setFixedHeight(height);
}

} // namespace zl
