// Shows the whole shell with its chrome in a window of its own: the bottom
// bar, the menu handle, the error-log drop-down, the test frames and the
// narrow form's joystick, edge thumb and hiding bar. Point ZLDK_API_HOST,
// ZLDK_WEB_HOST and ZLDK_EXTRA_CA_FILE at a running stand-in platform and
// ZLDK_DATA_DIR at a scratch folder.
//
//   shell_preview [--sign-in TOKEN] [--width W] [--height H] [--dark] [--tab N]
//                 [--frame MODE] [--error-log] [--search TEXT] [--joystick-away]
//                 [--pull PX] [--scroll-down] [--panel] [--settings]
//                 [--screenshot FILE --after MS]

#include "dev_support.h"
#include "services/core/app_config_store.h"
#include "services/core/auth_store.h"
#include "services/core/error_log_service.h"
#include "services/shell/shell_input_model.h"
#include "shell/desktop_global_search_field.h"
#include "shell/error_log_dropdown.h"
#include "shell/main_shell.h"
#include "widgets/theme/scroll_controller.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCommandLineParser>
#include <QCoroTask>
#include <QLineEdit>
#include <QTimer>

using namespace zl;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("shell_preview"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const dev::PreviewOptions common(3500);
    const QCommandLineOption tab(QStringLiteral("tab"), QStringLiteral("Launch tab (home, question_bank, chat, profile)."),
                                 QStringLiteral("name"), QStringLiteral("home"));
    const QCommandLineOption frame(QStringLiteral("frame"), QStringLiteral("Desktop test frame mode."),
                                   QStringLiteral("mode"), QStringLiteral("off"));
    const QCommandLineOption errorLog(QStringLiteral("error-log"), QStringLiteral("Log three errors and open the drop-down."));
    const QCommandLineOption search(QStringLiteral("search"), QStringLiteral("Type TEXT into the bar's field."),
                                    QStringLiteral("text"));
    const QCommandLineOption away(QStringLiteral("joystick-away"), QStringLiteral("Put the joystick away (edge thumb)."));
    const QCommandLineOption pull(QStringLiteral("pull"), QStringLiteral("Hold the joystick pulled by PX."),
                                  QStringLiteral("px"));
    const QCommandLineOption scrollDown(QStringLiteral("scroll-down"), QStringLiteral("Scroll down (the narrow bar hides)."));
    const QCommandLineOption panel(QStringLiteral("panel"), QStringLiteral("Open the right panel."));
    const QCommandLineOption settings(QStringLiteral("settings"), QStringLiteral("Open the settings page."));
    parser.addOptions({common.signIn, common.width, common.height, common.dark, tab, frame, errorLog, search, away,
                       pull, scrollDown, panel, settings, common.screenshot, common.after});
    parser.process(app);
    common.prepare(parser);

    AppConfig config;
    config.defaultLaunchPage = parser.value(tab);
    config.desktopTestFrameMode = parser.value(frame);
    config.enableErrorLogEntry = parser.isSet(errorLog);
    config.themeMode = parser.isSet(common.dark) ? QStringLiteral("dark") : QStringLiteral("light");
    QCoro::waitFor(AppConfigStore().save(config));
    if (parser.isSet(errorLog)) {
        ErrorLogService::instance().clear();
        ErrorLogService::instance().add(QStringLiteral("HttpError(timeout): GET /api/pub/questions"),
                                        QStringLiteral("question_bank.load"));
        ErrorLogService::instance().add(QStringLiteral("JsonTypeError: key \"title\" is not a string"),
                                        QStringLiteral("home.blog"));
        ErrorLogService::instance().add(QStringLiteral("Bad state: 环境未就绪"), QStringLiteral("workspace.start"));
    }

    MainShell::Fields fields;
    fields.auth = QCoro::waitFor(AuthStore().load());
    MainShell shell(fields);
    common.show(shell, QStringLiteral("外壳"), parser);

    QTimer::singleShot(1500, &shell, [&] {
        if (parser.isSet(errorLog)) {
            shell.errorLogDropdown()->setEntries(ErrorLogService::instance().entries());
            shell.errorLogDropdown()->setExpanded(true);
        }
        if (parser.isSet(search) && shell.searchField()) {
            // Without a window manager the window never becomes active, and the hit list
            // opens only while the field holds focus.
            shell.activateWindow();
            shell.searchField()->lineEdit()->setFocus();
            shell.searchField()->lineEdit()->insert(parser.value(search));
        }
        if (parser.isSet(settings))
            shell.openSettings();
        if (parser.isSet(panel))
            shell.showRightPanel();
        ShellInputModel *input = shell.inputModel();
        if (parser.isSet(away))
            input->hidePanel();
        ScrollController *scroll = shell.controller()->selectedIndex() == 0 ? shell.homeScrollController()
                                                                             : shell.questionBankScrollController();
        if (parser.isSet(scrollDown) || parser.isSet(away))
            scroll->jumpTo(scroll->pixels() + 600);
        // Held as while a fling runs, whatever the page's length.
        if (parser.isSet(scrollDown))
            input->mobileUserScroll(1, shell.isDesktop());
        if (parser.isSet(pull)) {
            input->dragStart(0);
            input->dragUpdate(parser.value(pull).toDouble());
        }
    });
    // Keep the handle shown for the picture.
    auto *keep = new QTimer(&shell);
    QObject::connect(keep, &QTimer::timeout, &shell, [&] { shell.inputModel()->pointerActivity(shell.isDesktop()); });
    keep->start(1000);
    common.scheduleScreenshot(shell, parser);
    return app.exec();
}
