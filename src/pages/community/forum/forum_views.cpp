/*
 * Turns plain values into forum widgets and keeps no state between calls, so a caller shows new
 * values by building the widget again. forumSection stacks a header, a pager row, one threadCard
 * per thread and placeholders for unused places. Clicks leave through the callbacks passed in. The
 * widgets are returned without a parent, and the layout they are added to gives them one.
 */
#include "pages/community/forum/forum_views.h"

#include "pages/community/home/home_views.h"
#include "services/community/forum_rules.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/tap_frame.h"
#include "widgets/theme/style_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zl::forumviews {

// An empty icon gives the text alone, without the two separating spaces, so a button that has no
// glyph keeps its text centred.
QPushButton *tonalButton(const QString &icon, const QString &text)
{
    return homeviews::tonalButton(icon.isEmpty() ? text : icon + QStringLiteral("  ") + text);
}

// withTags changes two things together: the subtitle text that is asked for and the lines it may
// fill, two with tags and one without. Both must agree, or the longer text would be cut to one
// line.
QWidget *threadCard(const ZeltoForumThread &thread, bool withTags, std::function<void()> onTap)
{
    auto *card = new TapFrame;
    card->setObjectName(QStringLiteral("forumThreadCard"));
    card->setGround(12, StyleHelper::surface(), StyleHelper::border());
    card->setCursor(Qt::PointingHandCursor);
    card->onTap = std::move(onTap);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(14);
    QLabel *glyph = StyleHelper::plainLabel(thread.pinned ? kPinIcon : kForumIcon);
    // The object name follows the glyph, so a pinned card can be told from an ordinary one by name
    // as well as by sight.
    glyph->setObjectName(thread.pinned ? QStringLiteral("forumPinIcon") : QStringLiteral("forumIcon"));
    StyleHelper::setTextColor(glyph, StyleHelper::scheme().primary);
    // One width for both glyphs, so titles line up.
    glyph->setFixedWidth(18);
    glyph->setAlignment(Qt::AlignCenter);
    row->addWidget(glyph);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *title = new ElidedLabel(thread.title, 1);
    title->setObjectName(QStringLiteral("forumThreadTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    texts->addWidget(title);
    auto *subtitle = new ElidedLabel(forum::threadSubtitle(thread, withTags), withTags ? 2 : 1);
    subtitle->setObjectName(QStringLiteral("forumThreadSubtitle"));
    StyleHelper::setMuted(subtitle);
    texts->addWidget(subtitle);
    // The texts take the width that the glyph and status leave over, and a title too long for it
    // is elided instead of pushing the status out.
    row->addLayout(texts, 1);
    QLabel *status = StyleHelper::plainLabel(thread.status);
    status->setObjectName(QStringLiteral("forumThreadStatus"));
    QFont small = status->font();
    small.setPixelSize(12);
    status->setFont(small);
    StyleHelper::setMuted(status);
    row->addWidget(status);
    return card;
}

QWidget *forumSection(const SectionValues &values)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("forumSection"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(homeviews::sectionHeader(QStringLiteral("论坛区"), QStringLiteral("社区讨论、经验复盘与问答协作")),
                      1);
    // Needs both the admin flag and a callback. The callback is connected directly below, and
    // calling an empty std::function would throw, so its presence is checked before connecting.
    // The create and more buttons get the same check.
    if (values.isAdmin && values.onModerate) {
        QPushButton *moderate = tonalButton(kGavelIcon, QStringLiteral("审核"));
        moderate->setObjectName(QStringLiteral("forumModerate"));
        moderate->setEnabled(!values.moderationLoading);
        QObject::connect(moderate, &QPushButton::clicked, box, values.onModerate);
        header->addWidget(moderate, 0, Qt::AlignTop);
    }
    // While a post is being published, the label says so and the button is disabled, which keeps a
    // second post from being started here.
    QPushButton *create = tonalButton(kPostAddIcon, values.publishing ? QStringLiteral("发布中...") : QStringLiteral("发帖"));
    create->setObjectName(QStringLiteral("forumCreate"));
    create->setEnabled(!values.publishing);
    if (values.onCreateThread)
        QObject::connect(create, &QPushButton::clicked, box, values.onCreateThread);
    header->addWidget(create, 0, Qt::AlignTop);
    layout->addLayout(header);

    const ZeltoForumThreadPage &page = values.threads;
    // The next callback is withheld when the page reports no further one, even if the caller set
    // it. The previous callback passes through unchanged, so the caller decides when going back is
    // possible.
    layout->addWidget(homeviews::pagerRow(forum::pagerText(page.page, page.pageSize, page.total),
                                          values.onPreviousPage, page.hasNext ? values.onNextPage : nullptr));
    layout->addSpacing(10);
    for (const ZeltoForumThread &thread : page.items) {
        // values is a reference that may be gone by the time of a tap, so the card keeps its own
        // copies of the callback and the thread.
        const auto open = values.onOpenThread;
        layout->addWidget(threadCard(thread, false, [open, thread] {
            if (open)
                open(thread);
        }));
        layout->addSpacing(10);
    }
    // Placeholders fill the page up to its full size, so the section keeps its number of places
    // when threads are few. A page two threads short gets two; a full or longer one is clamped to
    // zero. The explicit type makes both qMax arguments agree.
    const qsizetype missing = qMax<qsizetype>(0, forum::kSectionPageSize - page.items.size());
    for (qsizetype i = 0; i < missing; ++i) {
        layout->addWidget(homeviews::placeholderCard(kForumIcon));
        layout->addSpacing(10);
    }
    QPushButton *more = homeviews::textButton(kExpandIcon + QStringLiteral("  查看更多"));
    more->setObjectName(QStringLiteral("forumMore"));
    if (values.onMore)
        QObject::connect(more, &QPushButton::clicked, box, values.onMore);
    layout->addWidget(more, 0, Qt::AlignRight);
    return box;
}

} // namespace zl::forumviews
