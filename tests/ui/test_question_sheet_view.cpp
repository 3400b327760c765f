/*
 * Opens a real QuestionSheet over a shown host widget and checks what a user would see and be able
 * to press: labels, button states, the countdown, the ways to close and the hooks. Before each
 * test, init() builds a new clock, session cache and host; openSheet() then adds a bank and a
 * controller that work on those same objects. A test can therefore seed the cache or move the
 * clock from outside and watch the sheet react. Sessions are cached and hooks installed before
 * openSheet(), because the assertions right after it already expect their effect. The last test
 * needs no sheet and checks the geometry of a FlowLayout by itself.
 */
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "pages/question_bank/question_sheet.h"
#include "platform/clock.h"
#include "services/core/sign_in_scope.h"
#include "services/question_bank/question_bank_controller.h"
#include "services/question_bank/question_runtime_session_cache.h"
#include "services/question_bank/question_sheet_controller.h"
#include "widgets/common/flow_layout.h"
#include "widgets/theme/app_theme.h"
#include "widgets/theme/style_helper.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

// Only the id varies, so a test can call this again with another id to get the expected
// description or title.
ZeltoQuestion question(const QString &id)
{
    ZeltoQuestion q;
    q.id = id;
    q.title = QStringLiteral("SQL 注入入门");
    q.track = QStringLiteral("Web");
    q.difficulty = QStringLiteral("easy");
    q.status = QStringLiteral("open");
    q.points = 100;
    q.flagFormat = QStringLiteral("flag{...}");
    q.tags = {QStringLiteral("sqli")};
    // Platform text that must stay text.
    q.description = QStringLiteral("<b>bold?</b> <a href=\"https://x.example\">link</a>");
    q.steps = {QStringLiteral("look"), QStringLiteral("inject")};
    return q;
}

// The tests vary only id and status; health stays "healthy", so differences in the buttons and the
// status colour come from the status.
ZeltoQuestionRuntimeItem runtime(const QString &id, const QString &status)
{
    ZeltoQuestionRuntimeItem item;
    item.questionId = id;
    item.status = status;
    item.health = QStringLiteral("healthy");
    item.resourceName = QStringLiteral("靶机 A");
    return item;
}

// The name has to be the object name of an existing button below the sheet: findChild() gives null
// otherwise, and the callers use the result directly.
QPushButton *button(QWidget *sheet, const char *name)
{
    return sheet->findChild<QPushButton *>(QLatin1String(name));
}

QLabel *label(QWidget *sheet, const char *name)
{
    return sheet->findChild<QLabel *>(QLatin1String(name));
}

} // namespace

class TestQuestionSheetView : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScopedDataDir> m_dir;
    // The cache is constructed on a reference to this clock, so the clock has to outlive it. That
    // is why cleanup() drops the cache while the clock stays until the next init() replaces it.
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<QuestionRuntimeSessionCache> m_cache;
    std::unique_ptr<QWidget> m_host;
    std::unique_ptr<QuestionBankController> m_bank;

    // A sheet over the host, its bank knowing `item` for the question.
    QuestionSheet *openSheet(const ZeltoQuestion &q, std::optional<ZeltoQuestionRuntimeItem> item = std::nullopt)
    {
        auto snapshot = std::make_shared<QuestionBankPreloadSnapshot>();
        snapshot->questions = {q};
        // Without an item the index stays empty, which is how a test gets a question with no known
        // runtime.
        if (item)
            snapshot->runtimeByQuestionId = RuntimeAvailabilityIndex::build({*item});
        // A second call within one test replaces the bank that the earlier controller was given,
        // so dismiss the earlier sheet first, as buttonsFollowTheRuntimeItem() does.
        m_bank = std::make_unique<QuestionBankController>(false, snapshot);
        // Waits for the reload to finish, so that the sheet opens on a settled bank and the tests
        // can assert without polling.
        test::waitFor(m_bank->reload());
        auto *controller = new QuestionSheetController(q, m_bank.get(), *m_cache, *m_clock);
        return new QuestionSheet(m_host.get(), controller);
    }

