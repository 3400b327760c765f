#pragma once

#include "services/core/auth_state.h"
#include "services/core/blog_favorite_entry.h"
#include "services/core/history_entry.h"
#include "services/core/profile_check_in_state.h"
#include "services/profile/profile_account_data.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace zl {

// The state behind the profile tab: the sign-in and account shown, the
// check-in record and the open list sheet (history or saved articles) with
// its rows. Every change is announced with changed(); the page redraws from
// the getters. Created with each profile page and gone with it; a result
// that arrives later is dropped.
class ProfilePageState : public QObject {
    Q_OBJECT
public:
    enum class Sheet { none, history, favorites };

    // Starts no work; start() reads the local files.
    explicit ProfilePageState(std::optional<AuthState> initialAuth, std::optional<ProfileAccountData> initialProfile,
                              QObject *parent = nullptr);

    const AuthState &auth() const { return m_auth; }
    const std::optional<ProfileAccountData> &profile() const { return m_profile; }
    // None until the record was read.
    const std::optional<ProfileCheckInState> &checkIn() const { return m_checkIn; }
    Sheet sheet() const { return m_sheet; }
    // Grows with each opening of a sheet, so a view can tell a fresh list
    // from another change.
    quint64 sheetGeneration() const { return m_sheetGeneration; }
    // The rows of the open sheet, as the store gave them.
    const QList<HistoryEntry> &historyEntries() const { return m_historyEntries; }
    const QList<BlogFavoriteEntry> &favoriteEntries() const { return m_favoriteEntries; }

    // The check-in record and the stored sign-in, side by side.
    QCoro::Task<> start();
    QCoro::Task<> _loadCheckIn();
    // The sign-in file corrects what the shell handed over.
    QCoro::Task<> _loadAuth();
    // Each opening reads its store again.
    QCoro::Task<> _openHistory();
    QCoro::Task<> _openFavorites();
    void closeSheet();
    // A row of the open sheet was chosen: the sheet closes and the row's
    // entry (article id) is given; none for a row of another sheet or out
    // of range.
    std::optional<HistoryEntry> chooseHistoryRow(int row);
    std::optional<QString> chooseFavoriteRow(int row);

    static QString _historyLabel(HistoryKind kind);

signals:
    void changed();

private:
    AuthState m_auth;
    std::optional<ProfileAccountData> m_profile;
    std::optional<ProfileCheckInState> m_checkIn;
    Sheet m_sheet = Sheet::none;
    quint64 m_sheetGeneration = 0;
    QList<HistoryEntry> m_historyEntries;
    QList<BlogFavoriteEntry> m_favoriteEntries;
};

} // namespace zl
