#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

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

    // One drop-down's choices: shown text and stored value.
    struct Choice {
        QString label;
        QString value;
    };
    static const QList<Choice> &themeChoices();
    static const QList<Choice> &testFrameChoices();
    static const QList<Choice> &launchPageChoices();
    // The index of `value` among `choices`, -1 (no selection) when not offered.
    static int choiceIndex(const QList<Choice> &choices, const QString &value);
    // The content's maximum width for the width available to the page.
    static int contentMaxWidth(int availableWidth);

    SettingsPage(Values values, Callbacks callbacks, QWidget *parent = nullptr);

    // The displayed values, as the page's own controls changed them.
    const Values &values() const { return m_values; }
    const Callbacks &callbacks() const { return m_callbacks; }
    bool resettingFirstLaunch() const { return m_resettingFirstLaunch; }

    // The reset button's action; a second press while it runs does nothing.
    void handleResetFirstLaunchState();

signals:
    // The user asked to leave the page.
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QCoro::Task<> runReset(QPointer<SettingsPage> self, std::function<QCoro::Task<bool>()> reset);
    void addSwitchRow(const QString &key, const QString &title, const QString &subtitle, bool *value,
                      std::function<void(bool)> callback);
    void addChoiceRow(const QString &key, const QString &title, const QString &subtitle,
                      const QList<Choice> &choices, QString *value, std::function<void(const QString &)> callback);
    QWidget *addRow(const QString &title, const QString &subtitle, QWidget *control);
    void showResetState();
    void placeResetRing();

    Values m_values;
    Callbacks m_callbacks;
    bool m_resettingFirstLaunch = false;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_card = nullptr;
    QPushButton *m_resetButton = nullptr;
    QWidget *m_resetRing = nullptr;
    QLineEdit *m_urlField = nullptr;
    QToolButton *m_back = nullptr;
};

} // namespace zl
