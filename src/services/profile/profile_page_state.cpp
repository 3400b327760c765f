/*
 * Runs the profile page: sign-in, registration and sign-out, the account in the header, the daily
 * check-in and the sheets. Actions change the members and then emit changed(). The page may be
 * destroyed or disposed while a coroutine waits, so members are used after a wait only once both
 * have been ruled out. m_authGeneration lets a newer sign-in or sign-out overrule a stored one
 * still being read, and m_sheetGeneration tells one opening of a sheet from the next. Account
 * fetches run detached and compare tokens when they finish.
 */
#include "services/profile/profile_page_state.h"

#include "api/auth/auth_answer_rules.h"
#include "api/auth/auth_api.h"
#include "api/auth/two_host_auth_loop.h"
#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/timestamps.h"
#include "services/core/auth_store.h"
#include "services/core/blog_favorite_store.h"
#include "services/core/history_store.h"
#include "services/core/profile_check_in_store.h"
#include "services/core/two_host_auth_client.h"
#include "services/startup/bootstrap_preload_store.h"

#include <QPointer>

#include <utility>

namespace zl {

namespace {

const QString kSignedInMark = QStringLiteral("已登录（Bearer Token 生效）");

// Only the JSON value true asks for the e-mail step; "true" as a text does not.
bool requiresEmailVerification(const Json &answer)
{
    // The map is a named local because flag refers into it.
    const Json map = json::asMap(answer);
    const Json &flag = json::member(map, "requires_email_verification");
    return flag.is_boolean() && flag.get<bool>();
}

} // namespace

ProfilePageState::ProfilePageState(std::optional<AuthState> initialAuth,
                                   std::optional<ProfileAccountData> initialProfile, QObject *parent)
    : ProfilePageState(std::move(initialAuth), std::move(initialProfile), Options{}, parent)
{
}

// The sign-in and profile handed over fill the page until start() has read the stored sign-in.
// Without a sign-in the page begins signed out.
ProfilePageState::ProfilePageState(std::optional<AuthState> initialAuth,
                                   std::optional<ProfileAccountData> initialProfile, Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_auth(std::move(initialAuth).value_or(AuthState{}))
    , m_profile(std::move(initialProfile))
{
}

ProfilePageState::~ProfilePageState()
{
    dispose();
}

// The client is made on first use and then shared by the page's account, sign-in and registration
// requests. One made after dispose() is closed before it is handed out, so a late request fails
// instead of running.
std::shared_ptr<AuthApi> ProfilePageState::client()
{
    if (!m_api) {
        m_api = m_options.clientOptions ? std::make_shared<AuthApi>(*m_options.clientOptions)
                                        : std::make_shared<AuthApi>(AuthApi::Use::profile);
        if (m_disposed)
            m_api->close();
    }
    return m_api;
}

void ProfilePageState::dispose()
{
    if (m_disposed)
        return;
    // Set before the client is closed, so a coroutine that resumes because its request was aborted
    // already finds the page disposed.
    m_disposed = true;
    wipePassword();
    // Running walks hold the client, not this object; closing aborts them.
    if (m_api)
        m_api->close();
}

void ProfilePageState::wipePassword()
{
    m_passwordInput.fill(QChar(0));
    m_passwordInput.clear();
}

// Trimmed in the same way as the stored token in _loadAuth, so outer blanks alone do not make two
// tokens differ. Without a token the result is empty.
QString ProfilePageState::currentToken() const
{
    return trimText(m_auth.token.value_or(QString()));
}

void ProfilePageState::notice(const QString &text)
{
    emit noticeRequested(text, kNoticeMs);
}

// ---- texts and rules ------------------------------------------------------

QString ProfilePageState::_today() const
{
    return timestamps::localDate(m_options.clock->now());
}

// Today is worked out anew on each call, so the answer turns false after local midnight without
// another load. It is also false until the record has been loaded.
bool ProfilePageState::checkedInToday() const
{
    return m_checkIn && m_checkIn->hasCheckedIn(_today());
}

// From a width of 980 the result is fixed and bottomInset is ignored. Below that the inset counts:
// a width of 400 with an inset of 34 gives 34 + 84 = 118.
int ProfilePageState::_pageBottomSafeInset(int windowWidth, int bottomInset)
{
    return windowWidth >= 980 ? 86 : bottomInset + 84;
}

QString ProfilePageState::_maskedToken(const QString &token)
{
    // Shorter tokens would show most of themselves.
    if (token.size() < 32)
        return QStringLiteral("...");
    // A token of 32 characters, the shortest that gets here, shows its first 8 and last 4 and
    // leaves out 20.
    return token.left(8) + QStringLiteral("...") + token.right(4);
}

QString ProfilePageState::_historyLabel(HistoryKind kind)
{
    switch (kind) {
    case HistoryKind::blog:
        return QStringLiteral("博客");
    case HistoryKind::project:
        return QStringLiteral("动态");
    case HistoryKind::chat:
        return QStringLiteral("对话");
    case HistoryKind::questionBank:
        return QStringLiteral("题库");
    case HistoryKind::question:
        return QStringLiteral("题目");
    }
    // Reached only by a value outside the five kinds above. As the switch has no default,
    // compilers can warn when a new kind is added without a label.
    return QString();
}

QString ProfilePageState::headerName() const
{
    if (m_profile && !m_profile->displayName.isEmpty())
        return m_profile->displayName;
    const QString username = m_auth.username.value_or(QString());
    if (!username.isEmpty())
        return username;
    return QStringLiteral("未登录");
}

// The order of the tests decides which state wins: a running sync hides a refused token, and a
// refused token hides the account even when a profile is still held.
QString ProfilePageState::headerStatus() const
{
    if (!m_auth.isLoggedIn())
        return QStringLiteral("请先在下方登录");
    if (m_syncing)
        return QStringLiteral("正在同步账户信息...");
    if (m_tokenRejected)
        return QStringLiteral("登录状态失效，请重新登录");
    if (!m_profile)
        return kSignedInMark;
    if (!m_profile->username.isEmpty())
        return QStringLiteral("@") + m_profile->username;
    return kSignedInMark;
}

QString ProfilePageState::headerRoleAndEmail() const
{
    if (!m_auth.isLoggedIn() || !m_profile)
        return QString();
    QStringList parts;
    if (!m_profile->role.isEmpty())
        parts << m_profile->role;
    if (!m_profile->email.isEmpty())
        parts << m_profile->email;
    // The separator goes only between parts, so a missing role or e-mail leaves no stray dot.
    return parts.join(QStringLiteral(" · "));
}

QString ProfilePageState::headerAvatarUrl() const
{
    return m_profile ? m_profile->avatarUrl : QString();
}

// ---- start, sign-in and account -------------------------------------------

QCoro::Task<> ProfilePageState::start()
{
    QPointer<ProfilePageState> self(this);
    // The stored sign-in comes first: what the shell handed over stands only
    // while its token is still the stored one, and the one account fetch
    // belongs to the corrected sign-in.
    QCoro::Task<> auth = _loadAuth();
    // This waits only for the stored sign-in to be read. The account fetch that _loadAuth may
    // start is detached, so the check-in record does not wait for the network.
    co_await std::move(auth);
    // self has to be tested first: if the page is gone, reading m_disposed would touch freed
    // memory.
    if (!self || m_disposed)
        co_return;
    QCoro::Task<> checkIn = _loadCheckIn();
    co_await std::move(checkIn);
}

QCoro::Task<> ProfilePageState::_loadCheckIn()
{
    QPointer<ProfilePageState> self(this);
    const ProfileCheckInStore checkIns(*m_options.clock);
    // A missing or unreadable file comes back as an empty record, so no failure path is needed
    // here.
    ProfileCheckInState state = co_await checkIns.load();
    if (!self || m_disposed)
        co_return;
    m_checkIn = std::move(state);
    emit changed();
}

QCoro::Task<> ProfilePageState::_loadAuth()
{
    QPointer<ProfilePageState> self(this);
    // Taking a new number makes this the latest load. submit() and _logout() raise it too, so if
    // either begins while the file is being read, the numbers differ and the older sign-in read
    // here is dropped.
    const int generation = ++m_authGeneration;
    const AuthStore store;
    AuthState stored = co_await store.load();
    if (!self || m_disposed || generation != m_authGeneration)
        co_return;

    // Taken before m_auth is replaced below, because currentToken() reads m_auth.
    const QString oldToken = currentToken();
    const QString newToken = trimText(stored.token.value_or(QString()));
    const bool tokenChanged = oldToken != newToken;
    // A fetch is due for a new token, or for the same token when there is no profile yet. If the
    // page was handed token A with its profile and A is stored, no request is made; if B is
    // stored, A's profile is dropped and B's is fetched.
    const bool fetch = !newToken.isEmpty() && (tokenChanged || !m_profile);
    m_auth = stored;
    if (newToken.isEmpty()) {
        m_profile.reset();
        // A fetch still running for the old token returns without lowering this flag, so it is
        // lowered here.
        m_syncing = false;
    } else if (tokenChanged) {
        m_profile.reset();
    }
    // A refusal belongs to the token that was refused; with the same token still stored, it stays.
    if (tokenChanged)
        m_tokenRejected = false;
    emit changed();
    if (fetch)
        runDetached(_loadAccountInfo(stored), QStringLiteral("ProfilePage.loadAccountInfo"));
}

QCoro::Task<> ProfilePageState::_loadAccountInfo(AuthState auth)
{
    const QString token = trimText(auth.token.value_or(QString()));
    if (token.isEmpty() || m_disposed)
        co_return;
    QPointer<ProfilePageState> self(this);
    m_syncing = true;
    emit changed();

    std::optional<ProfileAccountData> account;
    bool refused = false;
    try {
        QCoro::Task<ProfileAccountData> fetching = _fetchAccountProfile(token, auth.username);
        account = co_await std::move(fetching);
    } catch (const HttpError &e) {
        // Only a 401 or 403 answer counts as a refusal of the token. After other failures, such as
        // a 500, the page keeps its sign-in and any profile without marking the token as rejected.
        refused = e.kind() == HttpErrorKind::Response && (e.status() == 401 || e.status() == 403);
    } catch (...) {
    }
    // A fetch for a token the page no longer holds (signed out, or another
    // sign-in meanwhile) changes nothing.
    if (!self || m_disposed || currentToken() != token)
        co_return;
    if (account) {
        m_profile = std::move(account);
        m_tokenRejected = false;
    } else if (refused) {
        // The sign-in and any profile stay in place; only headerStatus() changes, to ask for a new
        // sign-in.
        m_tokenRejected = true;
    }
    m_syncing = false;
    emit changed();
}

QCoro::Task<ProfileAccountData> ProfilePageState::_fetchAccountProfile(QString token, std::optional<QString> username)
{
    // Failures pass through to _loadAccountInfo, which needs the status code. The function of the
    // same name in TwoHostAuthClient would turn them into an empty result.
    QCoro::Task<Json> fetching = TwoHostAuthLoop::fetchAccount(client(), token);
    const Json answer = co_await std::move(fetching);
    co_return TwoHostAuthClient::readAccount(answer, AuthState{token, std::move(username)});
}

void ProfilePageState::setUsernameInput(const QString &text)
{
    if (text == m_usernameInput)
        return;
    m_usernameInput = text;
}

void ProfilePageState::setPasswordInput(const QString &text)
{
    // This also covers `text` being a reference to m_passwordInput itself, which the wipe below
    // would otherwise empty before the assignment.
    if (text == m_passwordInput)
        return;
    wipePassword();
    m_passwordInput = text;
}

QCoro::Task<> ProfilePageState::_login()
{
    return submit(false);
}

QCoro::Task<> ProfilePageState::_register()
{
    return submit(true);
}

// Stores the sign-in first and changes the page second, so a failed save throws to submit() with
// the page's sign-in unchanged. The result is false when the page went away during the save; the
// sign-in is stored all the same.
QCoro::Task<bool> ProfilePageState::applySignIn(AuthState auth)
{
    QPointer<ProfilePageState> self(this);
    co_await AuthStore().save(auth);
    // The launch snapshots were loaded for whoever was signed in before.
    BootstrapPreloadStore::instance().clear();
    if (!self || m_disposed)
        co_return false;
    m_auth = auth;
    m_profile.reset();
    m_tokenRejected = false;
    // Wiped only after the save, so a failed attempt leaves the typed password in place for
    // another try.
    wipePassword();
    emit changed();
    // m_auth must already hold this token: _loadAccountInfo compares the two when the answer
    // arrives and discards the account if they differ.
    runDetached(_loadAccountInfo(auth), QStringLiteral("ProfilePage.loadAccountInfo"));
    co_return true;
}

QCoro::Task<> ProfilePageState::submit(bool registration)
{
    // One sign-in or registration runs at a time. m_busy is raised before the first wait, so a
    // second tap finds it set.
    if (m_busy || m_disposed)
        co_return;
    ++m_authGeneration;
    const QString username = trimText(m_usernameInput);
    // The password is sent exactly as typed.
    const QString password = m_passwordInput;
    if (username.isEmpty() || password.isEmpty()) {
        m_error = registration ? QStringLiteral("注册需要用户名和密码") : QStringLiteral("请输入用户名和密码");
        emit changed();
        co_return;
    }

    QPointer<ProfilePageState> self(this);
    m_busy = true;
    m_error.reset();
    emit changed();

    try {
        // These are copies of the inputs, so typing during the request, or a wipe of the input,
        // does not change what is sent.
        const AuthCredentials credentials{username, password};
        std::optional<AuthState> signedIn;
        bool verifyEmail = false;
        if (registration) {
            // The first-launch gate registers with alsoOnUnauthorized, which moves on after a 401
            // or 403 too; the page uses the strict rule.
            QCoro::Task<Json> registering = TwoHostAuthLoop::registerAccount(client(), AuthMoveOn::strict, credentials);
            const Json answer = co_await std::move(registering);
            // A registration answer that carries a token signs the user in directly. Without one
            // the user still has to sign in, and the flag only decides which notice says so.
            if (const auto token = signInToken(answer))
                signedIn = AuthState{*token, username};
            else
                verifyEmail = requiresEmailVerification(answer);
        } else {
            QCoro::Task<QString> signingIn = TwoHostAuthLoop::login(client(), credentials);
            const QString token = co_await std::move(signingIn);
            signedIn = AuthState{token, username};
        }
        if (signedIn) {
            QCoro::Task<bool> applying = applySignIn(*signedIn);
            co_await std::move(applying);
        } else if (self && !m_disposed) {
            notice(verifyEmail ? QStringLiteral("注册成功，请先完成邮箱验证后登录") : QStringLiteral("注册成功，请登录"));
            wipePassword();
        }
    } catch (...) {
        // A failed save in applySignIn ends here as well, so a sign-in that the platform accepted
        // but that could not be stored is shown as an error.
        if (self && !m_disposed) {
            m_error = authFailureMessage(std::current_exception(),
                                         registration ? QStringLiteral("注册失败") : QStringLiteral("登录失败"),
                                         QStringLiteral("unknown"));
        }
    }
    if (!self || m_disposed)
        co_return;
    // Success, failure and a registration without a token meet here, so the lock is released in
    // one place.
    m_busy = false;
    emit changed();
}

QCoro::Task<> ProfilePageState::_logout()
{
    if (m_disposed)
        co_return;
    QPointer<ProfilePageState> self(this);
    // Keeps a _loadAuth that is still reading the file from bringing the old sign-in back after it
    // has been cleared.
    ++m_authGeneration;
    try {
        co_await AuthStore().clear();
    } catch (...) {
        // The file is still there: the page stays signed in, as it is.
        if (self && !m_disposed)
            notice(QStringLiteral("退出登录失败: ") + describeError(std::current_exception()));
        co_return;
    }
    // Done before the test of self because the store is shared: the old user's snapshots have to
    // go even when the page is gone.
    BootstrapPreloadStore::instance().clear();
    if (!self || m_disposed)
        co_return;
    m_auth = AuthState{};
    m_profile.reset();
    m_syncing = false;
    m_tokenRejected = false;
    m_error.reset();
    wipePassword();
    emit changed();
}

// ---- check-in ---------------------------------------------------------------

QCoro::Task<> ProfilePageState::_checkInNow()
{
    // The button is locked once today is recorded; a late tap does nothing.
    if (m_checkingIn || m_disposed || checkedInToday())
        co_return;
    QPointer<ProfilePageState> self(this);
    m_checkingIn = true;
    emit changed();
    std::optional<ProfileCheckInState> state;
    std::exception_ptr failure;
    try {
        const ProfileCheckInStore checkIns(*m_options.clock);
        state = co_await checkIns.checkInToday();
    } catch (...) {
        failure = std::current_exception();
    }
    // Reported before the test of self, so the failure is recorded even when no page is left to
    // show the notice.
    if (failure)
        reportUncaught(QStringLiteral("ProfilePage.checkInNow"), failure);
    if (!self || m_disposed)
        co_return;
    m_checkingIn = false;
    if (state) {
        // The returned record holds today, whether it was added now or found in the file, so
        // checkedInToday() turns true and further taps return at the top.
        m_checkIn = std::move(state);
        notice(QStringLiteral("签到成功"));
    } else {
        notice(QStringLiteral("签到失败: ") + describeError(failure));
    }
    emit changed();
}

// ---- sheets -------------------------------------------------------------------

QCoro::Task<> ProfilePageState::_openHistory()
{
    QPointer<ProfilePageState> self(this);
    const HistoryStore store;
    // The sheet opens only once its list has been read; until then whatever was open stays.
    QList<HistoryEntry> entries = co_await store.load();
    if (!self || m_disposed)
        co_return;
    m_historyEntries = std::move(entries);
    m_favoriteEntries.clear();
    m_sheet = Sheet::history;
    // Each opening gets its own number, so a removal begun under an earlier one can tell that the
    // sheet was opened again, even when it is of the same kind.
    ++m_sheetGeneration;
    emit changed();
}

QCoro::Task<> ProfilePageState::_openFavorites()
{
    QPointer<ProfilePageState> self(this);
    const BlogFavoriteStore store;
    QList<BlogFavoriteEntry> entries = co_await store.loadEntries();
    if (!self || m_disposed)
        co_return;
    m_favoriteEntries = std::move(entries);
    m_historyEntries.clear();
    m_sheet = Sheet::favorites;
    ++m_sheetGeneration;
    emit changed();
}

void ProfilePageState::_openHelpAndFeedback()
{
    if (m_disposed)
        return;
    m_historyEntries.clear();
    m_favoriteEntries.clear();
    m_sheet = Sheet::help;
    ++m_sheetGeneration;
    emit changed();
}

// The lists are left as they are. The row functions test m_sheet before they index, so a tap that
// arrives after closing has no effect.
void ProfilePageState::closeSheet()
{
    if (m_sheet == Sheet::none)
        return;
    m_sheet = Sheet::none;
    emit changed();
}

std::optional<HistoryEntry> ProfilePageState::chooseHistoryRow(int row)
{
    if (m_sheet != Sheet::history || row < 0 || row >= m_historyEntries.size())
        return std::nullopt;
    // Copied before closeSheet() emits changed(), because a slot could open another sheet and
    // replace the list.
    HistoryEntry entry = m_historyEntries.at(row);
    closeSheet();
    return entry;
}

std::optional<QString> ProfilePageState::chooseFavoriteRow(int row)
{
    if (m_sheet != Sheet::favorites || row < 0 || row >= m_favoriteEntries.size())
        return std::nullopt;
    QString articleId = m_favoriteEntries.at(row).id;
    closeSheet();
    return articleId;
}

QCoro::Task<> ProfilePageState::removeFavoriteRow(int row)
{
    if (m_removingFavorite || m_disposed || m_sheet != Sheet::favorites || row < 0
        || row >= m_favoriteEntries.size())
        co_return;
    QPointer<ProfilePageState> self(this);
    // The row is turned into an id before the wait, since the list may be replaced meanwhile and
    // the same row could then be another article.
    const QString id = m_favoriteEntries.at(row).id;
    // If this is 5 and the user opens the favourites again during the removal, the member becomes
    // 6 and that newer opening is left alone.
    const quint64 opening = m_sheetGeneration;
    m_removingFavorite = true;
    emit changed();
    std::exception_ptr failure;
    try {
        co_await BlogFavoriteStore().removeById(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        reportUncaught(QStringLiteral("ProfilePage.removeFavorite"), failure);
    if (!self || m_disposed)
        co_return;
    // Lowered before the three ways out below, so none of them leaves removal locked.
    m_removingFavorite = false;
    if (failure) {
        notice(QStringLiteral("取消收藏失败: ") + describeError(failure));
        emit changed();
        co_return;
    }
    // Reopened with the list read again, only while this opening still shows.
    if (m_sheet != Sheet::favorites || m_sheetGeneration != opening) {
        emit changed();
        co_return;
    }
    // No sheet is open while the list is read again, so taps on the old rows are refused until
    // _openFavorites() has the new one.
    closeSheet();
    QCoro::Task<> reopening = _openFavorites();
    co_await std::move(reopening);
}

// ---- social entries -----------------------------------------------------------

std::optional<ProfilePageState::SocialHandOver> ProfilePageState::socialHandOver()
{
    const QString token = currentToken();
    if (token.isEmpty()) {
        notice(QStringLiteral("请先登录"));
        return std::nullopt;
    }
    // Once a profile is loaded its username is used, even when empty; the stored name serves only
    // while there is no profile.
    const QString myUsername = m_profile ? m_profile->username : m_auth.username.value_or(QString());
    return SocialHandOver{token, myUsername};
}

} // namespace zl
