/*
 * Shows a form for creating a group, the group invites and the list of groups, and passes each
 * action to a MyGroupsPageState. The form's texts are mirrored into the state as they are typed,
 * so create() needs no arguments, and the state asks for the fields to be emptied through
 * inputsCleared. Other updates come through changed, which leads to render(). Inviting a member is
 * a coroutine that waits for a dialog and then hands its answer to the state. The dialog sits
 * behind a replaceable function, with showInviteDialog() as the default.
 */
#include "pages/social/my_groups_page.h"

#include "pages/social/group_chat_page.h"
#include "pages/social/social_invites_box.h"
#include "pages/social/social_views.h"
#include "platform/detached_task.h"
#include "widgets/common/dialog_run.h"
#include "widgets/common/snack_bar.h"
#include "widgets/theme/style_helper.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoroSignal>

namespace zl {

using socialviews::ButtonKind;

MyGroupsPage::MyGroupsPage(QString token, QString myUsername, QWidget *parent)
    : MyGroupsPage(new MyGroupsPageState(std::move(token), std::move(myUsername)), parent)
{
}

MyGroupsPage::MyGroupsPage(MyGroupsPageState *state, QWidget *parent)
    : RoutePage(parent), m_state(state), m_snackBar(new SnackBar(this)), m_dialog(&MyGroupsPage::showInviteDialog)
{
    setObjectName(QStringLiteral("myGroupsPage"));
    socialviews::closeOnSignInChange(this);
    setAutoFillBackground(true);
    // Ownership passes to the page here: the state is deleted with it and must have no other
    // owner.
    state->setParent(this);
    state->setNotice(socialviews::noticeOn(m_snackBar));

    QVBoxLayout *column = socialviews::pageColumn(this, QStringLiteral("我的群"), QStringLiteral("myGroupsBack"), kMaxWidth, 10);

    auto *createRow = new QHBoxLayout;
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("groupsNameField"));
    m_name->setPlaceholderText(QStringLiteral("新群名称"));
    m_members = new QLineEdit;
    m_members->setObjectName(QStringLiteral("groupsMembersField"));
    m_members->setPlaceholderText(QStringLiteral("初始成员 user_id(逗号分隔，可选)"));
    createRow->addWidget(m_name, 1);
    createRow->addWidget(m_members, 1);
    m_create = socialviews::button(ButtonKind::filled, QStringLiteral("创建群"), QStringLiteral("groupsCreate"));
    createRow->addWidget(m_create);
    column->addLayout(createRow);

    m_invites = new SocialInvitesBox(QStringLiteral("待确认群邀请"), QStringLiteral("暂无群邀请"), QStringLiteral("groups"));
    column->addWidget(m_invites);
    m_groups = new SocialListBox(QStringLiteral("暂无群聊"), QStringLiteral("groupsList"), false);
    column->addWidget(m_groups, 1);

    // The state keeps its own copy of both inputs, so every edit has to reach it, including those
    // made by code; textChanged covers both, while textEdited would miss the latter.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &t) { m_state->setNameInput(t); });
    connect(m_members, &QLineEdit::textChanged, this, [this](const QString &t) { m_state->setMembersInput(t); });
    connect(m_create, &QPushButton::clicked, this,
            [this] { runDetached(m_state->create(), QStringLiteral("MyGroups.create")); });
    connect(m_invites, &SocialInvitesBox::refreshRequested, this,
            [this] { runDetached(m_state->_refreshInvites(), QStringLiteral("MyGroups.refreshInvites")); });
    connect(m_invites, &SocialInvitesBox::answered, this, [this](const QString &id, bool accept) {
        runDetached(m_state->respondInvite(id, accept), QStringLiteral("MyGroups.respond"));
    });
    connect(state, &MyGroupsPageState::changed, this, &MyGroupsPage::render);
    // Clearing a field that has text fires textChanged, so the state also receives the empty
    // string and both sides agree.
    connect(state, &MyGroupsPageState::inputsCleared, this, [this] {
        m_name->clear();
        m_members->clear();
    });
}

void MyGroupsPage::showEvent(QShowEvent *event)
{
    RoutePage::showEvent(event);
    // Only the first show passes this point; returning from a group's chat keeps the current
    // content and does not start the state a second time.
    if (std::exchange(m_started, true))
        return;
    // Puts the initial state on screen before start() begins to change it.
    render();
    m_state->start();
}

