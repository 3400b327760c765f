#pragma once

#include "services/social/friends_and_dm_page_state.h"
#include "widgets/common/route_page.h"

#include <QSet>

#include <optional>
#include <utility>

class QLineEdit;
class QPushButton;
class QWidget;

namespace zl {

class SnackBar;
class SocialInvitesBox;
class SocialListBox;

// "好友与私聊": find users and send friend requests, answer friend invites,
// list, remove and message friends. Draws its state and forwards actions.
class FriendsAndDmPage : public RoutePage {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 1200;
    static constexpr int kHitsHeight = 180;

    FriendsAndDmPage(QString token, QString myUsername, QWidget *parent = nullptr);
    explicit FriendsAndDmPage(FriendsAndDmPageState *state, QWidget *parent = nullptr);

    FriendsAndDmPageState *state() const { return m_state; }
    QLineEdit *searchField() const { return m_search; }
    QPushButton *searchButton() const { return m_searchButton; }
    SocialListBox *hitsBox() const { return m_hits; }
    SocialInvitesBox *invitesBox() const { return m_invites; }
    SocialListBox *friendsBox() const { return m_friends; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();

    FriendsAndDmPageState *m_state;
    SnackBar *m_snackBar;
    bool m_started = false;
    QLineEdit *m_search = nullptr;
    QPushButton *m_searchButton = nullptr;
    SocialListBox *m_hits = nullptr;
    SocialInvitesBox *m_invites = nullptr;
    SocialListBox *m_friends = nullptr;
    // What each box shows now: a box is rebuilt only when this changes, so
    // its scroll position survives unrelated updates.
    std::optional<std::pair<QList<FriendsAndDmPageState::Hit>, QSet<QString>>> m_drawnHits;
    std::optional<std::pair<QList<FriendsAndDmPageState::Friend>, QSet<QString>>> m_drawnFriends;
};

} // namespace zl
