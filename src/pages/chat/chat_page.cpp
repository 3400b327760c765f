#include "pages/chat/chat_page.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace zl {

ChatPage::ChatPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("page-chat"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 92);
    layout->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("AI 对话"));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto *hint = new QLabel(QStringLiteral("开始一段新的对话"));
    hint->setTextFormat(Qt::PlainText);
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint, 1);

    m_draft = new QPlainTextEdit;
    m_draft->setObjectName(QStringLiteral("chatDraft"));
    m_draft->setPlaceholderText(QStringLiteral("输入消息"));
    m_draft->setFixedHeight(72);
    layout->addWidget(m_draft);
}

QString ChatPage::draft() const
{
    return m_draft->toPlainText();
}

} // namespace zl
