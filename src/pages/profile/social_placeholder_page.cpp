/*
 * Lays out a page with a back button and title in one row above a muted, centred note. Clicking
 * the button calls finish(); nothing else on the page is wired.
 */
#include "pages/profile/social_placeholder_page.h"

#include "widgets/theme/style_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zl {

SocialPlaceholderPage::SocialPlaceholderPage(const QString &title, QWidget *parent)
    : RoutePage(parent), m_title(title)
{
    setObjectName(QStringLiteral("socialPlaceholderPage"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(16);
    auto *bar = new QHBoxLayout;
    auto *back = new QPushButton(QStringLiteral("返回"));
    back->setObjectName(QStringLiteral("socialPlaceholderBack"));
    bar->addWidget(back);
    // The stretch of 1 gives the title the row's spare width, so the button keeps its own size at
    // the left edge.
    bar->addWidget(StyleHelper::title(title), 1);
    column->addLayout(bar);
    QLabel *note = StyleHelper::wrappedLabel(QStringLiteral("即将开放"));
    StyleHelper::setMuted(note);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note, 1);
    connect(back, &QPushButton::clicked, this, [this] { finish(); });
}

} // namespace zl
