#pragma once

#include "services/core/app_config.h"
#include "services/core/auth_state.h"
#include "services/core/error_log_entry.h"
#include "services/core/history_entry.h"
#include "services/profile/profile_account_data.h"
#include "services/search/search_hit.h"
#include "services/startup/home_preload_snapshot.h"
#include "services/startup/question_bank_preload_snapshot.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zl {

class GlobalSearchService;

// The state of the main shell without its widgets: the selected tab, the
// mirrored settings, the open requests for the home and question bank tabs,
// the one-time hand-over of the launch snapshots, the tab history, the
// global search service and the saving of settings. The shell draws from
// the getters after each changed().
class MainShellController : public QObject {
    Q_OBJECT
public:
    static constexpr int kHomeTab = 0;
    static constexpr int kQuestionBankTab = 1;
    static constexpr int kChatTab = 2;
    static constexpr int kProfileTab = 3;

    // What the start-up root knows so far; it sets these again as its
    // sequence progresses.
    struct Fields {
        std::optional<AuthState> auth{};
        std::optional<ProfileAccountData> profile{};
        std::shared_ptr<const HomePreloadSnapshot> homePreload{};
        std::shared_ptr<const QuestionBankPreloadSnapshot> questionBankPreload{};
        // Shows a theme mode ("light", "dark" or "system"); writes nothing.
        std::function<void(const QString &mode)> onThemeModeChanged{};
    };

    using SearchServiceFactory = std::function<std::unique_ptr<GlobalSearchService>(bool allowLocalFallback)>;

    // Chooses the interim tab and builds the search service; start() begins
    // the work. Without a factory the service reads the platform.
    explicit MainShellController(Fields fields, SearchServiceFactory searchServiceFactory = {},
                                 QObject *parent = nullptr);
    // Disposes the search service.
    ~MainShellController() override;

    // Loads the configuration and the sign-in (not awaited) and warms up
    // the search index.
    void start();
    void setFields(Fields fields);
    const Fields &fields() const { return m_fields; }

    // Exact names only: "home" 0, "question_bank" 1, "chat" 2, "profile" 3;
    // anything else opens the chat tab when signed in, else the home tab.
    static int resolveLaunchIndex(const AuthState &auth, const QString &defaultLaunchPage);
    // "light" and "dark" exactly; everything else is "system".
    static QString normalizeThemeMode(const QString &value);

    int selectedIndex() const { return m_selectedIndex; }
    bool configLoaded() const { return m_configLoaded; }

    bool forceMobileHome() const { return m_forceMobileHome; }
    bool forceMobileQuestionBank() const { return m_forceMobileQuestionBank; }
    bool disableLoadFailureUseLocal() const { return m_disableLoadFailureUseLocal; }
    bool enableErrorLogEntry() const { return m_enableErrorLogEntry; }
    bool narrowDesktopContent() const { return m_narrowDesktopContent; }
    bool autoPublishPublicWriteup() const { return m_autoPublishPublicWriteup; }
    const QString &competitionSpecialUrl() const { return m_competitionSpecialUrl; }
    bool globalDemoMode() const { return m_globalDemoMode; }
    const QString &desktopTestFrameMode() const { return m_desktopTestFrameMode; }
    const QString &defaultLaunchPage() const { return m_defaultLaunchPage; }
    const QString &themeMode() const { return m_themeMode; }

    const QString &questionSearchSeed() const { return m_questionSearchSeed; }
    int questionSearchSerial() const { return m_questionSearchSerial; }
    // The seed for a question bank page being built or updated: each request
    // once per shell, so a later visit of the tab does not search again;
    // empty once this request was handed out.
    QString takeQuestionSearchSeed();
    const QString &pendingArticleId() const { return m_pendingArticleId; }
    const QString &pendingProjectId() const { return m_pendingProjectId; }
    int homeSearchSerial() const { return m_homeSearchSerial; }
    bool homePreloadConsumed() const { return m_homePreloadConsumed; }
    bool questionBankPreloadConsumed() const { return m_questionBankPreloadConsumed; }

    // Each snapshot once per shell: the first call hands out what the field
    // holds at that moment (possibly none), every later call none.
    std::shared_ptr<const HomePreloadSnapshot> consumeHomePreload();
    std::shared_ptr<const QuestionBankPreloadSnapshot> consumeQuestionBankPreload();

