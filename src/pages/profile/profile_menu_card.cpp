/*
 * Builds its rows once from a table and turns each row's click into a signal of the card, leaving
 * the owner to open the page. Dividers are kept in a list of their own so that applyStyle() can
 * recolour them.
 */
#include "pages/profile/profile_menu_card.h"

#include "pages/profile/profile_menu_item.h"
#include "widgets/theme/style_helper.h"

#include <QVBoxLayout>

namespace zl {

ProfileMenuCard::ProfileMenuCard(QWidget *parent) : SurfaceFrame(14, parent)
{
    setObjectName(QStringLiteral("profileMenuCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    using Kind = AppIcons::Kind;
    // Table order is display order. A new row also needs its own signal without parameters in the
    // card, as connect() takes it from here.
    const struct {
        Kind icon;
        const char16_t *label;
        const char *name;
        void (ProfileMenuCard::*signal)();
    } rows[] = {
        {Kind::history, u"历史记录", "profileHistory", &ProfileMenuCard::openHistory},
        {Kind::bookmark, u"收藏", "profileFavorites", &ProfileMenuCard::openFavorites},
        {Kind::people, u"好友与私聊", "profileFriends", &ProfileMenuCard::openFriends},
        {Kind::groups, u"我的群", "profileGroups", &ProfileMenuCard::openGroups},
        {Kind::cog, u"设置", "profileSettings", &ProfileMenuCard::openSettings},
        {Kind::help, u"帮助与反馈", "profileHelp", &ProfileMenuCard::openHelp},
    };
    for (const auto &row : rows) {
        // The list is empty only before the first row, so dividers stand between rows: six rows
        // get five.
        if (!m_items.isEmpty()) {
            auto *divider = new QFrame;
            divider->setFixedHeight(1);
            column->addWidget(divider);
            m_dividers.append(divider);
        }
        auto *item = new ProfileMenuItem(row.icon, QString::fromUtf16(row.label));
        item->setObjectName(QString::fromLatin1(row.name));
        connect(item, &ProfileMenuItem::clicked, this, row.signal);
        column->addWidget(item);
        m_items.append(item);
    }
    // Runs after the loop, since it colours only the dividers already in the list.
    applyStyle();
}

void ProfileMenuCard::applyStyle()
{
    restyle();
    for (QFrame *divider : m_dividers)
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(StyleHelper::css(StyleHelper::border())));
}

// Compares the whole displayed text exactly; callers must expect a null pointer when no row
// matches.
ProfileMenuItem *ProfileMenuCard::item(const QString &label) const
{
    for (ProfileMenuItem *i : m_items) {
        if (i->text() == label)
            return i;
    }
    return nullptr;
}

} // namespace zl
