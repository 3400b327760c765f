#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"

#include "pages/question_bank/question_bank_assets_body.h"
#include "pages/question_bank/question_bank_bank_body.h"
#include "pages/question_bank/question_bank_chip_row.h"
#include "pages/question_bank/question_bank_difficulty_pill.h"
#include "pages/question_bank/question_bank_empty_state.h"
#include "pages/question_bank/question_bank_layout.h"
#include "pages/question_bank/question_bank_page.h"
#include "pages/question_bank/question_bank_pager.h"
#include "pages/question_bank/question_bank_question_card.h"
#include "pages/question_bank/question_bank_question_toolbar.h"
#include "pages/question_bank/question_bank_resource_card.h"
#include "pages/question_bank/question_bank_resource_preview.h"
#include "pages/question_bank/question_bank_resource_toolbar.h"
#include "pages/question_bank/question_bank_search_field.h"
#include "pages/question_bank/question_bank_stats.h"
#include "pages/question_bank/question_bank_tabs.h"
#include "platform/json.h"
#include "services/core/auth_store.h"
#include "services/core/history_store.h"
#include "services/question_bank/question_bank_controller.h"
#include "services/question_bank/question_progress_service.h"
#include "widgets/common/delayed_loading.h"
#include "widgets/common/error_state.h"
#include "widgets/common/snack_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroTask>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

// Gives every question the same difficulty, status, points and tag, so that tests can tell them
// apart by id, track and title alone.
ZeltoQuestion question(const QString &id, const QString &track, const QString &title = "Challenge")
{
    ZeltoQuestion q;
    q.id = id;
    q.title = title;
    q.track = track;
    q.difficulty = QStringLiteral("easy");
    q.status = QStringLiteral("open");
    q.points = 100;
    q.tags = {QStringLiteral("tag")};
    return q;
}

// Odd numbers go to Web and even ones to Pwn. The default of seven therefore holds three Web
// questions (q-1, q-3, q-5) and four Pwn ones. Titles and the resource's address contain markup on
// purpose, to show that it is displayed as plain text.
std::shared_ptr<const QuestionBankPreloadSnapshot> snapshot(int count = 7)
{
    auto s = std::make_shared<QuestionBankPreloadSnapshot>();
    for (int i = 0; i < count; ++i)
        s->questions << question(QStringLiteral("q-%1").arg(i), i % 2 ? "Web" : "Pwn",
                                 QStringLiteral("<b>Question %1</b>").arg(i));
    ZeltoResource r;
    r.id = QStringLiteral("res-1");
    r.title = QStringLiteral("Roadmap");
    r.type = QStringLiteral("article");
    r.url = QStringLiteral("https://example.test/<a>");
    s->resources = {r};
    s->resourcesMeta = ZeltoPubMeta{1, 8, 1, false};
    return s;
}

// Keeps the order of the cards, so comparing the result checks the sequence as well as the
// content.
QStringList idsOf(const QList<QuestionBankQuestionCard *> &cards)
{
    QStringList ids;
    for (const QuestionBankQuestionCard *card : cards)
        ids << card->question().id;
    return ids;
}

// Each call builds a snapshot of its own, so one page using it up has no effect on another.
QuestionBankPageOptions optionsWith(bool forceMobile = false, bool bottomBar = true)
{
    QuestionBankPageOptions o;
    o.forceMobile = forceMobile;
    o.bottomBarVisible = bottomBar;
    o.preload = snapshot();
    return o;
}

} // namespace

// QtTest calls the slots in the order of their declaration, with init and cleanup around each row.
// That order matters here because of the last test.
class TestQuestionBankPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layoutRules_data();
    void layoutRules();
    void pageLayoutFollowsTheWindow_data();
    void pageLayoutFollowsTheWindow();
    void gridColumnsFollowTheAvailableWidth();
    void forcedMobileKeepsTheWideTabBar();
    void filtersAndEmptyNotice();
    void searchFieldsStartEmptyWhenBuiltAnew();
    void failedReloadShowsTheErrorState();
    void failedFirstLoadLeavesTheRetryReachable();
    void searchSeedOnPageUpdate();
    void pageUpdateAndVisitRecord();
    void tabBarHoverAndTap();
    void cardMarks_data();
    void cardMarks();
    void cardPills();
    void pager_data();
    void pager();
    void resourcePreview();
    void failedDoneMarkStaysFourSeconds();
    void outsideTextIsPlain();
    // Last: it points the client at the stand-in.
    void longListsArriveInOrderOverTurns_data();
    void longListsArriveInOrderOverTurns();

private:
    // Returns null when the window never appears, so callers check the result before using it. The
    // caller owns the page, which is destroyed at the end of the test and before cleanup drops the
    // data folder.
    std::unique_ptr<QuestionBankPage> shownPage(QuestionBankPageOptions options, int width, int height = 800);

    // Must last for the whole run, since the environment keeps pointing to it.
    QTemporaryDir m_keyDir;
    // Replaced for every row, so that history, progress and sign-in files from one row cannot
    // reach the next.
    std::unique_ptr<ScopedDataDir> m_data;
};

