/*
 * Builds the pieces the social pages share: the page frame, styled buttons, list rows, section
 * headers and a box that switches between a progress ring, an empty text and rows. The widget
 * helpers return widgets without a parent, which the caller's layout then adopts. SocialListBox
 * keeps no flags for loading or empty: the current page of its stack is the only record, and the
 * rows themselves are left to SocialLazyList.
 */
#include "pages/social/social_views.h"

#include "pages/social/social_lazy_list.h"
#include "services/core/sign_in_scope.h"
#include "widgets/common/page_bar.h"
#include "widgets/common/route_page.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/app_loading_indicator.h"
#include "widgets/common/elided_label.h"
#include "widgets/theme/color_scheme.h"
#include "widgets/theme/style_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zl {

namespace socialviews {

void closeOnSignInChange(RoutePage *page)
{
    // The page is also the context object of the connection, so Qt drops it when the page is
    // destroyed and the lambda cannot run on a dead page.
    QObject::connect(&SignInScope::instance(), &SignInScope::changed, page, [page] { page->finish(); });
}

QVBoxLayout *pageColumn(RoutePage *page, const QString &title, const QString &backObjectName, int maxWidth,
                        int spacing)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(pageBar(page, title, backObjectName).widget);
    auto *centre = new QHBoxLayout;
    centre->setContentsMargins(16, 16, 16, 16);
    auto *body = new QWidget;
    body->setMaximumWidth(maxWidth);
    // The factor of 1000 against 1 on each side gives the body nearly all the width until it
    // reaches maxWidth; the rest is then split evenly. With a maxWidth of 1100 in a page 1500
    // wide, 1468 remain inside the margins and about 184 go to each side.
    centre->addStretch(1);
    centre->addWidget(body, 1000);
    centre->addStretch(1);
    outer->addLayout(centre, 1);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

std::function<void(const QString &)> noticeOn(SnackBar *bar)
{
    // The callback may be kept longer than the page. The QPointer turns null when the snack bar is
    // deleted, and later notices are then dropped.
    return [notice = QPointer<SnackBar>(bar)](const QString &text) {
        if (notice)
            notice->showMessage(text);
    };
}

QPushButton *button(ButtonKind kind, const QString &text, const QString &objectName)
{
    auto *b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    // Within a QDialog push buttons are auto-default and can be triggered by Enter; this turns
    // that off.
    b->setAutoDefault(false);
    const ColorScheme &s = StyleHelper::scheme();
    QString fill, color, border = QStringLiteral("none");
    switch (kind) {
    case ButtonKind::filled:
        fill = StyleHelper::css(s.primary);
        color = StyleHelper::css(s.onPrimary);
        break;
    case ButtonKind::tonal:
        fill = StyleHelper::css(s.secondaryContainer);
        color = StyleHelper::css(s.onSecondaryContainer);
        break;
    case ButtonKind::outlined:
        fill = QStringLiteral("transparent");
        color = StyleHelper::css(s.primary);
        border = QStringLiteral("1px solid ") + StyleHelper::css(StyleHelper::border());
        break;
    case ButtonKind::text:
        fill = QStringLiteral("transparent");
        color = StyleHelper::css(s.primary);
        break;
    }
    // The colours are written into the style sheet as values, so they are those of the scheme at
    // the time of the call. When disabled, the text and outlined kinds stay transparent, while the
    // filled and tonal kinds change to a neutral fill.
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: %3; border-radius: 16px;"
                                    " padding: 6px 14px; font-weight: 600; }"
                                    "QPushButton:disabled { background: %4; color: %5; }")
                             .arg(fill, color, border,
                                  kind == ButtonKind::text || kind == ButtonKind::outlined
                                          ? QStringLiteral("transparent")
                                          : StyleHelper::css(s.surfaceContainerHighest),
                                  StyleHelper::css(StyleHelper::muted())));
    return b;
}

QWidget *listRow(const QString &title, const std::optional<QString> &subtitle, const QList<QPushButton *> &buttons, int spacing)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("socialListRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(spacing);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *titleLabel = new ElidedLabel(title);
    titleLabel->setObjectName(QStringLiteral("socialRowTitle"));
    texts->addWidget(titleLabel);
    // Only a missing subtitle leaves the second line out; an empty string still adds a label.
    if (subtitle) {
        auto *sub = new ElidedLabel(*subtitle);
        sub->setObjectName(QStringLiteral("socialRowSubtitle"));
        StyleHelper::setMuted(sub);
        StyleHelper::scaleFont(sub, 0.88);
        texts->addWidget(sub);
    }
    layout->addLayout(texts, 1);
    for (QPushButton *b : buttons)
        layout->addWidget(b);
    return row;
}

// Writes the new button through `refresh`, which must not be null. The button belongs to the
// returned row, so the caller's pointer is good only while that row lives.
QWidget *header(const QString &title, QPushButton **refresh, const QString &refreshName)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 0);
    QLabel *label = StyleHelper::plainLabel(title);
    StyleHelper::scaleFont(label, 1.0, QFont::Bold);
    layout->addWidget(label, 1);
    *refresh = button(ButtonKind::text, QStringLiteral("刷新"), refreshName);
    layout->addWidget(*refresh);
    return row;
}

} // namespace socialviews

SocialListBox::SocialListBox(const QString &emptyText, const QString &objectName, bool smallRing, QWidget *parent)
    : QWidget(parent), m_stack(new QStackedLayout(this)), m_empty(StyleHelper::plainLabel(emptyText)),
      m_list(new SocialLazyList(true))
{
    setObjectName(objectName);
    auto *ringBox = new QWidget;
    auto *ringLayout = new QVBoxLayout(ringBox);
    ringLayout->addWidget(new AppLoadingIndicator(smallRing ? 20.0 : 28.0), 0, Qt::AlignCenter);
    m_empty->setAlignment(Qt::AlignCenter);
    StyleHelper::setMuted(m_empty);
    // The order of these three calls fixes the indexes used below: 0 is the ring, 1 the empty
    // text, 2 the list. A stacked layout makes its first widget current, so a new box starts out
    // as loading.
    m_stack->addWidget(ringBox);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);
}

void SocialListBox::showLoading()
{
    // Only the visible page changes; rows drawn earlier stay in the hidden list until the next
    // showRows().
    m_stack->setCurrentIndex(0);
}

void SocialListBox::showRows(int count, std::function<QWidget *(int)> build)
{
    if (count == 0) {
        // Resetting with no builder deletes the old rows and also releases whatever data the
        // previous builder had captured.
        m_list->reset(0, {});
        m_stack->setCurrentIndex(1);
        return;
    }
    m_list->reset(count, std::move(build));
    m_stack->setCurrentIndex(2);
}

bool SocialListBox::showsEmpty() const
{
    return m_stack->currentIndex() == 1;
}

bool SocialListBox::showsLoading() const
{
    return m_stack->currentIndex() == 0;
}

} // namespace zl
