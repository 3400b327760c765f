// Shows the question bank page in a window of its own, for looking at it
// while developing. Point ZLDK_API_HOST and ZLDK_EXTRA_CA_FILE at a running
// stand-in platform and ZLDK_DATA_DIR at a scratch folder.
//
//   question_bank_preview [--sign-in TOKEN] [--width W] [--height H]
//                         [--force-mobile] [--fallback] [--tab ID] [--seed ID]
//                         [--hide-bottom-bar] [--dark] [--preload]
//                         [--screenshot FILE --after MS]

#include "dev_support.h"
#include "pages/question_bank/question_bank_page.h"
#include "platform/detached_task.h"
#include "services/question_bank/question_bank_controller.h"
#include "services/startup/bootstrap_preload_store.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoroTask>

#include <memory>

using namespace zl;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("question_bank_preview"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const dev::PreviewOptions common(3000);
    const QCommandLineOption forceMobile(QStringLiteral("force-mobile"), QStringLiteral("Force the mobile layout."));
    const QCommandLineOption fallback(QStringLiteral("fallback"), QStringLiteral("Allow the packed-data fall-back."));
    const QCommandLineOption tab(QStringLiteral("tab"), QStringLiteral("Tab to select once loaded."),
                                 QStringLiteral("id"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Search seed (a question id)."),
                                  QStringLiteral("id"));
    const QCommandLineOption hideBottomBar(QStringLiteral("hide-bottom-bar"),
                                           QStringLiteral("The shell's bottom bar is hidden."));
    const QCommandLineOption preload(QStringLiteral("preload"), QStringLiteral("Run the launch preload first."));
    parser.addOptions({common.signIn, common.width, common.height, forceMobile, fallback, tab, seed, hideBottomBar,
                       common.dark, preload, common.screenshot, common.after});
    parser.process(app);

    common.prepare(parser);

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
    common.show(page, QStringLiteral("题库"), parser);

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
    common.scheduleScreenshot(page, parser);
    return app.exec();
}
