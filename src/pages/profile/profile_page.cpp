/*
 * Draws the profile tab and passes what the user does on to ProfilePageState. Card signals call
 * the state, mostly as detached coroutines; the state answers with its changed signal, and
 * refresh() then redraws the cards, the avatar and the bottom sheet from it. The first resize
 * wraps the cards for their entrance, and later ones only rearrange them between one and two
 * columns. Sheets live on the window rather than in the page, so the page follows them through a
 * guarded pointer and removes a remaining one in its destructor.
 */
#include "pages/profile/profile_page.h"

#include "pages/profile/auth_card.h"
#include "pages/profile/profile_check_in_card.h"
#include "pages/profile/profile_header_card.h"
#include "pages/profile/profile_icon.h"
#include "pages/profile/profile_menu_card.h"
#include "pages/profile/profile_sheet.h"
#include "pages/profile/profile_stats_row.h"
#include "pages/profile/social_placeholder_page.h"
#include "platform/detached_task.h"
#include "platform/hosts.h"
#include "widgets/common/app_entrance.h"
#include "widgets/common/desktop_smooth_scroll.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/image_fetcher.h"
#include "widgets/common/route_page.h"
#include "widgets/common/snack_bar.h"
#include "widgets/theme/style_helper.h"
#include "widgets/common/real_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace zl {

