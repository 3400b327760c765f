/*
 * Tests the home page's number rules, the competition address parser and the hover preview state,
 * mostly with table-driven Qt tests. A data function fills the rows, and the test it is named
 * after fetches one row per run. The layout rules share one table, whose first column picks the
 * function to call. The hover test replays scripted steps on ArticleHoverState and fires its timer
 * by hand, so no test waits for real time.
 */
#include "services/community/article_hover_state.h"
#include "services/community/home_rules.h"
#include "test_support.h"

#include <QTest>

#include <limits>
#include <memory>

using namespace zl;

namespace {

// Fires only when the test says so.
class ManualHoverTimer : public HoverTimer {
public:
    // Holds only the newest callback, so a second start replaces the first. The delay is recorded,
    // not waited for.
    void start(int ms, std::function<void()> fire) override
    {
        lastMs = ms;
        m_fire = std::move(fire);
    }
    // Leaves lastMs alone, so the delay can still be checked after a cancel.
    void cancel() override { m_fire = nullptr; }
    bool pending() const override { return bool(m_fire); }
    void fire()
    {
        // The member is emptied before the call because the callback may start the timer again,
        // and clearing it afterwards would wipe that new callback. A moved-from std::function has
        // an unspecified state, hence the explicit nullptr.
        auto f = std::move(m_fire);
        m_fire = nullptr;
        if (f)
            f();
    }
    int lastMs = 0;

private:
    std::function<void()> m_fire;
};

} // namespace

// QtTest runs the private slots as tests and pairs a slot with its rows by the _data suffix, so
// rename both together. Q_OBJECT in a source file also needs the moc include at the end.
class TestHomeRules : public QObject {
    Q_OBJECT

private slots:
    void pageCount_data();
    void pageCount();
    void answerPageHoldsRoomForOneStep();
    void layoutRules_data();
    void layoutRules();
    void narrowRule_data();
    void narrowRule();
    void competitionAddress_data();
    void competitionAddress();
    void hover_data();
    void hover();
};

void TestHomeRules::pageCount_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("count");
    // An empty list still has one page.
    QTest::newRow("total 0") << qint64(0) << qint64(6) << qint64(1);
    QTest::newRow("size 0 divides by 1") << qint64(7) << qint64(0) << qint64(7);
    // Rounds up: 7 items at 6 a page leave one over, which needs page 2, while 12 fill exactly 2.
    QTest::newRow("remainder") << qint64(7) << qint64(6) << qint64(2);
    QTest::newRow("exact") << qint64(12) << qint64(6) << qint64(2);
    // 10,000,000 / 6 rounds up to 1,666,667, which is held to the cap of 99999.
    QTest::newRow("ten million") << qint64(10'000'000) << qint64(6) << qint64(99999);
    // Rounding up by adding size - 1 to this total would overflow before the division.
    QTest::newRow("largest total") << std::numeric_limits<qint64>::max() << qint64(6) << qint64(99999);
    QTest::newRow("largest total, size 1") << std::numeric_limits<qint64>::max() << qint64(1) << qint64(99999);
    QTest::newRow("negative total") << qint64(-5) << qint64(6) << qint64(1);
    // A negative size is not treated as 1 the way zero is, since that would give 50 pages here.
    QTest::newRow("negative size") << qint64(50) << qint64(-6) << qint64(1);
    // This value has no positive counterpart in qint64, so negating it would overflow.
    QTest::newRow("smallest size") << qint64(50) << std::numeric_limits<qint64>::min() << qint64(1);
}

void TestHomeRules::pageCount()
{
    QFETCH(qint64, total);
    QFETCH(qint64, size);
    QFETCH(qint64, count);
    QCOMPARE(home::pageCount(total, size), count);
}

void TestHomeRules::answerPageHoldsRoomForOneStep()
{
    QCOMPARE(home::answerPage(0), 1);
    QCOMPARE(home::answerPage(-7), 1);
    // The upper bound stops one short of the largest int so that page + 1 still fits.
    QCOMPARE(home::answerPage(std::numeric_limits<qint64>::max()), std::numeric_limits<int>::max() - 1);
    ZeltoPubMeta meta{std::numeric_limits<qint64>::max(), 6, 10, true};
    QCOMPARE(home::morePage(meta), std::numeric_limits<int>::max());
    // With the last flag false there is no step, so the page stays 3.
    meta = {3, 6, 10, false};
    QCOMPARE(home::morePage(meta), 3);
    // 13 items at 6 a page round up to 3 pages.
    QCOMPARE(home::pagerText(ZeltoPubMeta{2, 6, 13, true}), QStringLiteral("第 2 / 3 页"));
}

