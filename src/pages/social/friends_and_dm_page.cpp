/*
 * Stacks a user search, the friend invites and the friend list in one column and turns clicks into
 * calls on a FriendsAndDmPageState. Control runs in a circle: a click starts a detached state
 * task, the state emits changed, and render() redraws from the state. The page starts the state on
 * its first show, not in the constructor. Since render() runs on every change, it compares the
 * search hits and the friends with what was last drawn and rebuilds only a box that differs; the
 * invites are handed over each time.
 */
#include "pages/social/friends_and_dm_page.h"

#include "pages/social/direct_chat_page.h"
#include "pages/social/social_invites_box.h"
#include "pages/social/social_views.h"
#include "platform/detached_task.h"
#include "services/social/friends_and_dm_page_state.h"
#include "widgets/common/snack_bar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zl {

using socialviews::ButtonKind;

FriendsAndDmPage::FriendsAndDmPage(QString token, QString myUsername, QWidget *parent)
    : FriendsAndDmPage(new FriendsAndDmPageState(std::move(token), std::move(myUsername)), parent)
{
}

FriendsAndDmPage::FriendsAndDmPage(FriendsAndDmPageState *state, QWidget *parent)
    : RoutePage(parent), m_state(state), m_snackBar(new SnackBar(this))
{
    setObjectName(QStringLiteral("friendsAndDmPage"));
    socialviews::closeOnSignInChange(this);
    setAutoFillBackground(true);
    // The page becomes the state's parent and deletes it, so a caller of this constructor must not
    // delete the state or share it with another page.
    state->setParent(this);
    state->setNotice(socialviews::noticeOn(m_snackBar));

    QVBoxLayout *column = socialviews::pageColumn(this, QStringLiteral("好友与私聊"), QStringLiteral("friendsBack"), kMaxWidth, 10);

    auto *searchRow = new QHBoxLayout;
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("friendsSearchField"));
    m_search->setPlaceholderText(QStringLiteral("搜索用户名 / 昵称"));
    searchRow->addWidget(m_search, 1);
    m_searchButton = socialviews::button(ButtonKind::filled, QStringLiteral("搜索"), QStringLiteral("friendsSearch"));
    searchRow->addWidget(m_searchButton);
    column->addLayout(searchRow);

    m_hits = new SocialListBox(QString(), QStringLiteral("friendsHits"), true);
    m_hits->setFixedHeight(kHitsHeight);
    // Hidden until a search finds something; render() shows the box only for a non-empty result,
    // so a search without hits leaves no empty area of kHitsHeight.
    m_hits->hide();
    column->addWidget(m_hits);

    m_invites = new SocialInvitesBox(QStringLiteral("待确认好友邀请"), QStringLiteral("暂无好友邀请"), QStringLiteral("friends"));
    column->addWidget(m_invites);

    m_friends = new SocialListBox(QStringLiteral("暂无好友"), QStringLiteral("friendsList"), false);
    column->addWidget(m_friends, 1);

    // Only the button searches; Enter in the field does nothing.
    connect(m_searchButton, &QPushButton::clicked, this,
            [this] { runDetached(m_state->search(m_search->text()), QStringLiteral("FriendsAndDm.search")); });
    connect(m_invites, &SocialInvitesBox::refreshRequested, this,
            [this] { runDetached(m_state->_loadInvites(), QStringLiteral("FriendsAndDm.loadInvites")); });
    connect(m_invites, &SocialInvitesBox::answered, this, [this](const QString &id, bool accept) {
        runDetached(m_state->respondInvite(id, accept), QStringLiteral("FriendsAndDm.respond"));
    });
    // render() is the one place that updates the widgets from the state, so the handlers above
    // change no widget themselves.
    connect(state, &FriendsAndDmPageState::changed, this, &FriendsAndDmPage::render);
}

void FriendsAndDmPage::showEvent(QShowEvent *event)
{
    RoutePage::showEvent(event);
    // exchange() returns the old flag: false on the first show, which goes on, and true on later
    // ones, such as coming back from a chat, which must not start the state again.
    if (std::exchange(m_started, true))
        return;
    // Drawn before start() so that the widgets match the state even if start() does not emit
    // changed at once.
    render();
    m_state->start();
}

