// Shows the question bank page with one question's sheet open over it, for
// looking at the sheet while developing. Point ZLDK_API_HOST and
// ZLDK_EXTRA_CA_FILE at a running stand-in platform and ZLDK_DATA_DIR at a
// scratch folder.
//
//   question_sheet_preview [--sign-in TOKEN] [--question ID] [--open-env]
//                          [--width W] [--height H] [--dark]

#include "dev_support.h"
#include "pages/question_bank/question_bank_page.h"
#include "pages/question_bank/question_sheet.h"
#include "platform/detached_task.h"
#include "services/question_bank/question_bank_controller.h"
#include "services/question_bank/question_sheet_controller.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPointer>
#include <QTimer>

#include <cstdio>

using namespace zl;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("question_sheet_preview"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const dev::PreviewOptions common;
    const QCommandLineOption questionId(QStringLiteral("question"), QStringLiteral("Question whose sheet opens."),
                                        QStringLiteral("id"), QStringLiteral("web-01"));
    const QCommandLineOption openEnv(QStringLiteral("open-env"),
                                     QStringLiteral("Press \"开启环境\" once the look-up has ended."));
    parser.addOptions({common.signIn, questionId, openEnv, common.width, common.height, common.dark});
    parser.process(app);

    common.prepare(parser);

    QuestionBankPage page(QuestionBankPageOptions{});
    common.show(page, QStringLiteral("题目"), parser);

    const QString wanted = parser.value(questionId);
    const bool pressOpen = parser.isSet(openEnv);
    QPointer<QuestionSheet> sheet;
    bool opened = false;
    bool pressed = false;
    // Polls the page and then the sheet until each step can be taken.
    auto *steps = new QTimer(&page);
    QObject::connect(steps, &QTimer::timeout, &page, [&] {
        QuestionBankController *bank = page.controller();
        if (!opened && bank->loaded()) {
            for (const ZeltoQuestion &q : bank->questions()) {
                if (q.id == wanted) {
                    sheet = QuestionSheet::open(&page, q, bank);
                    opened = true;
                }
            }
            if (!opened) {
                std::fprintf(stderr, "no question %s\n", qPrintable(wanted));
                QApplication::exit(1);
            }
        }
        if (sheet && pressOpen && !pressed && !sheet->controller()->syncing()) {
            pressed = true;
            runDetached(sheet->controller()->openEnvironment(), QStringLiteral("preview open"));
        }
    });
    steps->start(200);
    return app.exec();
}
