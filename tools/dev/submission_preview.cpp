// Shows the submission views for looking at them while developing: the
// sheet's form with its preview, the "提交 WP / Flag" dialog, the history
// (after a correct and a wrong submission), the home page's blog list and a
// workspace review panel. Point ZLDK_API_HOST and ZLDK_EXTRA_CA_FILE at a
// running stand-in platform and ZLDK_DATA_DIR at a scratch folder.
//
//   submission_preview --sign-in TOKEN --view form|dialog|history|home|review

#include "dev_support.h"
#include "pages/community/home/home_page.h"
#include "pages/question_bank/question_bank_page.h"
#include "pages/question_bank/question_sheet.h"
#include "pages/question_bank/question_submission_fields.h"
#include "pages/question_bank/question_submission_form.h"
#include "pages/question_bank/question_submission_hooks.h"
#include "pages/question_bank/question_submit_dialog.h"
#include "pages/workspace/workspace_review_panel.h"
#include "platform/detached_task.h"
#include "services/question_bank/question_bank_controller.h"
#include "services/question_bank/question_sheet_controller.h"
#include "services/question_bank/question_submission_flows.h"
#include "services/workspace/workspace_review.h"
#include "widgets/theme/style_helper.h"

#include <QApplication>
#include <QCoroTimer>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

using namespace zl;

