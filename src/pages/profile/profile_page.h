#pragma once

#include "services/core/auth_state.h"
#include "services/core/history_entry.h"
#include "services/profile/profile_account_data.h"
#include "services/profile/profile_page_state.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QListWidget;
class QScrollArea;
class QVBoxLayout;

namespace zl {

class AppEntrance;
class AuthCard;
class ImageFetcher;
class ProfileCheckInCard;
class ProfileHeaderCard;
class ProfileMenuCard;
class ProfileSheet;
class ProfileStatsRow;
class RoutePage;
class SnackBar;

// The profile tab: who is signed in, the sign-in card, the daily check-in,
// two fixed tiles and a menu leading to the history, the saved articles, the
// social pages, the settings and the help. The shell builds it anew each
// time the tab is shown; ProfilePageState decides, the page draws.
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

    // Build the pages the two social entries open, from the trimmed token and
    // the user's name. Unset: a placeholder page.
    using SocialPageBuilder = std::function<RoutePage *(const QString &token, const QString &myUsername)>;
    struct SocialHooks {
        SocialPageBuilder friendsAndDm;
        SocialPageBuilder myGroups;
    };
    static void setSocialHooks(SocialHooks hooks);
    static const SocialHooks &socialHooks();

    static constexpr int kTwoColumnsFrom = 980;
    static constexpr int kMaxWidth = 1200;

    explicit ProfilePage(Fields fields, QWidget *parent = nullptr);
    ProfilePage(Fields fields, ProfilePageState::Options options, QWidget *parent = nullptr);
    ~ProfilePage() override;

    const Fields &fields() const { return m_fields; }
    // The shell built the page again; the sign-in shown stays the page's own.
    void setFields(Fields fields);

    const AuthState &auth() const;
    const std::optional<ProfileAccountData> &profile() const;
    ProfilePageState *state() const { return m_state; }

    // The lists behind the history and favourites entries; each opening reads
    // its store again.
    void openHistory();
    void openFavorites();
    void openHelp();
    void openFriendsAndDm();
    void openMyGroups();
    bool sheetOpen() const;
    ProfileSheet *sheet() const;
    QListWidget *sheetList() const { return m_sheetList; }

    bool twoColumns() const { return m_twoColumns; }
    int bottomRoom() const { return m_bottomRoom; }
    // The entrance delays of header, sign-in, check-in, statistics and menu.
    QList<int> entranceDelays() const;
    ProfileHeaderCard *headerCard() const { return m_header; }
    AuthCard *authCard() const { return m_authCard; }
    ProfileCheckInCard *checkInCard() const { return m_checkInCard; }
    ProfileMenuCard *menuCard() const { return m_menu; }
    SnackBar *snackBar() const { return m_snackBar; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void build();
    void arrange();
    void refresh();
    void showAvatar();
    QCoro::Task<> loadAvatar(QString url);
    void showSheet();
    ProfileSheet *openListSheet(const QString &title);
    void showSheetEmpty(const QString &text);
    void fillHistory();
    void fillFavorites();
    void fillHelp();
    void onSheetRowActivated(int row);
    void openSocial(bool groups);

    Fields m_fields;
    ProfilePageState *m_state = nullptr;
    ImageFetcher *m_images = nullptr;
    SnackBar *m_snackBar = nullptr;
    QString m_avatarUrl;
    quint64 m_drawnSheetGeneration = 0;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    bool m_arranged = false;
    bool m_restylePending = false;
    bool m_twoColumns = false;
    int m_bottomRoom = 0;
    QList<AppEntrance *> m_entrances;
    ProfileHeaderCard *m_header = nullptr;
    AuthCard *m_authCard = nullptr;
    ProfileCheckInCard *m_checkInCard = nullptr;
    ProfileStatsRow *m_stats = nullptr;
    ProfileMenuCard *m_menu = nullptr;

    QPointer<ProfileSheet> m_sheet;
    QListWidget *m_sheetList = nullptr;
};

} // namespace zl