namespace {

// Shares of the window's height: in a window 1000 px high the lists get 720 px and the help 730.
constexpr double kListSheetShare = 0.72;
constexpr double kHelpSheetShare = 0.73;

// A function-local static is created on first use, so hooks can be registered before any page
// exists, and every page shares them.
ProfilePage::SocialHooks &hooksRef()
{
    static ProfilePage::SocialHooks hooks;
    return hooks;
}

AppIcons::Kind historyIcon(HistoryKind kind)
{
    switch (kind) {
    case HistoryKind::blog:
        return AppIcons::Kind::article;
    case HistoryKind::project:
        return AppIcons::Kind::trend;
    case HistoryKind::chat:
        return AppIcons::Kind::chat;
    case HistoryKind::questionBank:
        return AppIcons::Kind::notes;
    case HistoryKind::question:
        // Leaves the switch for the help icon below, which also serves a value outside the enum.
        break;
    }
    return AppIcons::Kind::help;
}

// One sheet row: an optional icon, the title over the subtitle (each one
// line, cut with an ellipsis) and a trailing widget.
QWidget *sheetRow(std::optional<AppIcons::Kind> icon, const QString &title, const QString &subtitle,
                  QWidget *trailing)
{
    // Has no parent yet; the list takes ownership when the row is passed to setItemWidget().
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(12);
    if (icon)
        layout->addWidget(new ProfileIcon(*icon, 22));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new ElidedLabel(title);
    titleLabel->setObjectName(QStringLiteral("profileSheetRowTitle"));
    auto *subtitleLabel = new ElidedLabel(subtitle);
    subtitleLabel->setObjectName(QStringLiteral("profileSheetRowSubtitle"));
    StyleHelper::setMuted(subtitleLabel);
    StyleHelper::scaleFont(subtitleLabel, 0.9);
    for (QWidget *w : {static_cast<QWidget *>(titleLabel), static_cast<QWidget *>(subtitleLabel)}) {
        // Mouse events pass through the text, so a click on it still reaches the list and is
        // reported as itemClicked.
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(w);
    }
    layout->addLayout(texts, 1);
    layout->addWidget(trailing);
    return row;
}

QString helpLicence()
{
    return QStringLiteral(
        "ZeltoLabDesk 是 ZeltoLab 实训平台的桌面客户端，© ZeltoLab。本软件按《ZeltoLab 用户服务协议》提供，"
        "仅用于授权范围内的安全学习与训练；请勿将平台中的技术用于未经授权的目标。");
}

QString helpPackages()
{
    return QStringLiteral(
        "本软件使用了以下开源组件：\n"
        "· Qt 6（Widgets、Network、WebSockets、WebEngine）— LGPL-3.0\n"
        "· QCoro 0.8 — MIT\n"
        "· nlohmann::json — MIT\n"
        "· libvterm — MIT\n"
        "· libsodium — ISC\n"
        "· md4c（随 Qt 提供）— MIT\n"
        "开发与测试另用：Python 3 与 aiohttp — PSF-2.0 / Apache-2.0；Google Benchmark — Apache-2.0。");
}

QString helpContact()
{
    return QStringLiteral("反馈邮箱: support@zeltolab.example\n平台网址: https://") + hosts::webHost();
}

QLabel *selectableText(const QString &text)
{
    QLabel *label = StyleHelper::wrappedLabel(text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

void ProfilePage::setSocialHooks(SocialHooks hooks)
{
    // Replaces both builders at once. openSocial() looks them up at each tap, so pages that
    // already exist use the new ones too.
    hooksRef() = std::move(hooks);
}

const ProfilePage::SocialHooks &ProfilePage::socialHooks()
{
    return hooksRef();
}

ProfilePage::ProfilePage(Fields fields, QWidget *parent)
    : ProfilePage(std::move(fields), ProfilePageState::Options{}, parent)
{
}

// The fields are moved into m_fields before m_state reads the initial sign-in from there. This
// relies on m_fields being declared ahead of m_state in the class, because members are initialised
// in declaration order.
ProfilePage::ProfilePage(Fields fields, ProfilePageState::Options options, QWidget *parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
    , m_state(new ProfilePageState(m_fields.initialAuth, m_fields.initialProfile, std::move(options), this))
    , m_images(new ImageFetcher(this))
{
    setObjectName(QStringLiteral("page-profile"));
    // The stored sign-in is read before anything is drawn: the shell's values
    // show only while they are still the stored ones.
    runDetached(m_state->start(), QStringLiteral("ProfilePage.start"));
    build();
    m_snackBar = new SnackBar(this);
    // Connected only after start() has begun, so a change made before its first suspension is not
    // seen here; the refresh() at the end draws it.
    connect(m_state, &ProfilePageState::changed, this, &ProfilePage::refresh);
    connect(m_state, &ProfilePageState::noticeRequested, m_snackBar,
            [this](const QString &text, int ms) { m_snackBar->showMessage(text, ms); });
    refresh();
}

ProfilePage::~ProfilePage()
{
    // The sheet belongs to the window and would outlive the page. deleteLater() is used instead of
    // closeSheet() so that no closed signal calls back into the page while it is being destroyed.
    if (m_sheet)
        m_sheet->deleteLater();
    // Blanks the user name and password in the card while m_state, which listens to its edits,
    // still exists.
    m_authCard->setInputs(QString(), QString());
    m_state->dispose();
}

void ProfilePage::build()
{
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("profileScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget;
    m_column->setMaximumWidth(kMaxWidth);
    // Centred: beyond its largest width the room goes to both sides.
    row->addStretch(1);
    // With factors 1, 1000 and 1, a width of 1002 px gives the column about 1000. At 1600 px it
    // stops at its 1200 maximum and about 200 px are left on each side.
    row->addWidget(m_column, 1000);
    row->addStretch(1);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setSpacing(16);
    m_scroll->setWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DesktopSmoothScroll(m_scroll));

    // None of the cards has a parent or a place yet; arrange() wraps them in entrances and lays
    // them out on the first resize.
    m_header = new ProfileHeaderCard;
    m_authCard = new AuthCard;
    m_checkInCard = new ProfileCheckInCard;
    m_stats = new ProfileStatsRow;
    m_menu = new ProfileMenuCard;

    // Typed text goes to the state at each edit, and refresh() writes the state's text back, so
    // the state holds the valid copy.
    connect(m_authCard, &AuthCard::usernameEdited, m_state, &ProfilePageState::setUsernameInput);
    connect(m_authCard, &AuthCard::passwordEdited, m_state, &ProfilePageState::setPasswordInput);
    // A signal handler cannot await, so the coroutine is started detached; its outcome comes back
    // through the state's signals.
    connect(m_authCard, &AuthCard::loginRequested, this,
            [this] { runDetached(m_state->_login(), QStringLiteral("ProfilePage.login")); });
    connect(m_authCard, &AuthCard::registerRequested, this,
            [this] { runDetached(m_state->_register(), QStringLiteral("ProfilePage.register")); });
    connect(m_authCard, &AuthCard::logoutRequested, this,
            [this] { runDetached(m_state->_logout(), QStringLiteral("ProfilePage.logout")); });
    connect(m_checkInCard, &ProfileCheckInCard::checkInRequested, this,
            [this] { runDetached(m_state->_checkInNow(), QStringLiteral("ProfilePage.checkIn")); });
    connect(m_menu, &ProfileMenuCard::openHistory, this, &ProfilePage::openHistory);
    connect(m_menu, &ProfileMenuCard::openFavorites, this, &ProfilePage::openFavorites);
    connect(m_menu, &ProfileMenuCard::openFriends, this, &ProfilePage::openFriendsAndDm);
    connect(m_menu, &ProfileMenuCard::openGroups, this, &ProfilePage::openMyGroups);
    connect(m_menu, &ProfileMenuCard::openSettings, this, [this] {
        // Looked up at the tap rather than at connection time, so a callback replaced through
        // setFields() takes effect; an unset one makes the row do nothing.
        if (m_fields.onOpenSettings)
            m_fields.onOpenSettings();
    });
    connect(m_menu, &ProfileMenuCard::openHelp, this, &ProfilePage::openHelp);
}

QList<int> ProfilePage::entranceDelays() const
{
    // The order matches m_entrances. In two columns the statistics top the right side and enter at
    // 50 ms, between header and sign-in; stacked below the check-in they wait until 120.
    return m_twoColumns ? QList<int>{20, 80, 100, 50, 110} : QList<int>{20, 80, 100, 120, 170};
}

void ProfilePage::arrange()
{
    // Margins and notice offset are renewed on every resize, but the cards are laid out again only
    // the first time or when the form changes: 979 px still gives one column, 980 gives two.
    const bool two = width() >= kTwoColumnsFrom;
    m_bottomRoom = ProfilePageState::_pageBottomSafeInset(RealWindow::width(this), 0);
    m_columnLayout->setContentsMargins(16, 16, 16, m_bottomRoom + 16);
    // Notices stay above the shell's bottom bar.
    if (m_snackBar)
        m_snackBar->setBottomOffset(m_bottomRoom);
    if (m_arranged && two == m_twoColumns)
        return;
    const bool first = !m_arranged;
    m_arranged = true;
    // Must be set before entranceDelays() is called below, which picks its list by this flag.
    m_twoColumns = two;

    // Each card enters once, with the delays of the form it first showed in.
    if (first) {
        const QList<int> delays = entranceDelays();
        const QList<QWidget *> cards{m_header, m_authCard, m_checkInCard, m_stats, m_menu};
        for (int i = 0; i < cards.size(); ++i)
            m_entrances.append(new AppEntrance(cards[i], AppEntrance::Options{.delayMs = delays[i]}));
    }
    // Takes the old arrangement apart but keeps the cards, since deleting a layout item leaves its
    // widget alive. The two-column form nests row, column and cell, hence three loops; the single
    // column holds just widgets and a stretch, so the inner loops are skipped. On the first call
    // there is nothing to take.
    while (QLayoutItem *item = m_columnLayout->takeAt(0)) {
        if (QLayout *inner = item->layout()) {
            while (QLayoutItem *innerItem = inner->takeAt(0)) {
                if (QLayout *column = innerItem->layout()) {
                    while (QLayoutItem *cell = column->takeAt(0))
                        delete cell;
                }
                delete innerItem;
            }
        }
        delete item;
    }
    if (two) {
        auto *row = new QHBoxLayout;
        row->setSpacing(16);
        auto *left = new QVBoxLayout;
        auto *right = new QVBoxLayout;
        for (QVBoxLayout *c : {left, right})
            c->setSpacing(16);
        // Indexes follow the list the entrances were built from: header, sign-in and check-in go
        // left, statistics and menu right.
        for (int i : {0, 1, 2})
            left->addWidget(m_entrances[i]);
        for (int i : {3, 4})
            right->addWidget(m_entrances[i]);
        // The shorter column fills up with empty space instead of stretching its cards.
        left->addStretch(1);
        right->addStretch(1);
        // The width after the gap is split 11 to 9: of 1000 px, 550 go left and 450 right.
        row->addLayout(left, 11);
        row->addLayout(right, 9);
        m_columnLayout->addLayout(row);
    } else {
        for (AppEntrance *e : m_entrances)
            m_columnLayout->addWidget(e);
    }
    // Takes the spare height of a tall window, so the cards stay at the top.
    m_columnLayout->addStretch(1);
}

void ProfilePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

bool ProfilePage::event(QEvent *event)
{
    // The cards' colours follow a theme change; several widgets report it, so once per turn.
    if (event->type() == QEvent::ApplicationPaletteChange && !m_restylePending) {
        // Held until the timer fires, so further palette events in the same turn add no second
        // restyle. With the page as the timer's context, the call is dropped if the page is
        // destroyed first.
        m_restylePending = true;
        QTimer::singleShot(0, this, [this] {
            m_restylePending = false;
            m_header->applyStyle();
            m_authCard->applyStyle();
            m_checkInCard->applyStyle();
            m_menu->applyStyle();
        });
    }
    return QWidget::event(event);
}

const AuthState &ProfilePage::auth() const
{
    return m_state->auth();
}

const std::optional<ProfileAccountData> &ProfilePage::profile() const
{
    return m_state->profile();
}

void ProfilePage::setFields(Fields fields)
{
    // m_state received its initial values at construction and is not told of new ones; within this
    // page only the callbacks change their effect.
    m_fields = std::move(fields);
}

void ProfilePage::refresh()
{
    // Runs for every change of the state, whatever it was. The costly parts guard themselves:
    // showAvatar() acts only on a new address and showSheet() only on a new opening.
    const ProfilePageState &s = *m_state;
    m_header->setData({s.headerName(), s.headerStatus(), s.headerRoleAndEmail(), s.auth().isLoggedIn()});
    showAvatar();
    // The card gets only the masked form of the token, and without a token the mask of an empty
    // string.
    m_authCard->setData({s.auth().isLoggedIn(), ProfilePageState::_maskedToken(s.auth().token.value_or(QString())),
                         s.busy(), s.error()});
    m_authCard->setInputs(s.usernameInput(), s.passwordInput());
    // While no check-in record is there, the card gets a default one together with the same busy
    // flag as during a running check-in.
    const ProfileCheckInState checkIn = s.checkIn().value_or(ProfileCheckInState{});
    m_checkInCard->setData({s._today(), checkIn.totalDays(), checkIn.lastCheckInDate, s.checkedInToday(),
                            s.checkingIn() || !s.checkIn()});
    showSheet();
}

void ProfilePage::showAvatar()
{
    const QString url = m_state->headerAvatarUrl();
    // An unchanged address is not fetched again, so a failed load is not retried until the address
    // changes.
    if (url == m_avatarUrl)
        return;
    // Stored before the load starts, because loadAvatar() compares with it to tell whether its
    // picture is still wanted.
    m_avatarUrl = url;
    if (url.isEmpty()) {
        m_header->setAvatar(QImage());
        return;
    }
    // The old picture stays while the new one loads; a failure shows the placeholder.
    runDetached(loadAvatar(url), QStringLiteral("ProfilePage.avatar"));
}

QCoro::Task<> ProfilePage::loadAvatar(QString url)
{
    // The coroutine can outlast the page, which is why it keeps a guarded pointer and its own copy
    // of url.
    const QPointer<ProfilePage> self(this);
    QCoro::Task<QImage> fetching = m_images->fetch(url);
    const QImage image = co_await std::move(fetching);
    // If A is requested, then B, and A arrives last, m_avatarUrl already holds B and A's picture
    // is dropped. The pointer is tested first because m_avatarUrl is a member of the page.
    if (self && m_avatarUrl == url)
        m_header->setAvatar(image);
}

void ProfilePage::openHistory()
{
    // Nothing is drawn here: the sheet appears once the state reports a change and refresh()
    // reaches showSheet(). Favourites and help take the same path.
    runDetached(m_state->_openHistory(), QStringLiteral("ProfilePage.openHistory"));
}

void ProfilePage::openFavorites()
{
    runDetached(m_state->_openFavorites(), QStringLiteral("ProfilePage.openFavorites"));
}

void ProfilePage::openHelp()
{
    m_state->_openHelpAndFeedback();
}

void ProfilePage::openFriendsAndDm()
{
    openSocial(false);
}

void ProfilePage::openMyGroups()
{
    openSocial(true);
}

void ProfilePage::openSocial(bool groups)
{
    const std::optional<ProfilePageState::SocialHandOver> handOver = m_state->socialHandOver();
    // Without a hand-over from the state no page is opened.
    if (!handOver)
        return;
    const SocialPageBuilder &build = groups ? socialHooks().myGroups : socialHooks().friendsAndDm;
    RoutePage *page = build ? build(handOver->token, handOver->myUsername) : nullptr;
    // Covers both an unset hook and one that returned null.
    if (!page)
        page = new SocialPlaceholderPage(groups ? QStringLiteral("我的群") : QStringLiteral("好友与私聊"));
    runDetached(RoutePage::open(this, page), QStringLiteral("ProfilePage.openSocial"));
}

ProfileSheet *ProfilePage::sheet() const
{
    return m_sheet;
}

bool ProfilePage::sheetOpen() const
{
    // A closed sheet exists until its deferred deletion runs, so a non-null pointer alone does not
    // mean that it is open.
    return m_sheet && !m_sheet->isClosed();
}

void ProfilePage::showSheet()
{
    // Brings the sheet on screen in line with the one the state wants. It can be entered again
    // from the closed signal, by way of the state.
    const ProfilePageState::Sheet wanted = m_state->sheet();
    if (wanted == ProfilePageState::Sheet::none) {
        // When the user closed the sheet, it has already marked itself closed and this call
        // returns at once.
        if (m_sheet)
            m_sheet->closeSheet();
        return;
    }
    // Drawn once per opening; other changes keep its rows and position.
    if (m_state->sheetGeneration() == m_drawnSheetGeneration && m_sheet)
        return;
    m_drawnSheetGeneration = m_state->sheetGeneration();
    if (m_sheet) {
        // Must come before closing the old sheet: its closed signal would otherwise make the state
        // drop the sheet that was just requested, for example help opened over the history.
        m_sheet->disconnect(this);
        m_sheet->closeSheet();
    }
    // The list goes away with the old sheet; the help sets up no new one, so the pointer stays
    // null there.
    m_sheetList = nullptr;
    switch (wanted) {
    case ProfilePageState::Sheet::history:
        fillHistory();
        break;
    case ProfilePageState::Sheet::favorites:
        fillFavorites();
        break;
    case ProfilePageState::Sheet::help:
        fillHelp();
        break;
    case ProfilePageState::Sheet::none:
        break;
    }
    if (m_sheet) {
        connect(m_sheet, &ProfileSheet::closed, this, [this] {
            // The sheet deletes itself after this signal and takes the list along, so the plain
            // pointer is cleared now; m_sheet, a QPointer, clears itself.
            m_sheetList = nullptr;
            m_state->closeSheet();
        });
        m_sheet->open();
    }
}

ProfileSheet *ProfilePage::openListSheet(const QString &title)
{
    // Despite the name, nothing is shown yet. The caller fills the list and adds it to the body,
    // or calls showSheetEmpty(), and showSheet() opens the result.
    m_sheet = new ProfileSheet(this, kListSheetShare, title);
    m_sheetList = new QListWidget;
    m_sheetList->setObjectName(QStringLiteral("profileSheetList"));
    m_sheetList->setFrameShape(QFrame::NoFrame);
    // Rows react to a click without staying highlighted; itemClicked is emitted without selection
    // too.
    m_sheetList->setSelectionMode(QAbstractItemView::NoSelection);
    // Scrolls smoothly instead of jumping by whole 60 px rows.
    m_sheetList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_sheetList->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"
                                              "QListWidget::item { border-bottom: 1px solid %1; }")
                                       .arg(StyleHelper::css(StyleHelper::border())));
    connect(m_sheetList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { onSheetRowActivated(m_sheetList->row(item)); });
    return m_sheet;
}

void ProfilePage::showSheetEmpty(const QString &text)
{
    QLabel *empty = StyleHelper::plainLabel(text);
    empty->setObjectName(QStringLiteral("profileSheetEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    StyleHelper::setMuted(empty);
    m_sheet->body()->addWidget(empty, 1);
    m_sheetList->hide();
    // The unused list was never put into a layout. Giving it the sheet as parent has it deleted
    // along with the sheet and keeps m_sheetList valid until then.
    m_sheetList->setParent(m_sheet);
}

void ProfilePage::fillHistory()
{
    ProfileSheet *sheet = openListSheet(QStringLiteral("历史记录"));
    const QList<HistoryEntry> &entries = m_state->historyEntries();
    if (entries.isEmpty()) {
        showSheetEmpty(QStringLiteral("暂无历史记录"));
        return;
    }
    // Rows are added in the order of the entries, so the row number of a click is the index of its
    // entry.
    for (const HistoryEntry &entry : entries) {
        const QString label = ProfilePageState::_historyLabel(entry.kind);
        // Without a subtitle the kind's label stands alone, so no separator is left dangling.
        const QString subtitle = entry.subtitle.isEmpty() ? label : label + QStringLiteral(" · ") + entry.subtitle;
        auto *item = new QListWidgetItem(m_sheetList);
        QWidget *row = sheetRow(historyIcon(entry.kind), entry.title, subtitle,
                                new ProfileIcon(AppIcons::Kind::chevronRightSmall, 20));
        // The list does not take an item's height from its widget, so it is set here; the view
        // stretches the zero width.
        item->setSizeHint(QSize(0, 60));
        m_sheetList->setItemWidget(item, row);
    }
    sheet->body()->addWidget(m_sheetList, 1);
}

void ProfilePage::fillFavorites()
{
    ProfileSheet *sheet = openListSheet(QStringLiteral("我的收藏"));
    const QList<BlogFavoriteEntry> &entries = m_state->favoriteEntries();
    if (entries.isEmpty()) {
        showSheetEmpty(QStringLiteral("暂无收藏的博客"));
        return;
    }
    for (int i = 0; i < entries.size(); ++i) {
        const BlogFavoriteEntry &entry = entries[i];
        auto *remove = new QPushButton;
        remove->setObjectName(QStringLiteral("profileFavoriteRemove"));
        remove->setToolTip(QStringLiteral("取消收藏"));
        remove->setAccessibleName(QStringLiteral("取消收藏"));
        remove->setFlat(true);
        remove->setFixedSize(36, 36);
        auto *icon = new ProfileIcon(AppIcons::Kind::trash, 20);
        auto *iconLayout = new QHBoxLayout(remove);
        // Margins of 8 px leave 20 of the button's 36 px, exactly the icon's size.
        iconLayout->setContentsMargins(8, 8, 8, 8);
        iconLayout->addWidget(icon);
        // i is captured by value and means the row as drawn, so the rows must keep matching
        // favoriteEntries() while this sheet is up.
        connect(remove, &QPushButton::clicked, this, [this, i] {
            runDetached(m_state->removeFavoriteRow(i), QStringLiteral("ProfilePage.removeFavorite"));
        });
        const QString subtitle = entry.author + QStringLiteral(" · %1 分钟").arg(entry.readTimeMin);
        auto *item = new QListWidgetItem(m_sheetList);
        item->setSizeHint(QSize(0, 60));
        m_sheetList->setItemWidget(item, sheetRow(std::nullopt, entry.title, subtitle, remove));
    }
    sheet->body()->addWidget(m_sheetList, 1);
}

void ProfilePage::fillHelp()
{
    m_sheet = new ProfileSheet(this, kHelpSheetShare, QStringLiteral("帮助与反馈"));
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("profileHelpScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the panel's own background show through; the content widget needs the same setting.
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(10);
    column->addWidget(StyleHelper::title(QStringLiteral("协议与声明"), nullptr, 1.0));
    column->addWidget(selectableText(helpLicence()));
    column->addWidget(selectableText(helpPackages()));
    column->addSpacing(8);
    column->addWidget(StyleHelper::title(QStringLiteral("反馈与联系"), nullptr, 1.0));
    column->addWidget(selectableText(helpContact()));
    column->addStretch(1);
    scroll->setWidget(content);
    m_sheet->body()->addWidget(scroll, 1);
}

void ProfilePage::onSheetRowActivated(int row)
{
    // The sheet closes first; the shell may then replace this page.
    if (const std::optional<HistoryEntry> entry = m_state->chooseHistoryRow(row)) {
        // Both lists share this handler: the history is asked first, and the favourites only if it
        // yields no entry. The entry is a local copy, independent of the closed sheet's list.
        if (m_fields.onOpenHistoryEntry)
            m_fields.onOpenHistoryEntry(*entry);
    } else if (const std::optional<QString> articleId = m_state->chooseFavoriteRow(row)) {
        if (m_fields.onOpenFavoriteArticle)
            m_fields.onOpenFavoriteArticle(*articleId);
    }
}

} // namespace zl
