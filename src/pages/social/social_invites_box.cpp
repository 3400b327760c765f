/*
 * Shows a titled list of invitations and turns clicks into signals, so that answering is left to
 * whoever listens. The owner passes the rows together with the ids whose answer is running, and
 * gets a redraw only when that pair differs from the last one drawn. The list box beneath builds
 * the row widgets through a callback given here.
 */
#include "pages/social/social_invites_box.h"

#include "pages/social/social_views.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace zl {

using socialviews::ButtonKind;

SocialInvitesBox::SocialInvitesBox(const QString &title, const QString &emptyText, const QString &prefix, QWidget *parent)
    : QWidget(parent), m_prefix(prefix), m_box(new SocialListBox(emptyText, prefix + QStringLiteral("Invites"), true))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(socialviews::header(title, &m_refresh, prefix + QStringLiteral("RefreshInvites")));
    m_box->setFixedHeight(kHeight);
    layout->addWidget(m_box);
    connect(m_refresh, &QPushButton::clicked, this, &SocialInvitesBox::refreshRequested);
}

void SocialInvitesBox::showLoading()
{
    m_box->showLoading();
    // Forgetting the drawn pair makes the next showRows() draw even unchanged rows; otherwise its
    // early return would leave the progress ring up.
    m_drawn.reset();
}

void SocialInvitesBox::showRows(const QList<Row> &rows, const QSet<QString> &busy)
{
    auto now = std::make_pair(rows, busy);
    if (m_drawn == now)
        return;
    m_drawn = std::move(now);
    // The builder holds its own copies of rows and busy, because the lazy list calls it again
    // later, when scrolling nears the end of the built rows.
    m_box->showRows(int(rows.size()), [this, rows, busy](int i) {
        const Row &row = rows.at(i);
        QPushButton *reject = socialviews::button(ButtonKind::tonal, QStringLiteral("拒绝"), m_prefix + QStringLiteral("Reject"));
        QPushButton *accept = socialviews::button(ButtonKind::filled, QStringLiteral("接受"), m_prefix + QStringLiteral("Accept"));
        const bool running = busy.contains(row.id);
        reject->setEnabled(!running);
        accept->setEnabled(!running);
        const QString id = row.id;
        connect(reject, &QPushButton::clicked, this, [this, id] { emit answered(id, false); });
        connect(accept, &QPushButton::clicked, this, [this, id] { emit answered(id, true); });
        return socialviews::listRow(row.title, row.subtitle, {reject, accept}, 6);
    });
}

} // namespace zl