void FriendsAndDmPage::render()
{
    const bool searching = m_state->searching();
    m_searchButton->setEnabled(!searching);
    m_searchButton->setText(searching ? QStringLiteral("搜索中...") : QStringLiteral("搜索"));

    const QList<FriendsAndDmPageState::Hit> hits = m_state->searchResults();
    m_hits->setVisible(!hits.isEmpty());
    // The ids being added are part of the key because they change the buttons. When the set goes
    // from {} to {"7"}, the hits are equal but the pair differs, so the rows are rebuilt and user
    // 7's button turns to its busy text.
    const auto hitsNow = std::make_pair(hits, m_state->adding());
    if (m_drawnHits != hitsNow) {
    m_drawnHits = hitsNow;
    // The builder holds its own copy of the list, so index i stays valid even if the state
    // replaces its results before a row is built.
    m_hits->showRows(int(hits.size()), [this, hits](int i) {
        const FriendsAndDmPageState::Hit &hit = hits.at(i);
        const bool adding = m_state->isAdding(hit.id);
        QPushButton *add = socialviews::button(ButtonKind::tonal, adding ? QStringLiteral("添加中...") : QStringLiteral("加好友"),
                                               QStringLiteral("friendsAdd"));
        add->setEnabled(!adding);
        // The hit is captured by value: the reference above points into the builder's list, which
        // may be gone by the time of the click.
        connect(add, &QPushButton::clicked, this,
                [this, hit] { runDetached(m_state->addFriend(hit), QStringLiteral("FriendsAndDm.addFriend")); });
        return socialviews::listRow(hit.displayName + QStringLiteral(" (@") + hit.username + QStringLiteral(")"),
                                    std::nullopt, {add}, 8);
    });
    }

    if (m_state->loadingInvites()) {
        m_invites->showLoading();
    } else {
        QList<SocialInvitesBox::Row> rows;
        for (const FriendsAndDmPageState::Invite &invite : m_state->invites())
            rows.push_back({invite.id, invite.fromUsername + QStringLiteral(" 邀请你成为好友"), invite.fromUserId});
        m_invites->showRows(rows, m_state->answering());
    }

    if (m_state->loadingFriends()) {
        m_friends->showLoading();
        // The loading view has replaced the rows, so the memory of them is dropped. Otherwise a
        // reload that brings the same friends would compare equal and the box would stay on the
        // loading view.
        m_drawnFriends.reset();
    } else if (const auto now = std::make_pair(m_state->friends(), m_state->removing()); m_drawnFriends != now) {
        m_drawnFriends = now;
        const QList<FriendsAndDmPageState::Friend> friends = m_state->friends();
        m_friends->showRows(int(friends.size()), [this, friends](int i) {
            const FriendsAndDmPageState::Friend &f = friends.at(i);
            // Read while the row is built, which is why the removing set belongs to the comparison
            // above. A running removal disables only the remove button; the chat stays reachable.
            const bool busy = m_state->isRemoving(f.userId);
            QPushButton *chat = socialviews::button(ButtonKind::outlined, QStringLiteral("私聊"), QStringLiteral("friendsChat"));
            QPushButton *remove = socialviews::button(ButtonKind::outlined, QStringLiteral("删除"), QStringLiteral("friendsRemove"));
            remove->setEnabled(!busy);
            connect(chat, &QPushButton::clicked, this, [this, f] {
                // The state supplies the token and own name that the chat page needs along with
                // the friend's data.
                const FriendsAndDmPageState::DirectChatTarget t = m_state->directChatWith(f);
                runDetached(RoutePage::open(this, new DirectChatPage(t.token, t.userId, t.username, t.myUsername)),
                            QStringLiteral("FriendsAndDm.openChat"));
            });
            const QString id = f.userId;
            connect(remove, &QPushButton::clicked, this, [this, id] {
                runDetached(m_state->removeFriend(id), QStringLiteral("FriendsAndDm.removeFriend"));
            });
            return socialviews::listRow(f.name, f.userId, {chat, remove}, 8);
        });
    }
}

} // namespace zl