void TestQuestionBankPage::initTestCase()
{
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
}

void TestQuestionBankPage::init()
{
    // Signed out: nothing reaches the network, the snapshot feeds the page.
    m_data = std::make_unique<ScopedDataDir>();
    // Files that are looked up below the home folder land in the test's folder too, and not in
    // that of the user running the tests.
    qputenv("HOME", m_data->path().toLocal8Bit());
}

void TestQuestionBankPage::cleanup()
{
    m_data.reset();
}

std::unique_ptr<QuestionBankPage> TestQuestionBankPage::shownPage(QuestionBankPageOptions options, int width,
                                                                  int height)
{
    auto page = std::make_unique<QuestionBankPage>(std::move(options));
    page->resize(width, height);
    page->show();
    // A plain test instead of QVERIFY, because that macro returns without a value on failure and
    // so cannot be used in a function that returns one.
    if (!QTest::qWaitForWindowExposed(page.get()))
        return nullptr;
    return page;
}

void TestQuestionBankPage::layoutRules_data()
{
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("bottomBar");
    QTest::addColumn<bool>("mobile");
    QTest::addColumn<int>("inset");

    // 1024 is the first desktop width. The room at the bottom follows the width and the bar but
    // not the forced flag: a forced mobile page at 1600 keeps the wide value 86. Without the bar
    // the room drops to 0 only below 1024.
    QTest::newRow("1024 is desktop") << false << 1024 << true << false << 86;
    QTest::newRow("1023 with the bar is mobile") << false << 1023 << true << true << 84;
    QTest::newRow("1023 without the bar") << false << 1023 << false << true << 0;
    QTest::newRow("forced at 1600") << true << 1600 << true << true << 86;
    QTest::newRow("wide without the bar still reserves") << false << 1440 << false << false << 86;
}