    // Selecting the selected tab does nothing.
    void switchTab(int index, bool recordHistory);
    // Tabs 1 and 2 leave a history entry; the others none. Not awaited.
    void recordTabHistory(int index);

    // Callbacks of the pages, the search field and the right panel.
    void onSearchSelect(const SearchHit &hit);
    void openHistoryEntry(const HistoryEntry &entry);
    void openFavoriteArticle(const QString &articleId);
    void consumeHomeSearchOpen();
    void onPublicContentMutated();
    void openSettings();
    void showRightPanelDetail();

    // The error log as it stands, newest first, and its clearing (the
    // error-log drop-down).
    static QList<ErrorLogEntry> errorLogEntries();
    void clearErrorLog();

    // The current service; replaced when its fall-back flag changes.
    GlobalSearchService *searchService() const { return m_searchService.get(); }
    // The search of whichever service is current when it is called.
    QCoro::Task<QList<SearchHit>> search(QString query, int limit);

    // Settings changes: the mirror first, then the extra step, then a save.
    void setForceMobileHome(bool value);
    void setForceMobileQuestionBank(bool value);
    void setDisableLoadFailureUseLocal(bool value);
    void setEnableErrorLogEntry(bool value);
    void setNarrowDesktopContent(bool value);
    void setThemeMode(const QString &value);
    void setDesktopTestFrameMode(const QString &value);
    void setDefaultLaunchPage(const QString &value);
    void setAutoPublishPublicWriteup(bool value);
    void setCompetitionSpecialUrl(const QString &value);
    void setGlobalDemoMode(bool value);
    // Clears the stored first-launch flag; false when that failed. It waits
    // its turn among the saves, so no save started before it undoes it.
    QCoro::Task<bool> resetFirstLaunchState();

    // The configuration the mirrors describe, with the given first-launch flag.
    AppConfig mirroredConfig(bool firstLaunchAuthIntroDone) const;

signals:
    // The state changed; the shell draws again.
    void changed();
    void configLoadFinished();
    void settingsRequested();
    void rightPanelRequested();
    // No save or reset of the configuration runs.
    void configWritesIdle();

private:
    static QCoro::Task<> loadConfig(QPointer<MainShellController> self);
    static QCoro::Task<> runSaves(QPointer<MainShellController> self);
    static QCoro::Task<> saveConfig(QPointer<MainShellController> self);
    static QCoro::Task<bool> clearFirstLaunchFlag();
    void finishConfigWrite();
    void applyConfig(const AppConfig &config, const AuthState &auth);
    std::unique_ptr<GlobalSearchService> buildSearchService() const;
    void refreshSearchService();
    void warmupSearch(bool force);
    void noteSignIn(const AuthState &auth);
    void saveConfigLater();

    Fields m_fields;
    SearchServiceFactory m_searchServiceFactory;
    std::unique_ptr<GlobalSearchService> m_searchService;
    std::optional<AuthState> m_knownSignIn;
    bool m_started = false;
    bool m_configLoaded = false;
    bool m_saveRunning = false;
    bool m_saveAgain = false;

    int m_selectedIndex = kChatTab;
    bool m_forceMobileHome = false;
    bool m_forceMobileQuestionBank = false;
    bool m_disableLoadFailureUseLocal = true;
    bool m_enableErrorLogEntry = false;
    bool m_narrowDesktopContent = false;
    bool m_autoPublishPublicWriteup = false;
    QString m_competitionSpecialUrl{};
    bool m_globalDemoMode = false;
    QString m_desktopTestFrameMode = QStringLiteral("off");
    QString m_defaultLaunchPage = QStringLiteral("auto");
    QString m_themeMode = QStringLiteral("system");
    QString m_questionSearchSeed{};
    int m_questionSearchSerial = 0;
    int m_questionSearchSerialTaken = 0;
    QString m_pendingArticleId{};
    QString m_pendingProjectId{};
    int m_homeSearchSerial = 0;
    bool m_homePreloadConsumed = false;
    // The preload store's clear count when the snapshots were handed over;
    // a later clear means they belong to a sign-in that has gone.
    quint64 m_preloadClearCount = 0;
    bool m_questionBankPreloadConsumed = false;
};

} // namespace zl
