// Shows the solving workspace of one question in a window of its own, for
// looking at it while developing. Point ZLDK_API_HOST and ZLDK_EXTRA_CA_FILE
// at a running stand-in platform and ZLDK_DATA_DIR at a scratch folder.
//
//   workspace_preview [--sign-in TOKEN] [--question ID] [--width W] [--height H]
//                     [--dark] [--ai-assist] [--type TEXT]... [--type-gap MS]
//                     [--browser] [--screenshot FILE --after MS]
//
// --browser turns on browser mode once the session has opened, so the web
// view shows the session's target page.
//
// Each --type text is typed into the terminal once the shell is ready, one
// after the other; "\r", "\n", "\t" and "\e" in it stand for carriage return,
// line feed, tab and escape.

#include "dev_support.h"
#include "pages/workspace/question_solving_workspace_page.h"
#include "services/core/pub_api_executor.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoroTask>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace zl;

namespace {

QString unescape(QString text)
{
    text.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
    text.replace(QStringLiteral("\\e"), QStringLiteral("\x1b"));
    return text;
}

struct Loaded {
    ZeltoQuestion question;
    ZeltoQuestionRuntimeItem runtime;
};

QCoro::Task<Loaded> load(QString questionId)
{
    Loaded out;
    out.question.id = questionId;
    out.runtime.questionId = questionId;
    PubApiTask<ZeltoPubList<ZeltoQuestion>> readQuestions = [](ZeltoPubApi &api) { return api.listQuestions(200); };
    QCoro::Task<ZeltoPubList<ZeltoQuestion>> questions =
        PubApiExecutor::runWithOptionalLocalFallback(readQuestions, true);
    for (const ZeltoQuestion &q : (co_await std::move(questions)).items) {
        if (q.id == questionId)
            out.question = q;
    }
    PubApiTask<ZeltoQuestionRuntimeAvailability> readAvailability = [](ZeltoPubApi &api) {
        return api.getQuestionRuntimeAvailability(false);
    };
    QCoro::Task<ZeltoQuestionRuntimeAvailability> availability =
        PubApiExecutor::runWithOptionalLocalFallback(readAvailability, false);
    for (const ZeltoQuestionRuntimeItem &item : (co_await std::move(availability)).items) {
        if (item.questionId == questionId) {
            out.runtime = item;
            break;
        }
    }
    co_return out;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("workspace_preview"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const dev::PreviewOptions common(6000);
    const QCommandLineOption questionId(QStringLiteral("question"), QStringLiteral("Question id."),
                                        QStringLiteral("id"), QStringLiteral("web-01"));
    const QCommandLineOption aiAssist(QStringLiteral("ai-assist"), QStringLiteral("Turn on the AI assist chip."));
    const QCommandLineOption type(QStringLiteral("type"), QStringLiteral("Text to type into the terminal."),
                                  QStringLiteral("text"));
    const QCommandLineOption typeGap(QStringLiteral("type-gap"), QStringLiteral("Pause between typed texts."),
                                     QStringLiteral("ms"), QStringLiteral("1500"));
    const QCommandLineOption tab(QStringLiteral("tab"), QStringLiteral("Mobile tab to show (0, 1, 2)."),
                                 QStringLiteral("index"));
    const QCommandLineOption browser(QStringLiteral("browser"), QStringLiteral("Enter browser mode once the session opened."));
    parser.addOptions({common.signIn, questionId, common.width, common.height, common.dark, aiAssist, type, typeGap, tab,
                       browser, common.screenshot, common.after});
    parser.process(app);

    common.prepare(parser);

    Loaded loaded;
    try {
        loaded = QCoro::waitFor(load(parser.value(questionId)));
    } catch (...) {
        std::fprintf(stderr, "could not read the question from the platform; showing it bare\n");
        loaded.question.id = loaded.runtime.questionId = parser.value(questionId);
    }

    QuestionSolvingWorkspacePage page(loaded.question, loaded.runtime);
    common.show(page, QStringLiteral("解题工作区"), parser);
    QObject::connect(&page, &QuestionSolvingWorkspacePage::backRequested, &app, &QApplication::quit);
    if (parser.isSet(aiAssist))
        page.state()->setAiAssistEnabled(true);
    if (parser.isSet(tab)) {
        if (QTabWidget *tabs = page.mobileTabs())
            tabs->setCurrentIndex(parser.value(tab).toInt());
    }

    // Types the texts one after the other once the shell is ready.
    auto pending = std::make_shared<QStringList>();
    for (const QString &text : parser.values(type))
        pending->push_back(unescape(text));
    const int gap = parser.value(typeGap).toInt();
    auto *typer = new QTimer(&page);
    typer->setInterval(gap);
    QObject::connect(typer, &QTimer::timeout, &page, [&page, pending, typer] {
        if (!page.state()->_ptyConnected())
            return;
        if (pending->isEmpty()) {
            typer->stop();
            return;
        }
        page.state()->_onShellTerminalOutput(pending->takeFirst());
    });
    typer->start();

    if (parser.isSet(browser)) {
        auto *enter = new QTimer(&page);
        enter->setInterval(200);
        QObject::connect(enter, &QTimer::timeout, &page, [&page, enter] {
            if (page.state()->_sessionOpening)
                return;
            enter->stop();
            page.state()->_handleBrowserModeSelected(true);
        });
        enter->start();
    }

    common.scheduleScreenshot(page, parser);
    return app.exec();
}
