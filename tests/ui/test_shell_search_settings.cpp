/*
 * Checks the shell's search and settings widgets one at a time in bare windows: ScriptedSearch
 * answers the searches, and callbacks record what the widgets report. A test sets the script's
 * delay, failure or answer size, types or clicks, and then compares the widget's state with the
 * queries and events recorded. Failures that nothing catches go through the handler set in init()
 * to the error log, which tells a reported failure from one the widget handled itself. Searches
 * run as coroutines, so their results are often polled for, while plain compares mark what must
 * already hold.
 */
#include "scoped_data_dir.h"
#include "test_support.h"

#include "pages/settings/settings_page.h"
#include "platform/detached_task.h"
#include "services/core/error_log_service.h"
#include "services/search/search_request_model.h"
#include "shell/desktop_global_search_field.h"
#include "shell/right_panel_detail_sheet.h"
#include "shell/search_hit_row.h"
#include "widgets/common/app_loading_indicator.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/surface_frame.h"
#include "widgets/common/switch_button.h"
#include "widgets/theme/app_theme.h"
#include "widgets/theme/style_helper.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QApplication>
#include <QClipboard>
#include <QCoroTimer>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

#include <chrono>
#include <stdexcept>

using namespace zl;
using namespace std::chrono_literals;

namespace {

// One name gives a whole hit: hit("a") has the title "a" and the subtitle "sub a", so a row's text
// tells which hit it shows.
SearchHit hit(const QString &title, SearchKind kind = SearchKind::question)
{
    return SearchHit{title, kind, title, QStringLiteral("sub ") + title, 1, title};
}

// A search that records its queries and answers each with hits named after
// the query, after a delay chosen per query.
struct ScriptedSearch {
    // In the order in which the searches began, which need not be the order of their answers.
    QStringList queries;
    // Asked once per search, as it starts; 0 answers without suspending.
    std::function<int(const QString &)> delayMs = [](const QString &) { return 0; };
    bool fail = false;
    // An upper bound that the caller's limit can lower: with 20 here, a limit of 12 gives 12 hits.
    int answerSize = 20;

    // The function returned holds this object's address, so the object must outlive the widget
    // that searches through it. The tests declare it before the window, which is therefore
    // destroyed first.
    SearchRequestModel::SearchFunction function()
    {
        return [this](QString query, int limit) -> QCoro::Task<QList<SearchHit>> {
            queries.append(query);
            const int delay = delayMs(query);
            // What the answer needs is copied before the wait. After it the coroutine uses only
            // its own frame, so changing the script affects later searches and leaves those
            // already waiting as they were.
            const bool failNow = fail;
            const int size = std::min(answerSize, limit);
            if (delay > 0)
                co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
            if (failNow)
                throw std::runtime_error("warm-up failed: <html>busy</html>");
            QList<SearchHit> out;
            for (int i = 0; i < size; ++i)
                out.append(hit(query + QString::number(i)));
            co_return out;
        };
    }
};

// Titles come in child order, which need not be the order on screen; tests that care about
// position compare y instead. A null list, as when none is open, gives no titles.
QStringList rowTitles(QWidget *list)
{
    QStringList out;
    if (!list)
        return out;
    for (auto *row : list->findChildren<SearchHitRow *>())
        out.append(row->hit().title);
    return out;
}

} // namespace

class TestShellSearchSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void queryClipAndEnterChoice();
    void fieldSearchesCommittedTextOnly();
    void fieldKeepsLastAnswerAndShowsEight();
    void fieldEnterAndFailure();
    void panelDebouncesAndFails();
    void panelChoicesCloseFirst();
    void panelSlidesInAndGrowsItsSearchingRow();
    void settingsRowsAndValues();
    void settingsCardFollowsATheme();
    void settingsResetAndEsc();

private:
    std::unique_ptr<zl::test::ScopedDataDir> m_dir;
};