// Calls the rules as plain functions, without a window, so a wrong number shows here before it
// shows as a misplaced widget.
void TestQuestionBankPage::layoutRules()
{
    QFETCH(bool, force);
    QFETCH(int, width);
    QFETCH(bool, bottomBar);
    QFETCH(bool, mobile);
    QFETCH(int, inset);
    QCOMPARE(QuestionBankLayout::isMobile(force, width), mobile);
    QCOMPARE(QuestionBankLayout::bottomInset(width, bottomBar), inset);

    // The neighbouring rules at their edges.
    QCOMPARE(QuestionBankLayout::gridColumns(1200), 3);
    QCOMPARE(QuestionBankLayout::gridColumns(1199), 2);
    QCOMPARE(QuestionBankLayout::pagerOnOneLine(520), true);
    QCOMPARE(QuestionBankLayout::pagerOnOneLine(519), false);
    // Twenty entries at eight per page need three pages: 8, 8 and 4.
    QCOMPARE(QuestionBankLayout::shownPageCount(20, 8), 3);
    // An empty list still counts as one page, so the pager never reads page 1 of 0.
    QCOMPARE(QuestionBankLayout::shownPageCount(0, 8), 1);
    // A page size of zero must not lead to a division by zero. It counts like a size of one, so
    // five entries give five pages.
    QCOMPARE(QuestionBankLayout::shownPageCount(5, 0), 5);
    // The count is capped, which keeps the pager's text short even for an absurd total.
    QCOMPARE(QuestionBankLayout::shownPageCount(1'000'000'000, 1), 99999);
}

// Much the same edges as in layoutRules_data, this time through a shown page, to prove that the
// page passes its real width and options to the rules.
void TestQuestionBankPage::pageLayoutFollowsTheWindow_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("bottomBar");
    QTest::addColumn<bool>("mobile");
    QTest::addColumn<int>("inset");

    QTest::newRow("desktop at 1024") << 1024 << false << true << false << 86;
    QTest::newRow("mobile at 1023") << 1023 << false << true << true << 84;
    QTest::newRow("mobile at 800 without the bar") << 800 << false << false << true << 0;
    QTest::newRow("forced mobile at 1600") << 1600 << true << true << true << 86;
}

void TestQuestionBankPage::pageLayoutFollowsTheWindow()
{
    QFETCH(int, width);
    QFETCH(bool, force);
    QFETCH(bool, bottomBar);
    QFETCH(bool, mobile);
    QFETCH(int, inset);

    std::unique_ptr<QuestionBankPage> page = shownPage(optionsWith(force, bottomBar), width);
    QVERIFY(page);
    QTRY_VERIFY(page->bankBody());
    QCOMPARE(page->contentState(), QStringLiteral("bank"));
    QCOMPARE(page->isMobileLayout(), mobile);
    QCOMPARE(page->bankBody()->isMobile(), mobile);
    QCOMPARE(page->bottomInset(), inset);
    // QCOMPARE wants both sides to have the same type, hence the cast of the body to its base
    // class.
    QCOMPARE(page->currentScrollView(), static_cast<QScrollArea *>(page->bankBody()));
    // The desktop column count depends on the available width and has a test of its own; on mobile
    // it is always one.
    if (mobile)
        QCOMPARE(page->bankBody()->columnCount(), 1);
}

// Shrinks one window through three forms: three columns, two columns in the same body, then the
// mobile body. The pointers taken at the start stay usable only up to the last step.
void TestQuestionBankPage::gridColumnsFollowTheAvailableWidth()
{
    std::unique_ptr<QuestionBankPage> page = shownPage(optionsWith(), 1440);
    QVERIFY(page);
    QTRY_VERIFY(page->bankBody());
    QuestionBankBankBody *body = page->bankBody();
    QTRY_COMPARE(body->columnCount(), 3);
    // Three columns need at least 1200 pixels of usable width. The upper limit shows that the
    // content does not grow along with the window.
    QVERIFY(body->availableWidth() >= 1200);
    QVERIFY(body->availableWidth() <= QuestionBankLayout::kMaxContentWidth);
    QList<QuestionBankQuestionCard *> cards = body->visibleCards();
    QCOMPARE(cards.size(), 7);
    // Polled, as the cards get their places only when the layout has run.
    QTRY_COMPARE(cards[2]->y(), cards[0]->y());   // third card on the first row
    QVERIFY(cards[3]->y() > cards[0]->y());
    QCOMPARE(cards[0]->height(), QuestionBankLayout::kDesktopCardHeight);

    // 1100 is below the 1200 for three columns but above the mobile limit, so only the grid
    // changes.
    page->resize(1100, 800);
    QTRY_COMPARE(body->columnCount(), 2);
    QVERIFY(page->bankBody() == body);   // the same layout keeps its body
    // With two columns the third card moves to the second row while the second one stays beside
    // the first.
    QTRY_VERIFY(cards[2]->y() > cards[0]->y());
    QCOMPARE(cards[1]->y(), cards[0]->y());

    page->resize(900, 800);   // mobile: a new body, one column
    // The old body may already be deleted here, so its pointer is only compared and no longer
    // used.
    QTRY_VERIFY(page->bankBody() && page->bankBody() != body && page->bankBody()->isMobile());
    QCOMPARE(page->bankBody()->columnCount(), 1);
}

// Forcing the mobile form changes the page's body but not the tab bar, which goes by the real
// width.
void TestQuestionBankPage::forcedMobileKeepsTheWideTabBar()
{
    std::unique_ptr<QuestionBankPage> page = shownPage(optionsWith(true), 1280);
    QVERIFY(page);
    QTRY_VERIFY(page->tabs());
    QVERIFY(page->isMobileLayout());
    QVERIFY(page->tabs()->isWide());
    QVERIFY(!page->tabs()->logoRect().isEmpty());
    // QRect::right() is the last pixel inside the rectangle, so the distance between the outer
    // edges needs the added one.
    QTRY_COMPARE(page->tabs()->tabRect("assets").right() - page->tabs()->tabRect("bank").left() + 1,
                 QuestionBankLayout::kTabRowWidth);

    // At 800 the bar itself becomes narrow and gives up its logo.
    page->resize(800, 800);
    QTRY_VERIFY(!page->tabs()->isWide());
    QVERIFY(page->tabs()->logoRect().isEmpty());
}

void TestQuestionBankPage::filtersAndEmptyNotice()
{
    std::unique_ptr<QuestionBankPage> page = shownPage(optionsWith(), 1440);
    QVERIFY(page);
    QTRY_VERIFY(page->bankBody());
    QuestionBankBankBody *body = page->bankBody();
    QCOMPARE(body->stats()->totalText(), QStringLiteral("7"));

    // Of the seven questions only q-1, q-3 and q-5 are Web, so three cards remain.
    QTest::mouseClick(body->toolbar()->chipRow()->chipButton("Web"), Qt::LeftButton);
    QCOMPARE(page->controller()->track(), QStringLiteral("Web"));
    QCOMPARE(body->visibleCards().size(), 3);

    QuestionBankSearchField *field = body->toolbar()->searchField();
    QTest::keyClicks(field, "nothing-like-this");
    // Read without polling: each key press must filter the list before the event returns.
    QVERIFY(body->visibleCards().isEmpty());
    QVERIFY(body->emptyState()->isVisible());
    QCOMPARE(body->stats()->totalText(), QStringLiteral("7"));   // all questions, not the filtered
    // Typing redraws the list but keeps the toolbar and what was typed.
    QCOMPARE(page->bankBody(), body);
    // A toolbar rebuilt on each change would take the focus and the typed text from the user in
    // the middle of a word.
    QCOMPARE(body->toolbar()->searchField(), field);
    QCOMPARE(field->text(), QStringLiteral("nothing-like-this"));

    // Clearing the field lifts only the keyword. The track is still chosen, so three cards return
    // and not seven.
    body->toolbar()->searchField()->clear();
    QCOMPARE(body->visibleCards().size(), 3);
    QVERIFY(!body->emptyState()->isVisible());
}

// The keyword lives in the controller and the text in the field. Switching tabs destroys the body
// with its field but leaves the controller, so a new field starts empty while the old keyword goes
// on filtering.
void TestQuestionBankPage::searchFieldsStartEmptyWhenBuiltAnew()
{
    std::unique_ptr<QuestionBankPage> page = shownPage(optionsWith(), 1440);
    QVERIFY(page);
    QTRY_VERIFY(page->bankBody());
    QTest::keyClicks(page->bankBody()->toolbar()->searchField(), "q-3");
    QCOMPARE(page->bankBody()->visibleCards().size(), 1);

    // The tabs are areas of one widget and not buttons, so the click goes to the middle of the
    // area the bar reports.
    QTest::mouseClick(page->tabs(), Qt::LeftButton, {}, page->tabs()->tabRect("assets").center());
    QTRY_VERIFY(page->assetsBody());
    QCOMPARE(page->controller()->tab(), QStringLiteral("assets"));
    QCOMPARE(page->currentScrollView(), static_cast<QScrollArea *>(page->assetsBody()));
    QCOMPARE(page->assetsBody()->cards().size(), 1);

    QTest::mouseClick(page->tabs(), Qt::LeftButton, {}, page->tabs()->tabRect("bank").center());
    QTRY_VERIFY(page->bankBody());
    QVERIFY(page->bankBody()->toolbar()->searchField()->text().isEmpty());
    QCOMPARE(page->controller()->keyword(), QStringLiteral("q-3"));   // still in force
    QCOMPARE(page->bankBody()->visibleCards().size(), 1);

    QTest::mouseClick(page->tabs(), Qt::LeftButton, {}, page->tabs()->tabRect("match").center());
    // This tab uses neither of the two bodies, so it is recognised by a scroll view being there
    // while both of them are gone.
    QTRY_VERIFY(page->currentScrollView() && !page->bankBody() && !page->assetsBody());
    const QList<QLabel *> labels = page->currentScrollView()->findChildren<QLabel *>();
    QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                        [](QLabel *l) { return l->text() == QStringLiteral("对战模块持续开发中"); }));
}

