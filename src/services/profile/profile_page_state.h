#pragma once

#include "platform/clock.h"
#include "platform/http_client.h"
#include "services/core/auth_state.h"
#include "services/core/blog_favorite_entry.h"
#include "services/core/history_entry.h"
#include "services/core/profile_check_in_state.h"
#include "services/profile/profile_account_data.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace zl {

class AuthApi;

// The state behind the profile tab: the sign-in and account shown, the
// sign-in card's inputs and busy flag, the check-in record and the open sheet
// (history, saved articles or help) with its rows. Every change is announced
// with changed(); the page redraws from the getters. Created with each
// profile page and gone with it; a result that arrives later is dropped.
//
// The page's own sign-in client (15 s connect, 30 s receive) is shared by the
// account fetch and the sign-in walk and closed by dispose().
class ProfilePageState : public QObject {
    Q_OBJECT
public:
    enum class Sheet { none, history, favorites, help };

    // What a social entry hands to the page it opens.
    struct SocialHandOver {
        QString token;        // trimmed
        QString myUsername;   // may be empty
    };

    struct Options {
        const Clock *clock = &Clock::system();
        // The page client's options; none: the profile's own time-outs.
        std::optional<HttpClientOptions> clientOptions{};
    };

    static constexpr int kNoticeMs = 4000;

    // Starts no work; start() reads the local files.
    explicit ProfilePageState(std::optional<AuthState> initialAuth, std::optional<ProfileAccountData> initialProfile,
                              QObject *parent = nullptr);
    ProfilePageState(std::optional<AuthState> initialAuth, std::optional<ProfileAccountData> initialProfile,
                     Options options, QObject *parent = nullptr);
    ~ProfilePageState() override;

    const AuthState &auth() const { return m_auth; }
    const std::optional<ProfileAccountData> &profile() const { return m_profile; }
    bool syncing() const { return m_syncing; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    int authGeneration() const { return m_authGeneration; }
    // The last account fetch of the current token was refused (401/403).
    bool tokenRejected() const { return m_tokenRejected; }
    const QString &usernameInput() const { return m_usernameInput; }
    const QString &passwordInput() const { return m_passwordInput; }
    // None until the record was read.
    const std::optional<ProfileCheckInState> &checkIn() const { return m_checkIn; }
    bool checkingIn() const { return m_checkingIn; }
    bool removingFavorite() const { return m_removingFavorite; }
    Sheet sheet() const { return m_sheet; }
    // Grows with each opening of a sheet, so a view can tell a fresh list
    // from another change.
    quint64 sheetGeneration() const { return m_sheetGeneration; }
    // The rows of the open sheet, as the store gave them.
    const QList<HistoryEntry> &historyEntries() const { return m_historyEntries; }
    const QList<BlogFavoriteEntry> &favoriteEntries() const { return m_favoriteEntries; }

    // Today's local date on the state's clock: "2026-03-05", "999-01-02".
    QString _today() const;
    bool checkedInToday() const;
    // The room left under the page list: 86 from 980 px on, else the
    // window's bottom inset plus 84.
    static int _pageBottomSafeInset(int windowWidth, int bottomInset);
    // First 8, "..." and last 4 characters from 32 characters on; "..." alone
    // for shorter tokens. The token as stored, untrimmed.
    static QString _maskedToken(const QString &token);
    static QString _historyLabel(HistoryKind kind);

    // The header card's texts.
    QString headerName() const;
    QString headerStatus() const;
    // Empty: the line is not shown.
    QString headerRoleAndEmail() const;
    // The avatar to load; empty: the placeholder.
    QString headerAvatarUrl() const;

    // The stored sign-in first (it corrects what the shell handed over, and
    // the one account fetch uses the corrected state), the check-in record
    // beside it.
    QCoro::Task<> start();
    // Closes the client (requests in flight are aborted) and wipes the password.
    void dispose();

    QCoro::Task<> _loadCheckIn();
    QCoro::Task<> _loadAuth();
    QCoro::Task<> _loadAccountInfo(AuthState auth);
    QCoro::Task<ProfileAccountData> _fetchAccountProfile(QString token, std::optional<QString> username);

    void setUsernameInput(const QString &text);
    void setPasswordInput(const QString &text);
    QCoro::Task<> _login();
    QCoro::Task<> _register();
    QCoro::Task<> _logout();

    QCoro::Task<> _checkInNow();

    // Each opening reads its store again.
    QCoro::Task<> _openHistory();
    QCoro::Task<> _openFavorites();
    void _openHelpAndFeedback();
    void closeSheet();
    // A row of the open sheet was chosen: the sheet closes and the row's
    // entry (article id) is given; none for a row of another sheet or out
    // of range.
    std::optional<HistoryEntry> chooseHistoryRow(int row);
    std::optional<QString> chooseFavoriteRow(int row);
    // Removes the saved article of the row and opens the sheet anew.
    QCoro::Task<> removeFavoriteRow(int row);

    // The hand-over of a social entry; none (and "请先登录") when signed out.
    std::optional<SocialHandOver> socialHandOver();

signals:
    void changed();
    void noticeRequested(const QString &text, int visibleMs);

private:
    std::shared_ptr<AuthApi> client();
    QString currentToken() const;
    // Stores and shows a new sign-in; the launch snapshots belong to the old one.
    QCoro::Task<bool> applySignIn(AuthState auth);
    QCoro::Task<> submit(bool registration);
    void notice(const QString &text);
    void wipePassword();

    Options m_options;
    std::shared_ptr<AuthApi> m_api;
    bool m_disposed = false;

    AuthState m_auth;
    std::optional<ProfileAccountData> m_profile;
    bool m_syncing = false;
    bool m_busy = false;
    std::optional<QString> m_error;
    int m_authGeneration = 0;
    bool m_tokenRejected = false;
    QString m_usernameInput;
    QString m_passwordInput;

    std::optional<ProfileCheckInState> m_checkIn;
    bool m_checkingIn = false;
    bool m_removingFavorite = false;
    Sheet m_sheet = Sheet::none;
    quint64 m_sheetGeneration = 0;
    QList<HistoryEntry> m_historyEntries;
    QList<BlogFavoriteEntry> m_favoriteEntries;
};

} // namespace zl