namespace {

// Shows one of five submission views and brings it to the wanted state by itself. The home and
// review views are built, shown and run in branches of their own. The other three share the
// question bank page, where a 200 ms timer and `step` take them through loading the bank, opening
// the sheet of web-01, waiting for its look-up and then filling, submitting or opening something.
// The bank, the sheet and the session are waited for by asking their controllers, while the last
// moves of form and history run on fixed delays.
const QString kWp = QStringLiteral("## 思路\n\n1. 用户名填 `admin' -- `，密码任意。\n2. 登录后台，首页显示 flag。\n\n"
                                   "- Flag: `flag{web-01-demo}`\n\n<img src=file:///etc/passwd>");

// Takes the question by value, so the coroutine's frame owns a copy that lasts across the waits.
// The submissions run one after the other: the second starts 1500 ms after the first has ended.
QCoro::Task<> submitTwice(ZeltoQuestion question)
{
    for (const char *flag : {"flag{web-01-demo}", "flag{wrong}"}) {
        auto pending = QuestionSubmissionFlows::submitDraft(question, {QString::fromLatin1(flag), kWp});
        co_await std::move(pending);
        co_await QCoro::sleepFor(std::chrono::milliseconds(1500));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("submission_preview"));
    QCommandLineParser parser;
    parser.addHelpOption();
    const dev::PreviewOptions common(6000);
    const QCommandLineOption view(QStringLiteral("view"), QStringLiteral("form, dialog, history, home or review."),
                                  QStringLiteral("name"), QStringLiteral("form"));
    parser.addOptions({common.signIn, view, common.width, common.height, common.dark, common.screenshot, common.after});
    parser.process(app);
    common.prepare(parser);
    const QString mode = parser.value(view);

    if (mode == QLatin1String("home")) {
        MyHomePage home(MyHomePage::Fields{});
        common.show(home, QStringLiteral("首页"), parser);
        common.scheduleScreenshot(home, parser);
        return app.exec();
    }
    if (mode == QLatin1String("review")) {
        ZeltoQuestion q;
        q.id = QStringLiteral("web-01");
        q.title = QStringLiteral("登录绕过：万能密码");
        q.track = QStringLiteral("Web");
        q.difficulty = QStringLiteral("easy");
        q.tags = {QStringLiteral("SQL注入")};
        const WorkspaceReview review(q);
        // Needs no platform: the question is filled in by hand and the result is there when the
        // call returns. The sample commands repeat the nmap line and include an error text, and
        // the notes mix a heading, a doubt, a bare command and a real finding, to give the panel
        // varied input.
        WorkspaceReviewResult result = review._evaluateWorkspaceLocal(
            {QStringLiteral("nmap -sV 10.0.0.5"), QStringLiteral("pwd"), QStringLiteral("curl error"),
             QStringLiteral("nmap -sV 10.0.0.5")},
            review._buildReferenceBasis(), false,
            {QStringLiteral("## 结论"), QStringLiteral("这里不确定??"), QStringLiteral("ls"),
             QStringLiteral("登录框存在 sql 注入，web 后台可绕过")});
        result.summary = WorkspaceReview::kLocalSummary;
        QScrollArea area;
        area.setWidgetResizable(true);
        // The scroll area takes ownership of the panel, and being resizable it fits the panel to
        // the window's width.
        area.setWidget(new WorkspaceReviewPanel(StyleHelper::scheme(), result));
        common.show(area, QStringLiteral("评定"), parser);
        common.scheduleScreenshot(area, parser);
        return app.exec();
    }

    QuestionSubmissionHooks::install();
    QuestionBankPageOptions options;
    options.autoPublishPublicWriteup = true;
    QuestionBankPage page(options);
    common.show(page, QStringLiteral("题目"), parser);
    common.scheduleScreenshot(page, parser);

    // Turns null when the sheet is destroyed, for instance if it is closed by hand, so later steps
    // test it before use.
    QPointer<QuestionSheet> sheet;
    // Runs 0, 1, 2, 3, 4 for form, 0, 1, 2, 3 for dialog and 0, 1, 2, 4 for history. No branch
    // matches the last value of a run, so later ticks do nothing.
    int step = 0;
    auto *steps = new QTimer(&page);
    QObject::connect(steps, &QTimer::timeout, &page, [&] {
        QuestionBankController *bank = page.controller();
        if (step == 0 && bank->loaded()) {
            for (const ZeltoQuestion &q : bank->questions())
                if (q.id == QLatin1String("web-01"))
                    sheet = QuestionSheet::open(&page, q, bank);
            step = 1;
            // Started as soon as the sheet exists, without waiting for its look-up, to give the
            // submissions time before the history opens.
            if (mode == QLatin1String("history"))
                runDetached(submitTwice(sheet->controller()->question()), QStringLiteral("preview submit"));
        } else if (step == 1 && sheet && !sheet->controller()->syncing()) {
            step = 2;
            if (mode == QLatin1String("form"))
                runDetached(sheet->controller()->openEnvironment(), QStringLiteral("preview open"));
        } else if (step == 2 && sheet) {
            // Opening the environment was only started in the step before, so this is asked again
            // on each tick until the session is live; until then the form stays unfilled.
            if (mode == QLatin1String("form") && sheet->controller()->sessionLive()) {
                auto *form = sheet->findChild<QuestionSubmissionForm *>();
                form->fields()->flagField()->setText(QStringLiteral("flag{web-01-demo}"));
                // Set as plain text, so the Markdown and the raw img tag reach the preview exactly
                // as typed.
                form->fields()->wpField()->setPlainText(kWp);
                sheet->controller()->setShowPreview(true);
                step = 3;
            } else if (mode == QLatin1String("dialog")) {
                auto *dialog = QuestionSubmissionHooks::openSubmitDialog(&page, sheet->controller()->question());
                dialog->fields()->flagField()->setText(QStringLiteral("flag{web-01-demo}"));
                dialog->fields()->wpField()->setPlainText(kWp);
                dialog->fields()->previewToggle()->click();
                step = 3;
            } else if (mode == QLatin1String("history")) {
                step = 4;
                // Counted from step 2, at the earliest 400 ms after the submissions began, so the
                // history opens after about 4900 ms. Less the 1500 ms pause between them, the two
                // submissions have some 3400 ms together to be in the list.
                QTimer::singleShot(4500, &page, [&] {
                    if (sheet)
                        QuestionSubmissionHooks::openHistory(sheet);
                });
            }
        } else if (step == 3 && mode == QLatin1String("form")) {
            step = 4;
            // Leaves the filled form and its preview up for 800 ms before the submit. The sheet
            // may be closed meanwhile, hence the fresh test inside.
            QTimer::singleShot(800, &page, [&] {
                if (!sheet)
                    return;
                sheet->findChild<QuestionSubmissionForm *>()->submitButton()->click();
                // Scrolls to the end 300 ms after the click, reading the maximum only then, so
                // that content added by the submit counts. The scroll area is the timer's context,
                // which drops the call if the sheet goes first.
                if (auto *scroll = sheet->findChild<QScrollArea *>(QStringLiteral("qsScroll")))
                    QTimer::singleShot(300, scroll, [scroll] {
                        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                    });
            });
        }
    });
    steps->start(200);
    return app.exec();
}