void TestQuestionBankPage::failedReloadShowsTheErrorState()
{
    std::unique_ptr<QuestionBankPage> page = shownPage(optionsWith(), 1440);
    QVERIFY(page);
    // Waits until the first load has consumed the snapshot; a reload before that would not have to
    // read.
    QTRY_COMPARE(page->contentState(), QStringLiteral("bank"));

    // The snapshot is used up: this reload reads, and without a sign-in it fails.
    QCoro::waitFor(page->controller()->reload());
    QVERIFY(page->controller()->error());
    QCOMPARE(page->contentState(), QStringLiteral("error"));
    // The error takes the place of the content: the body is gone, there is nothing to scroll, and
    // the loading display has ended.
    QVERIFY(!page->bankBody());
    QVERIFY(!page->currentScrollView());
    QVERIFY(!page->loadingView()->loading());
}

void TestQuestionBankPage::failedFirstLoadLeavesTheRetryReachable()
{
    // Signed out and without a snapshot the first load fails.
    QuestionBankPageOptions options;
    std::unique_ptr<QuestionBankPage> page = shownPage(options, 1440);
    QVERIFY(page);
    QTRY_COMPARE(page->contentState(), QStringLiteral("error"));
    // A failed first load does not count as loaded, although the page has left its waiting state.
    QVERIFY(!page->controller()->loaded());
    // An overlay still lying over the page, even a faded one, could catch the click meant for the
    // retry button, so the test waits until it is hidden and fully transparent.
    QTRY_VERIFY(!page->loadingView()->overlayVisible());
    QTRY_COMPARE(page->loadingView()->overlayOpacity(), 0.0);

    auto *retry = page->findChild<ErrorState *>()->retryButton();
    // Connected just before the click, so that signals from the first load are not counted.
    QSignalSpy changed(page->controller(), &QuestionBankController::changed);
    QTest::mouseClick(retry, Qt::LeftButton);
    QVERIFY(changed.size() >= 1);   // the reload started: loading, error cleared
    // Still without a sign-in, the second attempt fails like the first and the page must come back
    // to the error instead of hanging in loading.
    QTRY_COMPARE(page->contentState(), QStringLiteral("error"));
}