void MyGroupsPage::render()
{
    const bool creating = m_state->creating();
    m_create->setEnabled(!creating);
    m_create->setText(creating ? QStringLiteral("创建中...") : QStringLiteral("创建群"));

    if (m_state->loadingInvites()) {
        m_invites->showLoading();
    } else {
        QList<SocialInvitesBox::Row> rows;
        for (const MyGroupsPageState::Invite &invite : m_state->invites())
            rows.push_back({invite.id, invite.fromUsername + QStringLiteral(" 邀请你加入群：") + invite.groupName, invite.groupId});
        // The invites go to the box on every update, together with the ids whose answer is still
        // running; unlike the groups below, no comparison is made here.
        m_invites->showRows(rows, m_state->answering());
    }

    if (m_state->loadingGroups()) {
        m_groups->showLoading();
        // Forgets the drawn rows because the loading view took their place. Without this, a reload
        // that returns the same groups would count as already drawn and the loading view would
        // remain.
        m_drawnGroups.reset();
    } else if (m_drawnGroups != m_state->groups()) {
        // An empty optional differs from every list, even an empty one, so the first finished load
        // is always drawn and the text for no groups can appear.
        m_drawnGroups = m_state->groups();
        const QList<MyGroupsPageState::Group> groups = m_state->groups();
        // The builder works on a captured copy, so its indexes do not depend on later changes to
        // the state's list.
        m_groups->showRows(int(groups.size()), [this, groups](int i) {
            const MyGroupsPageState::Group &g = groups.at(i);
            QPushButton *invite = socialviews::button(ButtonKind::outlined, QStringLiteral("邀请"), QStringLiteral("groupsInvite"));
            QPushButton *enter = socialviews::button(ButtonKind::outlined, QStringLiteral("进入"), QStringLiteral("groupsEnter"));
            // Copied for the click handler, since g refers into the builder's list and may not
            // outlive this call.
            const QString id = g.id;
            connect(invite, &QPushButton::clicked, this,
                    [this, id] { runDetached(inviteInto(id), QStringLiteral("MyGroups.invite")); });
            connect(enter, &QPushButton::clicked, this, [this, g] {
                const MyGroupsPageState::GroupChatTarget t = m_state->groupChatWith(g);
                runDetached(RoutePage::open(this, new GroupChatPage(t.token, t.groupId, t.groupName, t.myUsername)),
                            QStringLiteral("MyGroups.enter"));
            });
            return socialviews::listRow(g.name, g.id, {invite, enter}, 8);
        });
    }
}

// Asks for a user and then invites them into the group. The id is taken by value because the
// coroutine is suspended while the dialog is open, long after the caller's string may be gone.
QCoro::Task<> MyGroupsPage::inviteInto(QString groupId)
{
    // The page can be destroyed while the dialog is open, so it is watched through a QPointer and
    // checked before any member is used again.
    QPointer<MyGroupsPage> self(this);
    QCoro::Task<InviteAnswer> asking = m_dialog(this);
    const InviteAnswer answer = co_await std::move(asking);
    if (!self)
        co_return;
    // Called for a cancelled dialog as well, with confirmed false, so the state has to look at
    // that flag before it uses the texts.
    QCoro::Task<> inviting = m_state->invite(groupId, answer.confirmed, answer.userId, answer.username);
    co_await std::move(inviting);
}

// Builds the dialog in code, waits until it is closed and returns what was entered. It is static
// and uses no page members, so it also works with a null host.
QCoro::Task<MyGroupsPage::InviteAnswer> MyGroupsPage::showInviteDialog(QWidget *host)
{
    // Parented to the host's top-level window rather than to the page itself; a null host gives a
    // dialog without a parent.
    QPointer<QDialog> dialog = new QDialog(host ? host->window() : nullptr);
    dialog->setObjectName(QStringLiteral("groupsInviteDialog"));
    dialog->setWindowTitle(QStringLiteral("邀请成员"));
    dialog->setMinimumWidth(360);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(StyleHelper::title(QStringLiteral("邀请成员")));
    auto *id = new QLineEdit;
    id->setObjectName(QStringLiteral("groupsInviteUserId"));
    id->setPlaceholderText(QStringLiteral("用户ID(可选)"));
    auto *name = new QLineEdit;
    name->setObjectName(QStringLiteral("groupsInviteUsername"));
    name->setPlaceholderText(QStringLiteral("用户名(可选，推荐填)"));
    layout->addWidget(StyleHelper::plainLabel(QStringLiteral("用户ID(可选)")));
    layout->addWidget(id);
    layout->addWidget(StyleHelper::plainLabel(QStringLiteral("用户名(可选，推荐填)")));
    layout->addWidget(name);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton *cancel = socialviews::button(ButtonKind::text, QStringLiteral("取消"), QStringLiteral("groupsInviteCancel"));
    QPushButton *send = socialviews::button(ButtonKind::filled, QStringLiteral("发送邀请"), QStringLiteral("groupsInviteSend"));
    actions->addWidget(cancel);
    actions->addWidget(send);
    layout->addLayout(actions);
    // Shared between the click handler and this coroutine, so the result can still be read after
    // the dialog and its fields are gone.
    auto answer = std::make_shared<InviteAnswer>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The texts are copied before accept() closes the dialog. This is the one path that sets
    // confirmed: cancelling, Escape or the window's close button leave the default answer, false
    // with two empty texts.
    QObject::connect(send, &QPushButton::clicked, dialog, [dialog, answer, id, name] {
        answer->confirmed = true;
        answer->userId = id->text();
        answer->username = name->text();
        dialog->accept();
    });
    QCoro::Task<int> showing = runDialog(dialog);
    co_await std::move(showing);
    // Both texts are returned exactly as typed, without trimming or a check that at least one is
    // filled in.
    co_return *answer;
}

} // namespace zl
