// Shows the solving workspace of one question in a window of its own, for
// looking at it while developing. Point ZLDK_API_HOST and ZLDK_EXTRA_CA_FILE
// at a running stand-in platform and ZLDK_DATA_DIR at a scratch folder.
//
//   workspace_preview [--sign-in TOKEN] [--question ID] [--width W] [--height H]
//                     [--dark] [--ai-assist] [--type TEXT]... [--type-gap MS]
//                     [--screenshot FILE --after MS]
//
// Each --type text is typed into the terminal once the shell is ready, one
// after the other; "\r", "\n", "\t" and "\e" in it stand for carriage return,
// line feed, tab and escape.

#include "main/app_theme.h"
#include "pages/question_bank/question_solving_workspace_page.h"
#include "services/auth_store.h"
#include "services/pub_api_executor.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoroTask>
#include <QPixmap>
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
        PubApiExecutor::runWithOptionalLocalFallback(std::move(readQuestions), true);
    for (const ZeltoQuestion &q : (co_await std::move(questions)).items) {
        if (q.id == questionId)
            out.question = q;
    }
    PubApiTask<ZeltoQuestionRuntimeAvailability> readAvailability = [](ZeltoPubApi &api) {
        return api.getQuestionRuntimeAvailability(false);
    };
    QCoro::Task<ZeltoQuestionRuntimeAvailability> availability =
        PubApiExecutor::runWithOptionalLocalFallback(std::move(readAvailability), false);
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
    const QCommandLineOption signIn(QStringLiteral("sign-in"), QStringLiteral("Store this token as the sign-in first."),
                                    QStringLiteral("token"));
    const QCommandLineOption questionId(QStringLiteral("question"), QStringLiteral("Question id."),
                                        QStringLiteral("id"), QStringLiteral("web-01"));
    const QCommandLineOption width(QStringLiteral("width"), QStringLiteral("Window width."), QStringLiteral("px"),
                                   QStringLiteral("1440"));
    const QCommandLineOption height(QStringLiteral("height"), QStringLiteral("Window height."), QStringLiteral("px"),
                                    QStringLiteral("900"));
    const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Dark theme."));
    const QCommandLineOption aiAssist(QStringLiteral("ai-assist"), QStringLiteral("Turn on the AI assist chip."));
    const QCommandLineOption type(QStringLiteral("type"), QStringLiteral("Text to type into the terminal."),
                                  QStringLiteral("text"));
    const QCommandLineOption typeGap(QStringLiteral("type-gap"), QStringLiteral("Pause between typed texts."),
                                     QStringLiteral("ms"), QStringLiteral("1500"));
    const QCommandLineOption tab(QStringLiteral("tab"), QStringLiteral("Mobile tab to show (0, 1, 2)."),
                                 QStringLiteral("index"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save the window to FILE."),
                                        QStringLiteral("file"));
    const QCommandLineOption after(QStringLiteral("after"), QStringLiteral("Delay before the screenshot."),
                                   QStringLiteral("ms"), QStringLiteral("6000"));
    parser.addOptions({signIn, questionId, width, height, dark, aiAssist, type, typeGap, tab, screenshot, after});
    parser.process(app);

    const AppTheme theme = AppTheme::build(parser.isSet(dark) ? Brightness::Dark : Brightness::Light);
    AppTheme::setCurrent(theme);
    QApplication::setPalette(theme.palette);
    QApplication::setFont(AppTheme::font(1.0));

    if (parser.isSet(signIn))
        QCoro::waitFor(AuthStore().save(AuthState{parser.value(signIn), QStringLiteral("preview")}));

    Loaded loaded;
    try {
        loaded = QCoro::waitFor(load(parser.value(questionId)));
    } catch (...) {
        std::fprintf(stderr, "could not read the question from the platform; showing it bare\n");
        loaded.question.id = loaded.runtime.questionId = parser.value(questionId);
    }

    QuestionSolvingWorkspacePage page(loaded.question, loaded.runtime);
    page.setWindowTitle(QStringLiteral("解题工作区"));
    page.resize(parser.value(width).toInt(), parser.value(height).toInt());
    page.move(0, 0);
    page.show();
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