// A seed is applied when its version changes, not when its text does. This lets the shell ask for
// the same word twice, and lets unrelated option updates pass without touching the user's search.
void TestQuestionBankPage::searchSeedOnPageUpdate()
{
    std::unique_ptr<QuestionBankPage> page = shownPage(optionsWith(), 1440);
    QVERIFY(page);
    QTRY_VERIFY(page->bankBody());
    QuestionBankController *c = page->controller();
    c->setTab(QStringLiteral("assets"));

    // Starts from the page's current options, so that only the seed fields differ in each update.
    QuestionBankPageOptions o = page->options();
    o.searchSeed = QStringLiteral("q-1");   // same version: nothing
    page->setOptions(o);
    QCOMPARE(c->keyword(), QString());

    // The tab must stay on assets, which shows that a blank seed neither searches nor switches.
    o.searchSeed = QStringLiteral("   ");
    o.searchSeedVersion = 41;   // new version, blank seed: nothing
    page->setOptions(o);
    QCOMPARE(c->tab(), QStringLiteral("assets"));

    // Trimmed to q-1 before use. Applying it also brings the page back to the bank tab, where the
    // result can be seen.
    o.searchSeed = QStringLiteral(" q-1 ");
    o.searchSeedVersion = 42;
    page->setOptions(o);
    QCOMPARE(c->tab(), QStringLiteral("bank"));
    QCOMPARE(c->keyword(), QStringLiteral("q-1"));
    QTRY_VERIFY(page->bankBody());
    QCOMPARE(page->bankBody()->visibleCards().size(), 1);

    // A seed handed over at creation is applied: the shell hands each request
    // to one page only.
    QuestionBankPageOptions again = optionsWith();
    again.searchSeed = QStringLiteral(" q-1 ");
    again.searchSeedVersion = 42;
    // Never shown, which proves that the seed is applied on construction and does not wait for the
    // window.
    QuestionBankPage fresh(again);
    QCOMPARE(fresh.controller()->keyword(), QStringLiteral("q-1"));
}

void TestQuestionBankPage::pageUpdateAndVisitRecord()
{
    std::unique_ptr<QuestionBankPage> page = shownPage(optionsWith(), 1440);
    QVERIFY(page);
    QTRY_VERIFY(page->bankBody());
    // Counts the history entries that match in kind, id, title and subtitle; each comparison adds
    // 0 or 1. The store is read anew on every call, so the function can be polled.
    const auto visits = [] {
        int n = 0;
        for (const HistoryEntry &e : QCoro::waitFor(HistoryStore().load()))
            n += e.kind == HistoryKind::questionBank && e.targetId == QStringLiteral("question_bank")
                 && e.title == QStringLiteral("题库界面") && e.subtitle == QStringLiteral("题库与练习");
        return n;
    };
    // Opening the page records the visit in the background, hence the polling. The count must be
    // one: a second entry would mean that the visit was recorded twice.
    QTRY_COMPARE(visits(), 1);

    QuestionBankPageOptions o = page->options();
    // Changing this option must reach the existing controller rather than create a new one, or the
    // user's tab and filters would be lost.
    o.allowLocalFallback = true;
    page->setOptions(o);
    QCOMPARE(page->controller()->allowLocalFallback(), true);
    QTRY_VERIFY(!page->controller()->loading());
    QCOMPARE(page->controller()->tab(), QStringLiteral("bank"));   // the filters survive
}

// Tests the bar alone, without a page, to show which part of a tab change is its own: it reports
// the wish and leaves the selection to whoever owns it.
void TestQuestionBankPage::tabBarHoverAndTap()
{
    QuestionBankTabs tabs;
    tabs.resize(1200, 52);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    QSignalSpy changed(&tabs, &QuestionBankTabs::changed);
    QTest::mouseMove(&tabs, tabs.tabRect("rank").center());
    QTRY_COMPARE(tabs.hovered().value_or(QString()), QStringLiteral("rank"));
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect("rank").center());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toString(), QStringLiteral("rank"));
    // The signal has gone out, yet the selection is unchanged, because nobody here answers by
    // setting it.
    QCOMPARE(tabs.selected(), QStringLiteral("bank"));   // the owner decides
    // Sent by hand, since offscreen there is no real pointer that could leave the widget.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&tabs, &leave);
    QVERIFY(!tabs.hovered());
}

void TestQuestionBankPage::cardMarks_data()
{
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("status");   // empty: no runtime item
    QTest::addColumn<QString>("doneText");
    QTest::addColumn<QString>("envText");

    QTest::newRow("no item") << false << "" << "待训练" << "环境未就绪";
    QTest::newRow("running") << true << "running" << "已完成" << "环境运行中";
    // The status is compared exactly, including upper and lower case, so Running does not count as
    // running and shows as stopped.
    QTest::newRow("running in another case") << false << "Running" << "待训练" << "环境已停止";
    QTest::newRow("stopped") << false << "stopped" << "待训练" << "环境已停止";
}

