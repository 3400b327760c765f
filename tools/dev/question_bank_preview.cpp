// Shows the question bank page in a window of its own, for looking at it
// while developing. Point ZLDK_API_HOST and ZLDK_EXTRA_CA_FILE at a running
// stand-in platform and ZLDK_DATA_DIR at a scratch folder.
//
//   question_bank_preview [--sign-in TOKEN] [--width W] [--height H]
//                         [--force-mobile] [--fallback] [--tab ID] [--seed ID]
//                         [--hide-bottom-bar] [--dark] [--preload]
//                         [--screenshot FILE --after MS]

#include "main/app_theme.h"
#include "pages/question_bank/question_bank_page.h"
#include "platform/detached_task.h"
#include "services/auth_store.h"
#include "services/bootstrap_preload_store.h"
#include "services/question_bank_controller.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoroTask>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace zl;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("question_bank_preview"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption signIn(QStringLiteral("sign-in"), QStringLiteral("Store this token as the sign-in first."),
                                    QStringLiteral("token"));
    const QCommandLineOption width(QStringLiteral("width"), QStringLiteral("Window width."), QStringLiteral("px"),
                                   QStringLiteral("1440"));
    const QCommandLineOption height(QStringLiteral("height"), QStringLiteral("Window height."), QStringLiteral("px"),
                                    QStringLiteral("900"));
    const QCommandLineOption forceMobile(QStringLiteral("force-mobile"), QStringLiteral("Force the mobile layout."));
    const QCommandLineOption fallback(QStringLiteral("fallback"), QStringLiteral("Allow the packed-data fall-back."));
    const QCommandLineOption tab(QStringLiteral("tab"), QStringLiteral("Tab to select once loaded."),
                                 QStringLiteral("id"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Search seed (a question id)."),
                                  QStringLiteral("id"));
    const QCommandLineOption hideBottomBar(QStringLiteral("hide-bottom-bar"),
                                           QStringLiteral("The shell's bottom bar is hidden."));
    const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Dark theme."));
    const QCommandLineOption preload(QStringLiteral("preload"), QStringLiteral("Run the launch preload first."));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save the window to FILE."),
                                        QStringLiteral("file"));
    const QCommandLineOption after(QStringLiteral("after"), QStringLiteral("Delay before the screenshot."),
                                   QStringLiteral("ms"), QStringLiteral("3000"));
    parser.addOptions({signIn, width, height, forceMobile, fallback, tab, seed, hideBottomBar, dark, preload,
                       screenshot, after});
    parser.process(app);

    const AppTheme theme = AppTheme::build(parser.isSet(dark) ? Brightness::Dark : Brightness::Light);
    AppTheme::setCurrent(theme);
    QApplication::setPalette(theme.palette);
    QApplication::setFont(AppTheme::font(1.0));

    if (parser.isSet(signIn))
        QCoro::waitFor(AuthStore().save(AuthState{parser.value(signIn), QStringLiteral("preview")}));

    QuestionBankPageOptions options;
    options.forceMobile = parser.isSet(forceMobile);
    options.allowLocalFallback = parser.isSet(fallback);
    options.bottomBarVisible = !parser.isSet(hideBottomBar);
    if (parser.isSet(seed)) {
        options.searchSeed = parser.value(seed);
        options.searchSeedVersion = 1;
    }
    if (parser.isSet(preload))
        options.preload = QCoro::waitFor(BootstrapPreloadStore::instance().preloadQuestionBank());

    QuestionBankPage page(options);
    page.setWindowTitle(QStringLiteral("题库"));
    page.resize(parser.value(width).toInt(), parser.value(height).toInt());
    page.move(0, 0);
    page.show();

    if (parser.isSet(tab)) {
        // Once, when the first load is in; the user's own choices win afterwards.
        const QString wanted = parser.value(tab);
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(page.controller(), &QuestionBankController::changed, &page,
                                       [&page, wanted, connection] {
                                           if (!page.controller()->loaded())
                                               return;
                                           QObject::disconnect(*connection);
                                           page.controller()->setTab(wanted);
                                       });
    }
    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        QTimer::singleShot(parser.value(after).toInt(), &page, [&page, file] {
            if (!page.grab().save(file))
                std::fprintf(stderr, "cannot save %s\n", qPrintable(file));
            QApplication::quit();
        });
    }
    return app.exec();
}
