#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

namespace zl {

// The page on which the user changes the settings. It shows the values it
// was opened with and reports changes through its callbacks; the shell
// stores, applies and saves them. Esc or "返回" closes it.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    struct Values {
        bool forceMobileHome = false;
        bool forceMobileQuestionBank = false;
        bool disableLoadFailureUseLocal = true;
        bool enableErrorLogEntry = false;
        bool narrowDesktopContent = false;
        QString themeMode = QStringLiteral("system");
        QString desktopTestFrameMode = QStringLiteral("off");
        QString defaultLaunchPage = QStringLiteral("auto");
        bool autoPublishPublicWriteup = false;
        QString competitionSpecialUrl{};
        bool globalDemoMode = false;
    };

    struct Callbacks {
        std::function<void(bool)> onForceMobileHomeChanged{};
        std::function<void(bool)> onForceMobileQuestionBankChanged{};
        std::function<void(bool)> onDisableLoadFailureUseLocalChanged{};
        std::function<void(bool)> onEnableErrorLogEntryChanged{};
        std::function<void(bool)> onNarrowDesktopContentChanged{};
        std::function<void(const QString &)> onThemeModeChanged{};
        std::function<void(const QString &)> onDesktopTestFrameModeChanged{};
        std::function<void(const QString &)> onDefaultLaunchPageChanged{};
        std::function<void(bool)> onAutoPublishPublicWriteupChanged{};
        std::function<void(const QString &)> onCompetitionSpecialUrlChanged{};
        std::function<void(bool)> onGlobalDemoModeChanged{};
        // True on success.
        std::function<QCoro::Task<bool>()> onResetFirstLaunchState{};
    };

    SettingsPage(Values values, Callbacks callbacks, QWidget *parent = nullptr);

    const Values &values() const { return m_values; }
    const Callbacks &callbacks() const { return m_callbacks; }

signals:
    // The user asked to leave the page.
    void closeRequested();

private:
    Values m_values;
    Callbacks m_callbacks;
};

} // namespace zl