void TestQuestionBankPage::cardMarks()
{
    QFETCH(bool, done);
    QFETCH(QString, status);
    QFETCH(QString, doneText);
    QFETCH(QString, envText);

    std::optional<ZeltoQuestionRuntimeItem> item;
    // An empty status in the row stands for a question without a runtime item, which differs from
    // an item whose status is something other than running.
    if (!status.isEmpty()) {
        item = ZeltoQuestionRuntimeItem{};
        item->status = status;
    }
    // Built with the opposite mark, so the expected text can only come from setMarks updating a
    // card that already exists.
    QuestionBankQuestionCard card(question("q", "Web"), !done, std::nullopt);
    card.setMarks(done, item);
    QCOMPARE(card.doneLabel()->text(), doneText);
    QCOMPARE(card.environmentLabel()->text(), envText);
    QVERIFY(card.openButton()->isEnabled());
    QSignalSpy opened(&card, &QuestionBankQuestionCard::openRequested);
    QTest::mouseClick(card.openButton(), Qt::LeftButton);
    QCOMPARE(opened.size(), 1);
}

// Only easy and medium in lower case have looks of their own. Every other spelling tried here, the
// empty one included, falls to the hardest label.
void TestQuestionBankPage::cardPills()
{
    for (const auto &[difficulty, label] : QList<std::pair<QString, QString>>{
             {"easy", "简单"}, {"medium", "中等"}, {"Easy", "困难"}, {"MEDIUM", "困难"}, {"", "困难"}, {"hard", "困难"}})
        QCOMPARE(QuestionBankDifficultyPill::lookFor(difficulty).label, label);

    ZeltoQuestion q = question("id-1", "");
    q.points = 0;
    q.tags = {};
    // An empty track keeps its place as an empty text and zero points are still written out, so
    // the positions in the list do not shift.
    QCOMPARE(QuestionBankQuestionCard::metaTexts(q), QStringList({"id-1", "", "0 pts"}));

    ZeltoResource r;
    r.id = QStringLiteral("r1");
    r.tags = {QStringLiteral("a")};
    // A resource without a type reads unknown, while the bare preview shows a dash for the same
    // gap.
    QCOMPARE(QuestionBankResourceCard::metaTexts(r), QStringList({"r1", "unknown", "a"}));
}

void TestQuestionBankPage::pager_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("prev");
    QTest::addColumn<bool>("next");
    QTest::addColumn<QString>("jumpText");
    QTest::addColumn<int>("jumped");   // -1: no jump

    // The pager only turns text into a whole number and does not hold it against the page count: 3
    // is passed on with a single page, and so is 500 with three. Limiting the value is left to the
    // receiver.
    QTest::newRow("page 1 of 1") << 1 << 1 << false << false << "3" << 3;
    // Blanks around the number are ignored, so this row asks for page 2.
    QTest::newRow("last page") << 3 << 3 << true << false << " 2 " << 2;
    QTest::newRow("middle") << 2 << 3 << true << true << "abc" << -1;
    QTest::newRow("empty jump") << 1 << 3 << false << true << "" << -1;
    QTest::newRow("not whole") << 1 << 3 << false << true << "2.5" << -1;
    QTest::newRow("beyond the end is passed on") << 1 << 3 << false << true << "500" << 500;
}

void TestQuestionBankPage::pager()
{
    QFETCH(int, page);
    QFETCH(int, pages);
    QFETCH(bool, prev);
    QFETCH(bool, next);
    QFETCH(QString, jumpText);
    QFETCH(int, jumped);

    QuestionBankPager pager;
    pager.resize(600, 80);
    pager.setPages(page, pages);
    QCOMPARE(pager.prevButton()->isEnabled(), prev);
    QCOMPARE(pager.nextButton()->isEnabled(), next);
    QCOMPARE(pager.positionLabel()->text(), QStringLiteral("第 %1 / %2 页").arg(page).arg(pages));
    QCOMPARE(pager.jumpField()->placeholderText(), QStringLiteral("跳页"));

    QSignalSpy jumps(&pager, &QuestionBankPager::jumpRequested);
    pager.jumpField()->setText(jumpText);
    QTest::keyClick(pager.jumpField(), Qt::Key_Return);
    // A negative expectation means the text is not a whole number, and Enter must then send
    // nothing at all, not even a zero.
    if (jumped < 0) {
        QCOMPARE(jumps.size(), 0);
    } else {
        QCOMPARE(jumps.size(), 1);
        QCOMPARE(jumps[0][0].toInt(), jumped);
    }
    QCOMPARE(pager.jumpField()->text(), jumpText);   // kept after the jump
}

