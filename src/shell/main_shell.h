#pragma once

#include "services/shell/main_shell_controller.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QButtonGroup;
class QStackedLayout;
class QVariantAnimation;

namespace zl {

class BottomNavItem;
class ChatPage;
class DesktopGlobalSearchField;
class DesktopTestFrame;
class EdgeThumb;
class FrostedBar;
class JoystickKnob;
class ErrorLogDropdown;
class MenuHandle;
class ShellInputModel;
class SnackBar;
class RightPanelDetailSheet;
class MyHomePage;
class ProfilePage;
class QuestionBankPage;
class RoutePage;
class ScrollController;
class SettingsPage;

// The view that holds the four tabs: home, question bank, AI chat and
// profile. The chat page lives as long as the shell and is only hidden while
// another tab shows; the other pages are built anew each time their tab is
// selected and dropped when it is left. Settings open as a full page over
// the tabs.
class MainShell : public QWidget {
    Q_OBJECT
public:
    using Fields = MainShellController::Fields;

    // Length of the cross-fade between tabs.
    static constexpr int kTransitionMs = 260;

    // Whole: everything is built and started by the constructor. InSteps:
    // the chat page, its state's start and the controller's start are left
    // for buildNextStep(), so that a caller can give each its own turn of the
    // event loop before the shell is shown.
    enum class Build { Whole, InSteps };

    explicit MainShell(Fields fields, MainShellController::SearchServiceFactory searchServiceFactory = {},
                       QWidget *parent = nullptr, Build build = Build::Whole);
    ~MainShell() override;

    // Runs the next step an InSteps build left; false once none is left.
    bool buildNextStep();
    // Runs every step still left.
    void finishBuild();

    // The start-up root hands over what it has found so far.
    void setFields(Fields fields);

    MainShellController *controller() const { return m_controller; }
    ChatPage *chatPage() const { return m_chatPage; }
    // The page of the selected tab, none on the chat tab.
    QWidget *currentPage() const { return m_currentPage; }
    MyHomePage *homePage() const;
    QuestionBankPage *questionBankPage() const;
    ProfilePage *profilePage() const;
    // The settings page on top, none when closed.
    SettingsPage *settingsPage() const;
    ScrollController *homeScrollController() const { return m_homeScroll; }
    ScrollController *questionBankScrollController() const { return m_questionBankScroll; }
    // The tab whose page is shown.
    int shownTab() const { return m_shownKey == -1 ? MainShellController::kChatTab : m_shownKey; }

    // The bar's search field; none on a narrow window.
    DesktopGlobalSearchField *searchField() const;
    // The right panel while it is open.
    RightPanelDetailSheet *rightPanel() const;
    void showRightPanel();
    ShellInputModel *inputModel() const { return m_input; }
    MenuHandle *menuHandle() const { return m_menuHandle; }
    ErrorLogDropdown *errorLogDropdown() const { return m_errorLog; }
    FrostedBar *bottomBar() const { return m_navBar; }
    BottomNavItem *navItem(int index) const;
    JoystickKnob *joystickKnob() const { return m_knob; }
    EdgeThumb *edgeThumb() const { return m_thumb; }
    DesktopTestFrame *testFrame() const { return m_body; }
    // Desktop form: the real window at least 900 wide.
    bool isDesktop() const;
    // Whether the bottom bar shows: always on the desktop, on a narrow
    // window until the user scrolls down.
    bool bottomBarShown() const;
    // Whether the view with the keyboard focus is an editable text field,
    // also inside a scaled test frame.
    static bool isTextInputFocused();

    // Pushes the settings page with the current values.
    void openSettings();
    void closeSettings(SettingsPage *page);

    // A page pushed over the tabs (the solving workspace); the shell owns it
    // until it is popped. Popping shows the page below it again.
    void pushRoute(QWidget *page);
    void popRoute(QWidget *page);
    // Pushes `page` and gives its result once it has finished (none when it
    // went another way); it is popped by then.
    QCoro::Task<QVariant> pushRouteForResult(RoutePage *page);
    // The shell that shows `widget`, none when it is outside any shell.
    static MainShell *enclosing(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    QWidget *buildPageAtIndex(int index);
    MyHomePage *buildHomePage();
    QuestionBankPage *buildQuestionBankPage();
    ProfilePage *buildProfilePage();
    void updateCurrentPage();
    void showTopRoute();
    void showLayer(QWidget *layer, bool entering, bool deleteWhenHidden);
    void layoutPageArea();
    void layoutNavBar();
    void layoutChrome();
    void layoutNarrowChrome();
    void layoutAll();
    void restyle();
    ScrollController *currentScroll() const;
    void onScrollChanged(ScrollController *scroll);
    // Pointer, wheel and Tab handling of the tab body; false when the event goes on.
    bool handleBodyInput(QWidget *target, QEvent *event);
    bool insideBody(const QWidget *widget) const;
    int windowWidth() const;

    MainShellController *m_controller;
    ScrollController *m_homeScroll;
    ScrollController *m_questionBankScroll;

    QStackedLayout *m_routes = nullptr;
    // The tab body: the test frame around the content, which holds the page
    // area and the chrome over it.
    DesktopTestFrame *m_body = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_pageArea = nullptr;
    QWidget *m_otherLayer = nullptr;
    FrostedBar *m_navBar = nullptr;
    QButtonGroup *m_navButtons = nullptr;
    JoystickKnob *m_knob = nullptr;
    EdgeThumb *m_thumb = nullptr;
    // Last positions seen, to tell the direction of a scroll.
    double m_lastHomePixels = 0;
    double m_lastBankPixels = 0;
    bool m_lastBarShown = true;
    QWidget *m_navItems = nullptr;
    DesktopGlobalSearchField *m_searchField = nullptr;
    QPointer<RightPanelDetailSheet> m_rightPanel;
    ShellInputModel *m_input = nullptr;
    MenuHandle *m_menuHandle = nullptr;
    ErrorLogDropdown *m_errorLog = nullptr;
    SnackBar *m_notice = nullptr;
    ChatPage *m_chatPage = nullptr;
    // How many of the build's steps have run.
    int m_buildStepsDone = 0;

    // The selected non-chat page inside its wrapper; -1 stands for the chat tab.
    int m_shownKey = -2;
    QPointer<QWidget> m_currentWrapper;
    QPointer<QWidget> m_currentPage;
    QList<QPointer<SettingsPage>> m_settingsPages;
};

} // namespace zl
