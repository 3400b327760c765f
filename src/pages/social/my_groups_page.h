#pragma once

#include "services/social/my_groups_page_state.h"
#include "widgets/common/route_page.h"

#include <QCoroTask>
#include <QSet>

#include <optional>
#include <utility>

class QLineEdit;
class QPushButton;

namespace zl {

class SnackBar;
class SocialInvitesBox;
class SocialListBox;

// "我的群": create a group, answer group invitations, invite members and
// enter a group's chat. Draws its state and forwards actions.
class MyGroupsPage : public RoutePage {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 1200;

    // What the invite dialog gave: confirmed or not, and both texts as typed.
    struct InviteAnswer {
        bool confirmed = false;
        QString userId;
        QString username;
    };
    // Tests and previews answer the dialog themselves.
    using InviteDialog = std::function<QCoro::Task<InviteAnswer>(QWidget *host)>;

    MyGroupsPage(QString token, QString myUsername, QWidget *parent = nullptr);
    explicit MyGroupsPage(MyGroupsPageState *state, QWidget *parent = nullptr);

    void setInviteDialog(InviteDialog dialog) { m_dialog = std::move(dialog); }
    // "邀请成员": two fields and "取消" / "发送邀请"; closing it otherwise gives no confirmation.
    static QCoro::Task<InviteAnswer> showInviteDialog(QWidget *host);

    MyGroupsPageState *state() const { return m_state; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *membersField() const { return m_members; }
    QPushButton *createButton() const { return m_create; }
    SocialInvitesBox *invitesBox() const { return m_invites; }
    SocialListBox *groupsBox() const { return m_groups; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    QCoro::Task<> inviteInto(QString groupId);

    MyGroupsPageState *m_state;
    SnackBar *m_snackBar;
    InviteDialog m_dialog;
    bool m_started = false;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_members = nullptr;
    QPushButton *m_create = nullptr;
    SocialInvitesBox *m_invites = nullptr;
    SocialListBox *m_groups = nullptr;
    std::optional<QList<MyGroupsPageState::Group>> m_drawnGroups;
};

} // namespace zl