// First looks at the preview alone with a resource that has only a title, then opens it from the
// page and follows the copy button through to the notice.
void TestQuestionBankPage::resourcePreview()
{
    // A copy by value, as the shared snapshot it comes from is released at the end of this
    // statement.
    QuestionBankPreloadSnapshot s = *snapshot();
    ZeltoResource bare;
    bare.title = QStringLiteral("Bare");
    QuestionBankResourcePreview empty(bare);
    QCOMPARE(empty.typeLabel()->text(), QStringLiteral("类型: -"));
    QCOMPARE(empty.summaryLabel()->text(), QStringLiteral("无摘要"));
    QCOMPARE(empty.urlLabel()->text(), QStringLiteral("-"));
    // With no address there is nothing to copy, and the dash shown in its place must not end up on
    // the clipboard.
    QVERIFY(!empty.copyButton()->isEnabled());

    std::unique_ptr<QuestionBankPage> page = shownPage(optionsWith(), 1440);
    QVERIFY(page);
    QTRY_VERIFY(page->bankBody());
    page->openResourcePreview(s.resources.first());
    QuestionBankResourcePreview *dialog = nullptr;
    // The assignment inside the condition repeats on every poll, so the pointer is set as soon as
    // the dialog exists.
    QTRY_VERIFY((dialog = page->findChild<QuestionBankResourcePreview *>()));
    QCOMPARE(dialog->urlLabel()->text(), s.resources.first().url);
    // Shown for copying only: plain text, nothing to follow.
    QCOMPARE(dialog->urlLabel()->textFormat(), Qt::PlainText);
    QVERIFY(!dialog->urlLabel()->openExternalLinks());
    QVERIFY(!(dialog->urlLabel()->textInteractionFlags() & Qt::LinksAccessibleByMouse));
    QTest::mouseClick(dialog->copyButton(), Qt::LeftButton);
    // The clipboard must hold the address exactly as given, angle brackets included.
    QCOMPARE(QApplication::clipboard()->text(), s.resources.first().url);
    // Copying also closes the dialog, and the notice appears on the page behind it.
    QTRY_VERIFY(!page->findChild<QuestionBankResourcePreview *>());
    QVERIFY(page->snackBar()->isVisible());
    QCOMPARE(page->snackBar()->text(), QStringLiteral("链接已复制"));
}

void TestQuestionBankPage::failedDoneMarkStaysFourSeconds()
{
    std::unique_ptr<QuestionBankPage> page = shownPage(optionsWith(), 1440);
    QVERIFY(page);
    QTRY_VERIFY(page->controller()->loaded());
    // A folder in the file's place makes the save fail.
    QVERIFY(QDir().mkpath(QuestionProgressService::progressFile()));
    // Waits for the whole save attempt, so the notice can be checked directly afterwards.
    QCoro::waitFor(page->controller()->toggleDone(QStringLiteral("fail-01")));
    QVERIFY(page->snackBar()->isVisible());
    // Only the beginning is compared, since the reason that follows depends on the system.
    QVERIFY(page->snackBar()->text().startsWith(QStringLiteral("完成标记未能保存：")));
    QCOMPARE(page->snackBar()->visibleMs(), 4000);
}

void TestQuestionBankPage::outsideTextIsPlain()
{
    std::unique_ptr<QuestionBankPage> page = shownPage(optionsWith(), 1440);
    QVERIFY(page);
    QTRY_VERIFY(page->bankBody());
    // Guards the loop: with no labels, or without the question titles among them, all checks
    // inside would pass and prove nothing.
    bool sawTitle = false;
    for (QLabel *label : page->bankBody()->findChildren<QLabel *>()) {
        QCOMPARE(label->textFormat(), Qt::PlainText);
        sawTitle = sawTitle || label->text() == QStringLiteral("<b>Question 1</b>");
    }
    QVERIFY(sawTitle);
}

// Each row names a change made while cards are still being added, and the ids that must stand
// there in the end. Of the 300 questions the Web track keeps the 150 odd ones, and a reload
// replaces them all with 40 new ones.
void TestQuestionBankPage::longListsArriveInOrderOverTurns_data()
{
    QTest::addColumn<bool>("mobile");
    QTest::addColumn<QString>("change");   // what happens while the cards are still coming
    QTest::addColumn<QStringList>("expected");

    QStringList all, web, newer;
    for (int i = 0; i < 300; ++i) {
        all << QStringLiteral("q-%1").arg(i);
        if (i % 2)
            web << QStringLiteral("q-%1").arg(i);
    }
    for (int i = 0; i < 40; ++i)
        newer << QStringLiteral("new-%1").arg(i);
    QTest::newRow("desktop grid") << false << "" << all;
    QTest::newRow("mobile list") << true << "" << all;
    QTest::newRow("track chosen") << false << "track" << web;
    // Clearing the keyword must bring back the full list in its old order, although the filter
    // interrupted the building of the cards.
    QTest::newRow("keyword typed, then cleared") << false << "keyword" << all;
    QTest::newRow("newer list") << false << "reload" << newer;
    QTest::newRow("newer list on mobile") << true << "reload" << newer;
}