private slots:
    void initTestCase()
    {
        FakePlatform::instance();
    }

    void init()
    {
        FakePlatform::instance().reset();
        // Signed out: the look-up fails before anything is sent and the sheet keeps what it shows.
        m_dir = std::make_unique<ScopedDataDir>();
        // Starts at the real time but moves on only through advanceMs(), so the remaining times
        // can be compared to the exact second.
        m_clock = std::make_unique<ManualClock>(QDateTime::currentDateTimeUtc());
        m_cache = std::make_unique<QuestionRuntimeSessionCache>(*m_clock);
        m_host = std::make_unique<QWidget>();
        m_host->resize(1200, 860);
        m_host->show();
        // isVisible() is true only when the ancestors are shown too, so the visibility checks on
        // the sheet's children depend on this host being up.
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    }

    void cleanup()
    {
        // Hooks are set statically rather than on one sheet, and the tests' lambdas capture local
        // variables by reference. Left in place, they would refer to dead locals in the next test.
        QuestionSheet::setHooks({});
        // The host goes first because it takes the sheet with it; the sheet's controller was
        // handed the bank and the cache, which therefore go afterwards.
        m_host.reset();
        m_bank.reset();
        m_cache.reset();
    }

    void liveSessionShowsCardAndCountdown()
    {
        ZeltoQuestionRuntimeSessionOpen s;
        s.sessionId = QStringLiteral("rs-1");
        s.publicHost = QStringLiteral("127.0.0.1");
        s.publicPorts = {30001, 30002};
        s.publicAccessHint = QStringLiteral("<i>hint</i>");
        // The entry is keyed by user and question id, so both must match what the sheet looks up.
        // Expiry at now + 600 s gives the 10:00 expected below.
        m_cache->cacheActiveEnv(SignInScope::instance().userKey(), m_clock->now().addSecs(600), QStringLiteral("zz-none"), s);
        QuestionSheet *sheet = openSheet(question(QStringLiteral("zz-none")));

        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->geometry(), m_host->rect());
        QVERIFY(sheet->panel()->geometry().bottom() == m_host->rect().bottom());
        QCOMPARE(label(sheet, "qsHeading")->text(), QStringLiteral("SQL 注入入门 (zz-none)"));
        // The status line follows the bank's runtime item, and none was given here, so it reports
        // no container even though the cached session makes the environment card appear.
        QCOMPARE(label(sheet, "qsStatus")->text(), QStringLiteral("环境状态：未发现运行容器"));
        QVERIFY(sheet->findChild<QWidget *>(QStringLiteral("qsEnvCard"))->isVisible());
        QCOMPARE(label(sheet, "qsEnvTitle")->text(), QStringLiteral("环境已开启（剩余 10:00）"));
        // The host is repeated for each port, so two ports give two entries.
        QCOMPARE(label(sheet, "qsEnvAccess")->text(), QStringLiteral("公网入口：127.0.0.1:30001 , 127.0.0.1:30002"));
        QCOMPARE(label(sheet, "qsEnvHint")->text(), QStringLiteral("连接提示：<i>hint</i>"));
        QCOMPARE(button(sheet, "qsOpen")->text(), QStringLiteral("开启环境（10:00）"));
        QVERIFY(!button(sheet, "qsOpen")->isEnabled());
        QVERIFY(button(sheet, "qsCloseEnv")->isVisible());
        QVERIFY(sheet->controller()->countdownRunning());

        // 600 s - 61 s leaves 539 s, shown as 08:59. Crossing a full minute also checks the zero
        // padding of the minutes.
        m_clock->advanceMs(61'000);
        // Ticking by hand refreshes the labels at once, so the test need not wait for a real
        // timer.
        sheet->controller()->tickCountdown();
        QCOMPARE(label(sheet, "qsEnvTitle")->text(), QStringLiteral("环境已开启（剩余 08:59）"));

        // Every label shows its text as it is: no markup, no links.
        for (const QLabel *l : sheet->findChildren<QLabel *>()) {
            // Limited to the sheet's own named labels; others that lack the prefix are not
            // checked.
            if (l->objectName().startsWith(QStringLiteral("qs")))
                QVERIFY2(l->textFormat() == Qt::PlainText, qPrintable(l->objectName()));
        }
        QCOMPARE(label(sheet, "qsDescription")->text(), question("x").description);
        QVERIFY(!label(sheet, "qsDescription")->openExternalLinks());

        // The session's last second: the card goes.
        m_clock->advanceMs(539'000);
        sheet->controller()->tickCountdown();
        QVERIFY(!sheet->findChild<QWidget *>(QStringLiteral("qsEnvCard"))->isVisible());
        QVERIFY(!button(sheet, "qsCloseEnv")->isVisible());
        QCOMPARE(button(sheet, "qsOpen")->text(), QStringLiteral("开启环境"));
    }

    void buttonsFollowTheRuntimeItem()
    {
        // No runtime known: the download placeholder instead of training.
        QuestionSheet *sheet = openSheet(question(QStringLiteral("zz-none")));
        QVERIFY(button(sheet, "qsDownload")->isVisible());
        QVERIFY(!button(sheet, "qsStart")->isVisible());
        QVERIFY(!sheet->findChild<QWidget *>(QStringLiteral("qsEnvCard"))->isVisible());
        // Emptied first so that text left by an earlier copy cannot satisfy the checks.
        QApplication::clipboard()->clear();
        button(sheet, "qsDownload")->click();
        // Seven lines means six newlines and none at the end, since split() keeps empty parts.
        QCOMPARE(QApplication::clipboard()->text().split('\n').size(), 7);
        QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("id: zz-none\ntitle: SQL 注入入门")));
        QVERIFY(sheet->isVisible());
        sheet->dismiss();

        // A stopped container: training is shown but disabled, the status muted.
        QuestionSheet *stopped = openSheet(question(QStringLiteral("zz-stopped")),
                                           runtime(QStringLiteral("zz-stopped"), QStringLiteral("stopped")));
        QVERIFY(!button(stopped, "qsDownload")->isVisible());
        QVERIFY(button(stopped, "qsStart")->isVisible());
        QVERIFY(!button(stopped, "qsStart")->isEnabled());
        QCOMPARE(label(stopped, "qsRuntimeResource")->text(), QStringLiteral("资源: 靶机 A"));
        QCOMPARE(label(stopped, "qsRuntimeIntro")->text(), QStringLiteral("zz-stopped 靶场环境"));
        QCOMPARE(label(stopped, "qsStatus")->palette().color(QPalette::WindowText),
                 AppTheme::current().scheme.onSurfaceVariant);
    }

    void startTrainingClosesAndHandsOver()
    {
        // The hook writes into these locals by reference, so they must live as long as it is
        // installed.
        QString handedQuestion;
        QString handedStatus;
        QPointer<QWidget> handedHost;
        QuestionSheetHooks hooks;
        hooks.startTraining = [&](QWidget *host, const ZeltoQuestion &q, const ZeltoQuestionRuntimeItem &item) {
            handedHost = host;
            handedQuestion = q.id;
            handedStatus = item.status;
        };
        QuestionSheet::setHooks(hooks);
        QPointer<QuestionSheet> sheet = openSheet(question(QStringLiteral("zz-run")),
                                                  runtime(QStringLiteral("zz-run"), QStringLiteral("running")));
        QCOMPARE(label(sheet, "qsStatus")->palette().color(QPalette::WindowText), StyleHelper::green());
        QVERIFY(button(sheet, "qsStart")->isEnabled());
        // Attached before the click, because the signal is expected to have fired by the time
        // click() returns.
        QSignalSpy dismissed(sheet.data(), &QuestionSheet::dismissed);
        button(sheet, "qsStart")->click();
        QCOMPARE(dismissed.size(), 1);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(handedQuestion, QStringLiteral("zz-run"));
        QCOMPARE(handedStatus, QStringLiteral("running"));
        // The hook receives the host and not the sheet, which is closing and about to be deleted.
        QCOMPARE(handedHost.data(), m_host.get());
        // The widgets go a little later.
        QVERIFY(sheet);
        // Deletion needs the event loop, so this polls, while the check just before it proves the
        // object was still there after the click.
        QTRY_VERIFY(!sheet);
    }

    // Qt Test runs the test once per row, with init() and cleanup() around each, so a row may
    // destroy the host without affecting the next.
    void waysToCloseTheSheet_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "button";
        QTest::newRow("escape") << "escape";
        QTest::newRow("press outside") << "outside";
        QTest::newRow("done button") << "done";
        QTest::newRow("host gone") << "host";
    }

    void waysToCloseTheSheet()
    {
        QFETCH(QString, how);
        ZeltoQuestionRuntimeSessionOpen s;
        s.sessionId = QStringLiteral("rs-1");
        m_cache->cacheActiveEnv(SignInScope::instance().userKey(), m_clock->now().addSecs(600), QStringLiteral("zz-none"), s);
        QPointer<QuestionSheet> sheet = openSheet(question(QStringLiteral("zz-none")));
        // A QPointer turns null when its object dies, so the controller can be watched after the
        // sheet has closed.
        QPointer<QuestionSheetController> controller = sheet->controller();
        QVERIFY(controller->countdownRunning());
        QSignalSpy dismissed(sheet.data(), &QuestionSheet::dismissed);
        if (how == "button") {
            button(sheet, "qsDismiss")->click();
        } else if (how == "escape") {
            QTest::keyClick(sheet.data(), Qt::Key_Escape);
        } else if (how == "outside") {
            // The point is in the top left corner, while the panel sits at the bottom; the
            // following check confirms that it really missed the panel.
            QTest::mouseClick(sheet.data(), Qt::LeftButton, {}, QPoint(5, 5));
            QVERIFY(!sheet->panel()->geometry().contains(QPoint(5, 5)));
        } else if (how == "done") {
            QCOMPARE(button(sheet, "qsDone")->text(), QStringLiteral("标记完成"));
            button(sheet, "qsDone")->click();
        } else {
            // Destroying the host deletes the sheet along with it, without a normal dismissal.
            m_host.reset();
        }
        // After the host is gone there is no sheet or controller left to question, so that row
        // checks only the deletion at the end.
        if (how != "host") {
            QCOMPARE(dismissed.size(), 1);
            QVERIFY(!controller->isShown());
            QVERIFY(!controller->countdownRunning());
            // The cached environment outlives the sheet.
            QVERIFY(m_cache->contains(SignInScope::instance().userKey(), QStringLiteral("zz-none")));
        }
        QTRY_VERIFY(!sheet);
    }

    void pressOnThePanelKeepsTheSheet()
    {
        QuestionSheet *sheet = openSheet(question(QStringLiteral("zz-none")));
        // The panel's geometry is in the coordinates of its parent, the sheet, which are also the
        // ones mouseClick() takes here.
        const QPoint inside = sheet->panel()->geometry().center();
        QTest::mouseClick(sheet, Qt::LeftButton, {}, inside);
        QVERIFY(sheet->isVisible());
        QVERIFY(!sheet->isDismissed());
    }

    void submissionHooksPlugIn()
    {
        QString dialogFor;
        QuestionSheetHooks hooks;
        hooks.openSubmitDialog = [&](QWidget *, const ZeltoQuestion &q) { dialogFor = q.id; };
        // Stands in for picking a history entry: it pushes a draft straight into the controller,
        // whose flag text is read back at the end.
        hooks.openHistory = [](QuestionSheet *sheet) {
            sheet->controller()->applyHistoryDraft(QStringLiteral("flag{h}"), QStringLiteral("wp"));
        };
        hooks.buildSubmissionForm = [](QuestionSheet *, QWidget *slot) {
            auto *form = new QLabel(QStringLiteral("form"), slot);
            form->setObjectName(QStringLiteral("form"));
            // Relies on the slot already having a layout when the hook is called.
            slot->layout()->addWidget(form);
        };
        // Must come before openSheet(), since the form is expected in its slot as soon as the
        // sheet is open.
        QuestionSheet::setHooks(hooks);
        ZeltoQuestionRuntimeSessionOpen s;
        s.sessionId = QStringLiteral("rs-1");
        m_cache->cacheActiveEnv(SignInScope::instance().userKey(), m_clock->now().addSecs(600), QStringLiteral("zz-none"), s);
        QuestionSheet *sheet = openSheet(question(QStringLiteral("zz-none")));
        QVERIFY(sheet->submissionFormSlot()->findChild<QLabel *>(QStringLiteral("form"))->isVisible());
        button(sheet, "qsSubmit")->click();
        QCOMPARE(dialogFor, QStringLiteral("zz-none"));
        button(sheet, "qsHistory")->click();
        QCOMPARE(sheet->controller()->flagText(), QStringLiteral("flag{h}"));
    }

    void actionRowWrapsAndAlignsToTheEnd()
    {
        QWidget row;
        auto *layout = new FlowLayout(&row, 8, 8);
        layout->setLineAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QList<QPushButton *> buttons;
        for (int i = 0; i < 4; ++i) {
            auto *b = new QPushButton(QStringLiteral("按钮 %1").arg(i), &row);
            b->setFixedSize(100, 30);
            layout->addWidget(b);
            buttons << b;
        }
        // A hidden button must take neither width nor spacing. The three left need 3 * 100 + 2 * 8
        // = 316 px, so they fit one 30 px line at a width of 500.
        buttons[1]->hide();
        row.resize(500, layout->heightForWidth(500));
        row.show();
        layout->activate();
        QCOMPARE(layout->heightForWidth(500), 30);
        // QRect::right() is x + width - 1, hence 499 for a row 500 wide. The button before it ends
        // one width and one gap earlier, at 391.
        QCOMPARE(buttons[3]->geometry().right(), 499);
        QCOMPARE(buttons[2]->geometry().right(), 499 - 108);
        // Two a line at 220 px: the last one alone, at the end.
        QCOMPARE(layout->heightForWidth(220), 30 + 8 + 30);
        // At 220 px two buttons take 208 px and a third would need 316, so it wraps.
        row.resize(220, layout->heightForWidth(220));
        layout->setGeometry(row.rect());
        // The lone last button starts at 220 - 100 = 120, below one line and one gap: 30 + 8 = 38.
        QCOMPARE(buttons[3]->geometry().topLeft(), QPoint(120, 38));
        // The first line is 208 px wide, so aligning it to the right leaves 12 px before button 0.
        QCOMPARE(buttons[0]->geometry().topLeft(), QPoint(12, 0));
    }
};

ZLDK_TEST_MAIN(TestQuestionSheetView)
#include "test_question_sheet_view.moc"