void TestShellSearchSettings::init()
{
    m_dir = std::make_unique<zl::test::ScopedDataDir>();
    // The log is shared by the whole process. Emptied here, it holds only what the current test
    // causes.
    ErrorLogService::instance().clear();
    // Uncaught failures land in the error log, as in the application.
    setUncaughtHandler([](const QString &source, std::exception_ptr error) {
        ErrorLogService::instance().add(error, source);
    });
}

void TestShellSearchSettings::queryClipAndEnterChoice()
{
    // The cap counts UTF-16 units, which is what QString::size() returns.
    QCOMPARE(SearchRequestModel::clipQuery(QString(100000, QLatin1Char('a'))).size(), 256);
    // A pair across the cut is dropped whole.
    QString pair = QString(255, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600") + QStringLiteral("tail");
    QCOMPARE(SearchRequestModel::clipQuery(pair), QString(255, QLatin1Char('a')));
    QCOMPARE(SearchRequestModel::clipQuery(QStringLiteral("登录绕过")), QStringLiteral("登录绕过"));

    const QList<SearchHit> hits{hit("a"), hit("b"), hit("c")};
    struct Case {
        const char *name;
        QList<SearchHit> hits;
        bool open;
        int highlighted;
        QString text;
        std::optional<QString> chosen;
    };
    // The highlight is an index into the hits. With the list open, 2 gives "c", and blank text
    // makes no difference. With it closed the highlight is ignored: "x" takes the first hit, "a",
    // and blank text takes nothing. Index 7 among three hits falls back to "a" instead of reading
    // past the end.
    const Case cases[] = {
        {"open list takes the highlight", hits, true, 2, "x", "c"},
        {"open list, blank text still takes it", hits, true, 1, "  ", "b"},
        {"closed list takes the first", hits, false, 2, "x", "a"},
        {"closed list, blank text", hits, false, 0, " \t", std::nullopt},
        {"no hits", {}, false, 0, "x", std::nullopt},
        {"highlight out of range falls back", hits, true, 7, "x", "a"},
    };
    for (const Case &c : cases) {
        const auto choice = SearchRequestModel::enterChoice(c.hits, c.open, c.highlighted, c.text);
        // Presence is compared first and a mismatch ends the test, so the title check below runs
        // only when both sides hold a value.
        QVERIFY2(bool(choice) == bool(c.chosen), c.name);
        if (choice)
            QVERIFY2(choice->title == *c.chosen, c.name);
    }
}

void TestShellSearchSettings::fieldSearchesCommittedTextOnly()
{
    ScriptedSearch search;
    QWidget window;
    window.resize(1000, 600);
    QList<SearchHit> chosen;
    auto *field = new DesktopGlobalSearchField({search.function(), [&](const SearchHit &h) { chosen.append(h); }},
                                               &window);
    field->setGeometry(20, 500, 500, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    field->lineEdit()->setFocus();
    // Focus alone starts a search for the empty text, so the recorded queries begin with an empty
    // one.
    QTRY_COMPARE(search.queries, QStringList{QString()});

    // An input method sends unfinished text as preedit, which is not yet part of the field's text.
    // Neither "denglu" nor its longer form may start a search; after the commit the only new query
    // is the committed text.
    QInputMethodEvent preedit(QStringLiteral("denglu"), {});
    QCoreApplication::sendEvent(field->lineEdit(), &preedit);
    QVERIFY(field->isComposing());
    QInputMethodEvent more(QStringLiteral("dengluraoguo"), {});
    QCoreApplication::sendEvent(field->lineEdit(), &more);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("登录绕过"));
    QCoreApplication::sendEvent(field->lineEdit(), &commit);
    QVERIFY(!field->isComposing());
    QTRY_COMPARE(search.queries, (QStringList{QString(), QStringLiteral("登录绕过")}));

    // A long paste searches its head only, trimmed first.
    field->lineEdit()->selectAll();
    QTest::keyClicks(field->lineEdit(), QStringLiteral(" "));
    QApplication::clipboard();
    field->lineEdit()->insert(QString(100000, QLatin1Char('x')));
    QTRY_COMPARE(search.queries.last().size(), 256);
}

void TestShellSearchSettings::fieldKeepsLastAnswerAndShowsEight()
{
    ScriptedSearch search;
    // The first text's answer comes last.
    search.delayMs = [](const QString &q) { return q == QLatin1String("a") ? 150 : 10; };
    QWidget window;
    window.resize(1000, 600);
    auto *field = new DesktopGlobalSearchField({search.function(), {}}, &window);
    field->setGeometry(20, 500, 500, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    field->lineEdit()->setFocus();
    // Focus on the empty field: the first ten entries, eight shown, the
    // first one nearest to the field.
    QTRY_COMPARE(field->hits().size(), 10);
    QVERIFY(field->listOpen());
    QCOMPARE(rowTitles(field->optionList()).size(), 8);
    auto rows = field->optionList()->findChildren<SearchHitRow *>();
    // y grows downwards, so the row with the largest y is the one at the bottom of the list.
    const auto *first = *std::max_element(rows.begin(), rows.end(),
                                          [](auto *a, auto *b) { return a->y() < b->y(); });
    QCOMPARE(first->hit().title, QStringLiteral("0"));
    QVERIFY(field->optionList()->height() <= DesktopGlobalSearchField::kListMaxHeight);
    QVERIFY(field->optionList()->width() <= DesktopGlobalSearchField::kListMaxWidth);

    QTest::keyClicks(field->lineEdit(), QStringLiteral("ab"));
    // 260 ms outlasts the 150 ms answer to "a", so a late answer would have had time to replace
    // the newer one.
    QTest::qWait(260);
    // The script offers 20 hits, so 12 is the limit the field asks for once there is text; for the
    // empty text it was 10.
    QCOMPARE(field->hits().size(), 12);
    QCOMPARE(field->hits().first().title, QStringLiteral("ab0"));
    // The rows kept from the first answer show the newest one, bottom-up;
    // a shorter answer leaves no rows of the longer one behind.
    const auto bottomUp = [field] {
        // Each entry pairs a title with its subtitle, so a reused row in which only one of the two
        // was updated would show.
        auto rows = field->optionList()->findChildren<SearchHitRow *>();
        std::sort(rows.begin(), rows.end(), [](auto *a, auto *b) { return a->y() > b->y(); });
        QStringList titles;
        for (auto *row : rows)
            titles << row->hit().title + QLatin1Char('|') + row->findChild<ElidedLabel *>("search-hit-subtitle")->text();
        return titles;
    };
    QCOMPARE(bottomUp(), (QStringList{"ab0|sub ab0", "ab1|sub ab1", "ab2|sub ab2", "ab3|sub ab3", "ab4|sub ab4",
                                      "ab5|sub ab5", "ab6|sub ab6", "ab7|sub ab7"}));
    search.answerSize = 3;
    // Typing goes on from the text already there, so the query is "abc", and its three hits take
    // the place of twelve.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("c"));
    QTRY_COMPARE(field->hits().size(), 3);
    QCOMPARE(bottomUp(), (QStringList{"abc0|sub abc0", "abc1|sub abc1", "abc2|sub abc2"}));
    // The list shrinks with its rows: three row heights and 12 pixels beyond them.
    QCOMPARE(field->optionList()->height(), 3 * DesktopGlobalSearchField::kRowHeight + 12);

    // Losing the focus closes the list.
    field->lineEdit()->clearFocus();
    QVERIFY(!field->listOpen());
    QVERIFY(field->hits().isEmpty());
}

void TestShellSearchSettings::fieldEnterAndFailure()
{
    ScriptedSearch search;
    QWidget window;
    window.resize(1000, 600);
    QStringList chosen;
    auto *field = new DesktopGlobalSearchField(
        {search.function(), [&](const SearchHit &h) { chosen.append(h.title); }}, &window);
    field->setGeometry(20, 500, 500, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    field->lineEdit()->setFocus();
    QTRY_VERIFY(field->listOpen());
    // Enter with the list open takes the highlighted hit, once.
    QTest::keyClick(field->lineEdit(), Qt::Key_Up);
    QTest::keyClick(field->lineEdit(), Qt::Key_Up);
    // The highlight starts at 0 and each Up adds one. The hits of the empty query are titled by
    // their index alone, so index 2 is the hit "2" that Enter takes.
    QCOMPARE(field->highlighted(), 2);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    QCOMPARE(chosen, QStringList{QStringLiteral("2")});
    QVERIFY(field->lineEdit()->text().isEmpty());
    QVERIFY(!field->lineEdit()->hasFocus());
    QVERIFY(!field->listOpen());

    // Blank text, list closed: nothing.
    field->lineEdit()->setFocus();
    QTRY_VERIFY(field->listOpen());
    // Empties the hits while the field keeps its focus, so Enter meets blank text with nothing to
    // choose from.
    field->model()->clear();
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    QCOMPARE(chosen.size(), 1);

    // A failed search keeps the hits shown and goes to the error log.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("<b>x</b>"));
    QTRY_COMPARE(field->hits().size(), 12);
    // A title with markup is drawn as it is.
    QVERIFY(rowTitles(field->optionList()).contains(QStringLiteral("<b>x</b>0")));
    // The flag applies to searches that start from here on. The one for the text ending in "y"
    // fails, so the first hit must still carry the title without it.
    search.fail = true;
    QTest::keyClicks(field->lineEdit(), QStringLiteral("y"));
    QTRY_VERIFY(!ErrorLogService::instance().entries().isEmpty());
    QCOMPARE(field->hits().first().title, QStringLiteral("<b>x</b>0"));
}

void TestShellSearchSettings::panelDebouncesAndFails()
{
    // The results follow the window's width less 16 pixels, up to 392: 400 gives 384, 408 gives
    // exactly 392, and 1200 stays at 392.
    QCOMPARE(RightPanelDetailSheet::sheetWidth(400), 384);
    QCOMPARE(RightPanelDetailSheet::sheetWidth(408), 392);
    QCOMPARE(RightPanelDetailSheet::sheetWidth(1200), 392);

    ScriptedSearch search;
    QWidget window;
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPointer<RightPanelDetailSheet> panel = new RightPanelDetailSheet({.onSearch = search.function()}, &window);
    QCOMPARE(panel->sheet()->width(), 392);
    // QRect::right() is x plus width minus 1, hence the 1 taken off. It is polled because the
    // sheet slides in from outside the window.
    QTRY_COMPARE(panel->sheet()->geometry().right(), window.width() - 1);
    QTRY_COMPARE(panel->model()->hits().size(), 20);
    QCOMPARE(search.queries, QStringList{QString()});

    QTest::keyClicks(panel->searchBox(), QStringLiteral("abc"));
    // Three keystrokes make one search. 100 ms after typing nothing new has been asked, then "abc"
    // goes out whole, and 200 ms more bring no further query.
    QTest::qWait(100);
    QCOMPARE(search.queries.size(), 1);
    QTRY_COMPARE(search.queries.size(), 2);
    QCOMPARE(search.queries.last(), QStringLiteral("abc"));
    QTest::qWait(200);
    QCOMPARE(search.queries.size(), 2);

    // The latest search fails: no spinner, the failure line, hits kept.
    search.fail = true;
    // The delay keeps the search under way long enough for loading() to be seen before the
    // failure.
    search.delayMs = [](const QString &) { return 30; };
    QTest::keyClicks(panel->searchBox(), QStringLiteral("d"));
    QTRY_VERIFY(panel->model()->loading());
    QTRY_VERIFY(panel->model()->failed());
    QVERIFY(!panel->model()->loading());
    auto *status = panel->findChild<QLabel *>(QStringLiteral("right-panel-status-text"));
    QCOMPARE(status->text(), QStringLiteral("搜索失败，请稍后重试"));
    QVERIFY(status->isVisible());
    QCOMPARE(panel->model()->hits().size(), 20);
    QTRY_VERIFY(!ErrorLogService::instance().entries().isEmpty());

    // The next search clears it.
    search.fail = false;
    QTest::keyClicks(panel->searchBox(), QStringLiteral("e"));
    QTRY_VERIFY(!panel->model()->failed() && !panel->model()->loading());
    QTRY_VERIFY(!status->isVisible());
    // The box has kept its text through the steps, "abc", then "d", then "e", so the new hits are
    // named after "abcde" and replace those kept during the failure.
    QCOMPARE(panel->model()->hits().first().title, QStringLiteral("abcde0"));
}

void TestShellSearchSettings::panelChoicesCloseFirst()
{
    ScriptedSearch search;
    QWidget window;
    window.resize(400, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    struct Record {
        QStringList events;
    } record;
    // The callbacks capture this by reference and read it when they run, to record whether the
    // panel is still visible. A null pointer counts as not visible.
    QPointer<RightPanelDetailSheet> panel;
    const auto open = [&] {
        panel = new RightPanelDetailSheet(
            {.selectedTab = 2,
             .onSelectTab = [&](int tab) { record.events.append(QStringLiteral("tab %1 %2").arg(tab).arg(panel && panel->isVisible())); },
             .onOpenSettings = [&] { record.events.append(QStringLiteral("settings %1").arg(panel && panel->isVisible())); },
             .onSearch = search.function(),
             .onSelectHit = [&](const SearchHit &h) { record.events.append(QStringLiteral("hit ") + h.title); }},
            &window);
    };
    open();
    QCOMPARE(panel->sheet()->width(), 384);
    QTRY_VERIFY(!panel->findChildren<SearchHitRow *>().isEmpty());
    QTest::mouseClick(panel->findChild<QWidget *>(QStringLiteral("right-panel-nav-settings")), Qt::LeftButton);
    // The 0 is what matters: the panel was already hidden when the callback ran, so whatever the
    // callback opens is not covered by it. The deletion can come later, so the pointer is polled.
    QCOMPARE(record.events, QStringList{QStringLiteral("settings 0")});
    QTRY_VERIFY(!panel);

    open();
    QTest::mouseClick(panel->findChild<QWidget *>(QStringLiteral("right-panel-nav-1")), Qt::LeftButton);
    QCOMPARE(record.events.last(), QStringLiteral("tab 1 0"));
    QTRY_VERIFY(!panel);

    open();
    // Rows arrive with the answer to the opening search, so there is nothing to click before that.
    QTRY_VERIFY(!panel->findChildren<SearchHitRow *>().isEmpty());
    auto *row = panel->findChildren<SearchHitRow *>().first();
    QTest::mouseClick(row, Qt::LeftButton);
    // The row is read after the click that closed its panel, so this relies on the panel being
    // deleted later, from the event loop, and not during the click.
    QCOMPARE(record.events.last(), QStringLiteral("hit ") + row->hit().title);
    QTRY_VERIFY(!panel);

    // The close button and Esc only close.
    open();
    QTest::keyClick(panel->searchBox(), Qt::Key_Escape);
    QTRY_VERIFY(!panel);
    // The three choices above recorded one event each; Esc adds none.
    QCOMPARE(record.events.size(), 3);
}

void TestShellSearchSettings::panelSlidesInAndGrowsItsSearchingRow()
{
    ScriptedSearch search;
    // The opening search answers late, the next one at once.
    search.delayMs = [](const QString &query) { return query.isEmpty() ? 1500 : 0; };
    QWidget window;
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPointer<RightPanelDetailSheet> panel = new RightPanelDetailSheet({.onSearch = search.function()}, &window);

    // The sheet starts just past the right edge and slides in over 220 ms.
    auto *slide = panel->findChild<QVariantAnimation *>(QStringLiteral("right-panel-slide"));
    QVERIFY(slide);
    QCOMPARE(slide->state(), QAbstractAnimation::Running);
    QCOMPARE(slide->duration(), 220);
    QCOMPARE(slide->easingCurve().type(), QEasingCurve::OutCubic);
    // No events have been handled since the panel was built, so the animation is still at its
    // start, with the sheet's left edge at x 1200, just outside the window.
    QCOMPARE(panel->sheet()->geometry(), QRect(1200, 0, 392, 800));
    // Half-way in time the ease-out cubic has covered 7/8 of the way.
    slide->pause();
    // Paused, so the clock cannot move the sheet between setting the time and reading x. 110 of
    // 220 ms is 0.5, and the curve gives 1 minus 0.5 cubed, which is 0.875. Of 392 pixels that is
    // 343, so x is 857.
    slide->setCurrentTime(110);
    QCOMPARE(panel->sheet()->x(), 1200 - 343);
    slide->resume();
    QTRY_COMPARE(slide->state(), QAbstractAnimation::Stopped);
    QCOMPARE(panel->sheet()->geometry(), QRect(1200 - 392, 0, 392, 800));

    // The searching row grows from nothing to its own height over 140 ms
    // while the search runs, and shrinks away after it.
    auto *row = panel->findChild<QWidget *>(QStringLiteral("right-panel-status"));
    auto *size = panel->findChild<QVariantAnimation *>(QStringLiteral("right-panel-status-size"));
    QVERIFY(size);
    QVERIFY(panel->model()->loading());
    QVERIFY(row->isVisible());
    QCOMPARE(size->duration(), 140);
    QCOMPARE(size->easingCurve().type(), QEasingCurve::BezierSpline);
    QCOMPARE(size->startValue().toInt(), 0);
    // The full height is taken from the animation itself, so the test asks only that it be at
    // least 16 and that the row reaches it.
    const int full = size->endValue().toInt();
    QVERIFY(full >= 16);
    QTRY_COMPARE(row->height(), full);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->model()->loading(), 10000);
    // The same animation now runs the other way, from the full height to 0, and the row is hidden
    // once it gets there.
    QCOMPARE(size->startValue().toInt(), full);
    QCOMPARE(size->endValue().toInt(), 0);
    QTRY_VERIFY(!row->isVisible());
    QCOMPARE(row->height(), 0);

    // A resize while it is shown keeps the sheet at the right edge.
    window.resize(1000, 700);
    QTRY_COMPARE(panel->sheet()->geometry(), QRect(1000 - 392, 0, 392, 700));
    panel->close();
}

void TestShellSearchSettings::settingsRowsAndValues()
{
    // The step lies at 900: one pixel less still gives the narrow 640. The page below is resized
    // across the same edge.
    QCOMPARE(SettingsPage::contentMaxWidth(900), 840);
    QCOMPARE(SettingsPage::contentMaxWidth(899), 640);

    QStringList calls;
    SettingsPage::Callbacks callbacks{
        .onForceMobileHomeChanged = [&](bool v) { calls.append(QStringLiteral("home %1").arg(v)); },
        .onThemeModeChanged = [&](const QString &v) { calls.append(QStringLiteral("theme ") + v); },
        .onDesktopTestFrameModeChanged = [&](const QString &v) { calls.append(QStringLiteral("frame ") + v); },
        .onCompetitionSpecialUrlChanged = [&](const QString &v) { calls.append(QStringLiteral("url [%1]").arg(v)); },
    };
    // The frame mode given here is not among the drop-down's choices. It must show as no
    // selection, index -1, and not as some other choice.
    SettingsPage page({.desktopTestFrameMode = QStringLiteral("ratio_4_3"), .defaultLaunchPage = "profile"},
                      callbacks);
    page.resize(899, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *content = page.findChild<QWidget *>(QStringLiteral("settingsContent"));
    QTRY_VERIFY(content->width() <= 640);
    QCOMPARE(content->maximumWidth(), 640);
    page.resize(900, 700);
    // Above 640 proves that the wider limit is in use; the width itself depends on the room the
    // page leaves.
    QTRY_VERIFY(content->width() > 640 && content->width() <= 840);
    QCOMPARE(content->maximumWidth(), 840);

    for (const char *title : {"主页强制手机布局", "题库强制手机布局", "禁用加载失败（使用本地资源）",
                              "启用错误日志入口（仅桌面）", "桌面窄版内容宽度", "外观模式", "测试：桌面画幅",
                              "默认开屏页", "公开 WriteUp 自动发布", "比赛专题地址", "全局演示模式",
                              "清除首次启动状态"}) {
        bool found = false;
        for (auto *label : page.findChildren<QLabel *>())
            found = found || label->text() == QString::fromUtf8(title);
        QVERIFY2(found, title);
    }

    auto *frame = page.findChild<QComboBox *>(QStringLiteral("desktopTestFrameMode"));
    QCOMPARE(frame->currentIndex(), -1);
    QCOMPARE(page.findChild<QComboBox *>(QStringLiteral("defaultLaunchPage"))->currentText(), QStringLiteral("我的"));
    QCOMPARE(page.findChild<QComboBox *>(QStringLiteral("themeMode"))->currentText(), QStringLiteral("跟随系统"));
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the signal is sent by hand.
    frame->setCurrentIndex(3);
    emit frame->activated(3);
    QCOMPARE(page.values().desktopTestFrameMode, QStringLiteral("ratio_21_9"));
    auto *theme = page.findChild<QComboBox *>(QStringLiteral("themeMode"));
    // Only the signal is sent, and the current index stays where it was. The page must take the
    // mode from the index the signal carries, as "theme dark" in the calls below shows.
    emit theme->activated(2);

    page.findChild<SwitchButton *>(QStringLiteral("forceMobileHome"))->click();
    QVERIFY(page.values().forceMobileHome);

    auto *url = page.findChild<QLineEdit *>(QStringLiteral("competitionSpecialUrlField"));
    url->setFocus();
    // values() keeps the text as typed, while the callback gets it trimmed. The three keys report
    // "", "a" and "a", and clear() reports "" again: the last four calls compared below.
    QTest::keyClicks(url, QStringLiteral(" a "));
    QCOMPARE(page.values().competitionSpecialUrl, QStringLiteral(" a "));
    url->clear();
    QCOMPARE(calls, (QStringList{"frame ratio_21_9", "theme dark", "home 1", "url []", "url [a]", "url [a]",
                                 "url []"}));
}

// A theme chosen on the page restyles its card at once.
void TestShellSearchSettings::settingsCardFollowsATheme()
{
    const AppTheme before = AppTheme::current();
    AppTheme::setCurrent(AppTheme::build(Brightness::Light));
    SettingsPage page({}, {});
    page.resize(900, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *card = page.findChild<SurfaceFrame *>(QStringLiteral("settingsCard"));
    QVERIFY(card);
    // Inside the border, left of the rows.
    const auto ground = [card] { return card->grab().toImage().pixelColor(4, card->height() / 2); };
    QCOMPARE(ground(), StyleHelper::surface());
    AppTheme::setCurrent(AppTheme::build(Brightness::Dark));
    // The theme is switched here without a new application palette, so the page is told of the
    // change by an event sent directly to it.
    QEvent changed(QEvent::PaletteChange);
    QCoreApplication::sendEvent(&page, &changed);
    // surface() is asked again after the switch, so this compares with the dark theme's colour.
    QCOMPARE(ground(), StyleHelper::surface());
    // The theme is process-wide, so the one found at the start is put back for the tests that
    // follow.
    AppTheme::setCurrent(before);
}

void TestShellSearchSettings::settingsResetAndEsc()
{
    int runs = 0;
    bool answer = true;
    const auto reset = [&]() -> QCoro::Task<bool> {
        ++runs;
        // Copied before the wait, so the coroutine uses none of its captures after it resumes.
        // That counts at the end of the test, where the page given this callback is deleted during
        // the wait.
        const bool result = answer;
        co_await QCoro::sleepFor(80ms);
        if (!result)
            throw std::runtime_error("disk full");
        co_return result;
    };
    auto *page = new SettingsPage({}, {.onResetFirstLaunchState = reset});
    QPointer<SettingsPage> guard(page);
    page->resize(900, 700);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page));
    auto *button = page->findChild<QPushButton *>(QStringLiteral("resetFirstLaunchButton"));
    QCOMPARE(button->text(), QStringLiteral("清除"));
    auto *ring = button->findChild<AppLoadingIndicator *>();
    QVERIFY(ring && !ring->isVisible());
    QVERIFY(!button->icon().isNull());
    button->click();
    // The first click has disabled the button, so another click would not get through. Calling the
    // handler directly shows that it turns down a second reset while one is running: runs stays at
    // 1.
    page->handleResetFirstLaunchState();
    QCOMPARE(runs, 1);
    QCOMPARE(button->text(), QStringLiteral("处理中"));
    QVERIFY(!button->isEnabled());
    // A small ring turns where the icon was, left of the label.
    QVERIFY(ring->isVisible());
    QCOMPARE(ring->size(), QSize(16, 16));
    QVERIFY(button->rect().contains(ring->geometry()));
    // Its right edge lies in the left half of the button, which leaves the middle to the label.
    QVERIFY(ring->geometry().right() < button->width() / 2);
    // In the theme's colour, not the disabled button's grey.
    QCOMPARE(ring->palette().color(QPalette::Disabled, QPalette::Highlight),
             button->palette().color(QPalette::Active, QPalette::Highlight));
    QTRY_VERIFY(button->isEnabled());
    QVERIFY(!ring->isVisible());
    QCOMPARE(runs, 1);
    // The pointer is used again after the second run, so the page must keep this SnackBar and
    // replace its text.
    auto *notice = page->findChild<SnackBar *>();
    QVERIFY(notice);
    QCOMPARE(notice->text(), QStringLiteral("已清除首次启动状态，下次启动会再次显示首启动引导"));

    // The next run throws after its wait. The page has to turn that into a notice and enable the
    // button again.
    answer = false;
    button->click();
    QTRY_VERIFY(button->isEnabled());
    QCOMPARE(notice->text(), QStringLiteral("清除失败，请稍后重试"));

    // Esc with a drop-down open closes the menu only.
    QSignalSpy closes(page, &SettingsPage::closeRequested);
    auto *theme = page->findChild<QComboBox *>(QStringLiteral("themeMode"));
    theme->showPopup();
    QTRY_VERIFY(theme->view()->isVisible());
    // The key goes to the open list, where a real one would land. The page must not take it as its
    // own, so the count stays 0 until Esc is sent to the page itself.
    QTest::keyClick(theme->view(), Qt::Key_Escape);
    QTRY_VERIFY(!theme->view()->isVisible());
    QCOMPARE(closes.count(), 0);
    QTest::keyClick(page, Qt::Key_Escape);
    QCOMPARE(closes.count(), 1);

    // Closing mid-reset: nothing shows and nothing fails.
    answer = true;
    button->click();
    // The reset still has most of its 80 ms to wait when the page goes. The 150 ms that follow let
    // it resume with the page already deleted.
    delete page;
    QTest::qWait(150);
    QVERIFY(!guard);
    // init() emptied the log, so this covers the whole test: the "disk full" thrown earlier was
    // handled by the page as well and did not reach the uncaught handler.
    QVERIFY(ErrorLogService::instance().entries().isEmpty());
}

ZLDK_TEST_MAIN(TestShellSearchSettings)
#include "test_shell_search_settings.moc"