// Uses the body with a controller but without a page, so that the state between two turns of the
// event loop can be seen. The body shows a first part at once and adds the rest over later turns.
void TestQuestionBankPage::longListsArriveInOrderOverTurns()
{
    QFETCH(bool, mobile);
    QFETCH(QString, change);
    QFETCH(QStringList, expected);

    std::shared_ptr<const QuestionBankPreloadSnapshot> first = snapshot(300);
    QuestionBankController controller(false, first);
    // Uses up the snapshot, so that the reload further down has to ask the platform.
    QCoro::waitFor(controller.reload());
    QuestionBankBankBody body(&controller, mobile);
    // Without a page the test has to make this connection itself, or the body would not notice
    // later changes.
    connect(&controller, &QuestionBankController::changed, &body, &QuestionBankBankBody::refresh);
    body.resize(1440, 800);
    // A screenful is there at once, in order; the rest is still to come.
    const QStringList atOnce = idsOf(body.visibleCards());
    QVERIFY(!atOnce.isEmpty());
    // Fewer than 300 proves that the body did not build every card in one go, which would block
    // the window for that time.
    QVERIFY(atOnce.size() < 300);
    for (int i = 0; i < atOnce.size(); ++i)
        QCOMPARE(atOnce[i], QStringLiteral("q-%1").arg(i));
    QVERIFY(!body.emptyState()->isVisible());

    if (change == QLatin1String("track")) {
        controller.setTrack(QStringLiteral("Web"));
    } else if (change == QLatin1String("keyword")) {
        controller.setKeyword(QStringLiteral("q-7"));
        // The keyword also matches q-70 to q-79, so only the first id is compared. It has to be
        // there at once, even if its card had not been reached yet.
        QCOMPARE(idsOf(body.visibleCards()).first(), QStringLiteral("q-7"));
        controller.setKeyword(QString());
    } else if (change == QLatin1String("reload")) {
        FakePlatform &platform = FakePlatform::instance();
        platform.reset();
        // Reading needs a sign-in, as the error tests show, so an account is saved before the
        // reload.
        QCoro::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-alice"), QStringLiteral("alice")}));
        Json data = Json::array();
        for (const QString &id : expected)
            data.push_back(Json{{"id", json::toStd(id)}, {"title", "Newer"}, {"track", "Web"},
                                {"difficulty", "easy"}, {"status", "open"}, {"points", 100},
                                {"tags", Json::array({"tag"})}, {"description", "desc"}});
        // Replaces the platform's answer with a single page of 40 entries. With has_next false the
        // controller has no reason to ask for more.
        platform.script("api", "GET", "/v1/questions",
                        Json{{"status", 200},
                             {"body", {{"data", data},
                                       {"meta", {{"page", 1}, {"page_size", 200}, {"total", expected.size()},
                                                 {"has_next", false}}}}}});
        QCoro::waitFor(controller.reload());
        // A failed reload would leave no newer list to wait for, so it is ruled out before the
        // cards are looked at.
        QVERIFY(!controller.error());
        QCOMPARE(controller.questions().size(), expected.size());
    }

    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    // Each poll lets the event loop turn, and those turns bring the remaining cards in.
    QTRY_COMPARE(idsOf(body.visibleCards()), expected);
    // Every question ends with one card; nothing of an older list stays.
    QTRY_COMPARE(body.findChildren<QuestionBankQuestionCard *>().size(), controller.questions().size());
    // Compared with all questions and not with the filtered ones: for the Web row 300 cards exist,
    // 150 of them hidden. Visibility is asked relative to the body, so cards scrolled out of view
    // count as visible.
    for (const QuestionBankQuestionCard *card : body.findChildren<QuestionBankQuestionCard *>())
        QCOMPARE(card->isVisibleTo(&body), expected.contains(card->question().id));
    // The grid reads left to right, row by row, in the list's order.
    const QList<QuestionBankQuestionCard *> cards = body.visibleCards();
    const int columns = body.columnCount();
    // Waits for the layout: until it has run, the last card need not be below the first.
    QTRY_COMPARE(cards.last()->y() > cards.first()->y(), true);
    // With three columns, cards 1 and 2 share the height of card 0, and card 3 starts a new row.
    // With one column the remainder is always 0, so every card must lie below the one before.
    for (int n = 1; n < cards.size(); ++n) {
        if (n % columns)
            QCOMPARE(cards[n]->y(), cards[n - 1]->y());
        else
            QVERIFY(cards[n]->y() > cards[n - 1]->y());
    }
    // The scrolled content must reach past the top of the last card, or that card could not be
    // scrolled to.
    QVERIFY(body.widget()->height() > cards.last()->mapTo(body.widget(), QPoint(0, 0)).y());
}

// The moc file has to be included in this source because the class with Q_OBJECT is declared here
// and not in a header.
ZLDK_TEST_MAIN(TestQuestionBankPage)
#include "test_question_bank_page.moc"