void TestHomeRules::layoutRules_data()
{
    QTest::addColumn<QString>("rule");
    // The meaning of a and b depends on the rule: for "mobile" they are the forced flag and the
    // width, for "hero" the width and the height.
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("expected");

    QTest::newRow("form 1023") << "mobile" << 0 << 1023 << 1;
    QTest::newRow("form 1024") << "mobile" << 0 << 1024 << 0;
    QTest::newRow("form forced") << "mobile" << 1 << 2400 << 1;
    // This rule receives only the width, so forcing the mobile layout cannot affect it.
    QTest::newRow("loading laid out for the desktop on a wide forced window") << "desktopLoading" << 0 << 1440 << 1;
    QTest::newRow("loading narrow") << "desktopLoading" << 0 << 1023 << 0;
    QTest::newRow("banner 760") << "hero" << 760 << 900 << 300;
    QTest::newRow("banner 761") << "hero" << 761 << 900 << 440;
    QTest::newRow("banner full height") << "heroFull" << 1440 << 900 << 900;
    // With 30 as b, the results lie 56 above it on the desktop and 84 above it on mobile.
    QTest::newRow("bottom room desktop") << "bottom" << 1024 << 30 << 86;
    QTest::newRow("bottom room mobile") << "bottom" << 1023 << 30 << 114;
    // Placeholders fill the row up to six: 6 - 2 = 4. Eight projects give 0, not -2.
    QTest::newRow("two projects, four placeholders") << "placeholders" << 2 << 0 << 4;
    QTest::newRow("none, six placeholders") << "placeholders" << 0 << 0 << 6;
    QTest::newRow("eight, none") << "placeholders" << 8 << 0 << 0;
    QTest::newRow("list 1159") << "listWide" << 1159 << 3 << 0;
    QTest::newRow("list 1160") << "listWide" << 1160 << 3 << 1;
    // Width alone is not enough; the wide list also needs at least one post.
    QTest::newRow("list 1160 without posts") << "listWide" << 1160 << 0 << 0;
    QTest::newRow("header 559") << "headerInline" << 559 << 0 << 0;
    QTest::newRow("header 560") << "headerInline" << 560 << 0 << 1;
}

void TestHomeRules::layoutRules()
{
    QFETCH(QString, rule);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, expected);
    // No row expects -1, so a misspelt rule name fails instead of passing unnoticed.
    int got = -1;
    if (rule == "mobile")
        got = home::useMobileLayout(a, b);
    else if (rule == "desktopLoading")
        got = home::desktopLoadingLayout(b);
    else if (rule == "hero")
        got = home::heroHeight(false, a, b);
    else if (rule == "heroFull")
        got = home::heroHeight(true, a, b);
    else if (rule == "bottom")
        got = home::pageBottomSafeInset(a, b);
    else if (rule == "placeholders")
        got = home::placeholderCount(a);
    else if (rule == "listWide")
        got = home::articleListWide(a, b);
    else if (rule == "headerInline")
        got = home::articleHeaderInline(a);
    QCOMPARE(got, expected);
}

void TestHomeRules::narrowRule_data()
{
    QTest::addColumn<bool>("setting");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("inset");
    // The insets fit a 1080-wide column, centred and held between 16 and 640 a side. 1400 leaves
    // 320, so 160 each; 1100 would give 10 and is raised to 16; 2500 would give 710 and is lowered
    // to 640.
    QTest::newRow("1099") << true << 1099 << false << 16;
    QTest::newRow("1100") << true << 1100 << true << 16;
    QTest::newRow("1400") << true << 1400 << true << 160;
    QTest::newRow("2500") << true << 2500 << true << 640;
    QTest::newRow("off") << false << 2500 << false << 16;
}

void TestHomeRules::narrowRule()
{
    QFETCH(bool, setting);
    QFETCH(int, width);
    QFETCH(bool, active);
    QFETCH(int, inset);
    QCOMPARE(home::narrowContentActive(setting, width), active);
    QCOMPARE(home::narrowSideInset(setting, width), inset);
}

