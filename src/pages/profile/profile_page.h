#pragma once

#include "services/core/auth_state.h"
#include "services/core/blog_favorite_entry.h"
#include "services/core/history_entry.h"
#include "services/profile/profile_account_data.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;

namespace zl {

// The profile tab: who is signed in, the daily check-in and a menu whose
// entries lead to the settings, the history and the saved articles. The
// shell builds it anew each time the tab is shown.
class ProfilePage : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        std::optional<AuthState> initialAuth{};
        std::optional<ProfileAccountData> initialProfile{};
        std::function<void()> onOpenSettings{};
        std::function<void(const HistoryEntry &entry)> onOpenHistoryEntry{};
        std::function<void(const QString &articleId)> onOpenFavoriteArticle{};
    };

    explicit ProfilePage(Fields fields, QWidget *parent = nullptr);

    const Fields &fields() const { return m_fields; }
    // The shell built the page again; the sign-in shown stays the page's own.
    void setFields(Fields fields);

    const AuthState &auth() const { return m_auth; }
    const std::optional<ProfileAccountData> &profile() const { return m_profile; }

    // The lists behind the history and favourites entries; each opening reads
    // its store again.
    void openHistory();
    void openFavorites();
    bool sheetOpen() const;
    QListWidget *sheetList() const { return m_sheetList; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class SheetKind { none, history, favorites };

    static QCoro::Task<> loadCheckIn(QPointer<ProfilePage> self);
    static QCoro::Task<> loadStoredAuth(QPointer<ProfilePage> self);
    static QCoro::Task<> loadHistory(QPointer<ProfilePage> self);
    static QCoro::Task<> loadFavorites(QPointer<ProfilePage> self);
    void showIdentity();
    void showHistorySheet(const QList<HistoryEntry> &entries);
    void showFavoritesSheet(const QList<BlogFavoriteEntry> &entries);
    void showSheet(const QString &title, const QString &emptyText, const QStringList &rows);
    void closeSheet();
    void onSheetRowActivated(int row);
    static QString historyLabel(HistoryKind kind);

    Fields m_fields;
    AuthState m_auth;
    std::optional<ProfileAccountData> m_profile;

    QLabel *m_name = nullptr;
    QLabel *m_account = nullptr;
    QLabel *m_checkIn = nullptr;
    QWidget *m_sheet = nullptr;
    QLabel *m_sheetTitle = nullptr;
    QLabel *m_sheetEmpty = nullptr;
    QListWidget *m_sheetList = nullptr;
    SheetKind m_sheetKind = SheetKind::none;
    QList<HistoryEntry> m_historyRows;
    QList<BlogFavoriteEntry> m_favoriteRows;
};

} // namespace zl