void TestHomeRules::competitionAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url");   // empty: refused
    // U+3000 is the ideographic space, which must count as blank too.
    QTest::newRow("blank") << " \u3000 " << "";
    QTest::newRow("bare host") << " example.com/cup " << "https://example.com/cup";
    // Read as a plain URL, "localhost" would be the scheme here; digits after the colon must make
    // it a port.
    QTest::newRow("host and port") << "localhost:8080" << "https://localhost:8080";
    QTest::newRow("host, port and path") << "example.com:8443/x" << "https://example.com:8443/x";
    QTest::newRow("http kept") << "http://example.com" << "http://example.com";
    QTest::newRow("scheme in any case") << "HTTPS://Example.com/a" << "https://example.com/a";
    QTest::newRow("mailto") << "mailto:a@b" << "";
    QTest::newRow("javascript") << "javascript:alert(1)" << "";
    QTest::newRow("data") << "data:text/html,x" << "";
    QTest::newRow("file") << "file:///etc/passwd" << "";
    QTest::newRow("ftp") << "ftp://example.com" << "";
    QTest::newRow("no host") << "https://" << "";
}

void TestHomeRules::competitionAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, url);
    const std::optional<QUrl> got = home::competitionAddress(text);
    // A refusal becomes a null QString, which compares equal to the empty string in the row.
    QCOMPARE(got ? got->toString() : QString(), url);
}

void TestHomeRules::hover_data()
{
    // Steps: "row:id", "cand:id", "fire", "exitPreview", "exitArea", "list:a,b"
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("hovered");   // "-" = none
    QTest::addColumn<bool>("locked");

    QTest::newRow("a row rests 80 ms") << QStringList{"row:a", "fire"} << "a" << false;
    // Leaving the area must drop the waiting preview, so the later fire opens nothing.
    QTest::newRow("leaving within 80 ms shows nothing") << QStringList{"row:a", "exitArea", "fire"} << "-" << false;
    QTest::newRow("a sweep previews where it rests")
        << QStringList{"row:a", "row:b", "row:c", "fire"} << "c" << false;
    // The candidate waits for a rest just as a row does, and the lock comes with the swap.
    QTest::newRow("a candidate swaps in and locks")
        << QStringList{"row:a", "fire", "cand:b", "fire"} << "b" << true;
    QTest::newRow("locked: further candidates do nothing")
        << QStringList{"row:a", "fire", "cand:b", "fire", "cand:c", "fire"} << "b" << true;
    QTest::newRow("locked: rows still change the preview")
        << QStringList{"row:a", "fire", "cand:b", "fire", "row:c", "fire"} << "c" << true;
    QTest::newRow("leaving the column ends the lock, the preview stays")
        << QStringList{"row:a", "fire", "cand:b", "fire", "exitPreview", "cand:c", "fire"} << "c" << true;
    // Here exitPreview comes while cand:c is still waiting and nothing is locked, so the wait
    // survives and the fire shows c and locks again.
    QTest::newRow("leaving the column before a candidate locks cancels nothing")
        << QStringList{"row:a", "fire", "cand:b", "fire", "exitPreview", "row:d", "cand:c", "exitPreview", "fire"}
        << "c" << true;
    QTest::newRow("leaving the area closes and unlocks")
        << QStringList{"row:a", "fire", "cand:b", "fire", "exitArea"} << "-" << false;
    // The list a,c lacks b, so the preview closes, but only the hovered id is cleared.
    QTest::newRow("a reload without the post closes it, the lock stays")
        << QStringList{"row:a", "fire", "cand:b", "fire", "list:a,c"} << "-" << true;
    QTest::newRow("a reload with the post keeps it")
        << QStringList{"row:a", "fire", "list:c,a"} << "a" << false;
}

void TestHomeRules::hover()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, hovered);
    QFETCH(bool, locked);
    auto timer = std::make_unique<ManualHoverTimer>();
    // Taken before the move, because the state then owns the timer. It stays valid as long as
    // state lives, which is to the end of this test.
    ManualHoverTimer *clock = timer.get();
    ArticleHoverState state(std::move(timer));
    for (const QString &step : steps) {
        const QString arg = step.section(':', 1);
        if (step.startsWith("row:"))
            state.enterRow(arg);
        else if (step.startsWith("cand:"))
            state.enterCandidate(arg);
        else if (step == "fire")
            clock->fire();
        else if (step == "exitPreview")
            state.leavePreview();
        else if (step == "exitArea")
            state.leaveArea();
        else if (step.startsWith("list:"))
            state.setArticleIds(arg.split(','));
    }
    QCOMPARE(state.hoveredId().value_or("-"), hovered);
    QCOMPARE(state.candidateLocked(), locked);
    // Each script begins with row:a, so the timer has been started at least once by now.
    QCOMPARE(clock->lastMs, ArticleHoverState::kRestMs);
}

ZLDK_TEST_GUILESS_MAIN(TestHomeRules)
#include "test_home_rules.moc"
