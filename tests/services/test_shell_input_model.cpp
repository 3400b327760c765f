/*
 * Pins down how the shell's input model behaves: wheel paging, the auto-hiding menu handle, tab
 * cycling, the joystick that scrolls a page, the edge swipe that hides the panel and the mobile
 * bottom bar. The pure rules are called as static functions, partly from data tables. The timed
 * rules run on a ManualTimeSource, so time moves only through advanceMs and a limit can be tested
 * to the millisecond. Where a test needs a page, FakeScroll supplies it through the ScrollAccess
 * functions and records what the model does to it.
 */
#include "services/shell/shell_input_model.h"
#include "services/core/manual_time_source.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace zl;

// QTest runs each private slot as a test and first calls the slot with the same name plus _data to
// fill its table, so the two names of such a pair must change together.
class TestShellInputModel : public QObject {
    Q_OBJECT
private slots:
    void wheelTargets_data();
    void wheelTargets();
    void wheelLock();
    void menuHandle();
    void tabCycle();
    void joystickSpeed_data();
    void joystickSpeed();
    void joystickHeldScrolls();
    void panelFollowOffset_data();
    void panelFollowOffset();
    void edgeSwipeAndThumb();
    void mobileBottomBar();
};

namespace {

// A page the joystick scrolls: records every jump and keeps the position.
struct FakeScroll {
    std::optional<ShellInputModel::ScrollPosition> at;
    QList<double> jumps;

    ShellInputModel::ScrollAccess access()
    {
        // Both functions capture this, so the struct must stay at its address for as long as the
        // model may call them.
        return {[this] { return at; },
                [this](double to) {
                    jumps.append(to);
                    at->pixels = to;
                }};
    }
};

} // namespace

void TestShellInputModel::wheelTargets_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<double>("pixels");
    QTest::addColumn<double>("viewport");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("direction");
    QTest::addColumn<double>("target"); // -1: no paging

    // Home: a notch down inside the first screen lands one screen down.
    QTest::newRow("home top down") << 0 << 0.0 << 800.0 << 2200.0 << 1 << 800.0;
    // One page is 0.88 of the viewport: 800 * 0.88 = 704, and 800 + 704 = 1504.
    QTest::newRow("home past snap down") << 0 << 800.0 << 800.0 << 2200.0 << 1 << 1504.0;
    // Going up, a position a few pixels past the first screen still counts as being on it: 805
    // goes back to 0, while 807 pages normally to 807 - 704 = 103.
    QTest::newRow("home near snap up") << 0 << 805.0 << 800.0 << 2200.0 << -1 << 0.0;
    QTest::newRow("home beyond snap up") << 0 << 807.0 << 800.0 << 2200.0 << -1 << 103.0;
    // The target is kept inside the page: 2200 + 704 is cut to 2200, and in the next row 100 - 880
    // is raised to 0.
    QTest::newRow("home at the end") << 0 << 2200.0 << 800.0 << 2200.0 << 1 << 2200.0;
    QTest::newRow("bank up to top") << 1 << 100.0 << 1000.0 << 3000.0 << -1 << 0.0;
    QTest::newRow("bank down") << 1 << 0.0 << 800.0 << 2200.0 << 1 << 704.0;
    // A page is at least 280, so 300 * 0.88 = 264 is lifted to 280. The next row limits that
    // minimum to the viewport: 200 pages by 200 and skips no content.
    QTest::newRow("small viewport") << 1 << 0.0 << 300.0 << 2200.0 << 1 << 280.0;
    QTest::newRow("tiny viewport pages by itself") << 1 << 0.0 << 200.0 << 2200.0 << 1 << 200.0;
    QTest::newRow("chat") << 2 << 0.0 << 800.0 << 2200.0 << 1 << -1.0;
    QTest::newRow("profile") << 3 << 0.0 << 800.0 << 2200.0 << 1 << -1.0;
    QTest::newRow("no delta") << 1 << 0.0 << 800.0 << 2200.0 << 0 << -1.0;
}

void TestShellInputModel::wheelTargets()
{
    QFETCH(int, tab);
    QFETCH(double, pixels);
    QFETCH(double, viewport);
    QFETCH(double, maximum);
    QFETCH(int, direction);
    QFETCH(double, target);
    const auto got = ShellInputModel::wheelTarget(tab, {pixels, 0, maximum, viewport}, direction);
    if (target < 0) {
        QVERIFY(!got);
        return;
    }
    QVERIFY(got);
    QCOMPARE(*got, target);
}

void TestShellInputModel::wheelLock()
{
    ManualTimeSource timers;
    ShellInputModel model(timers);
    QVERIFY(model.takeWheelNotch());
    // The lock lasts 260 ms from the notch that was taken. The refusal at 259 ms must not restart
    // it, or the call one millisecond later would fail as well.
    timers.advanceMs(259);
    QVERIFY(!model.takeWheelNotch());
    // The ignored notch does not extend the lock.
    timers.advanceMs(1);
    QVERIFY(model.takeWheelNotch());
}

void TestShellInputModel::menuHandle()
{
    ManualTimeSource timers;
    ShellInputModel model(timers);
    QSignalSpy changes(&model, &ShellInputModel::menuVisibleChanged);
    QVERIFY(model.menuVisible());
    timers.advanceMs(1799);
    QVERIFY(model.menuVisible());
    timers.advanceMs(1);
    QVERIFY(!model.menuVisible());

    // Narrow windows never show it.
    model.pointerActivity(false);
    QVERIFY(!model.menuVisible());
    model.pointerActivity(true);
    QVERIFY(model.menuVisible());
    // New activity restarts the 1800 ms countdown. At 2000 ms after the first call the handle is
    // still there, because only 1000 ms have passed since the second; it goes at 1000 + 1800 =
    // 2800 ms.
    timers.advanceMs(1000);
    model.pointerActivity(true);
    timers.advanceMs(1000);
    QVERIFY(model.menuVisible());
    timers.advanceMs(800);
    QVERIFY(!model.menuVisible());

    // The open panel hides it and keeps it hidden; closing shows it again.
    model.pointerActivity(true);
    model.setRightPanelOpen(true);
    QVERIFY(!model.menuVisible());
    model.pointerActivity(true);
    QVERIFY(!model.menuVisible());
    timers.advanceMs(5000);
    model.setRightPanelOpen(false);
    QVERIFY(model.menuVisible());
    timers.advanceMs(1800);
    QVERIFY(!model.menuVisible());
    // Hide, show, hide, show, hide by the panel, show by its closing, hide. Calls that leave the
    // state as it was emit nothing.
    QCOMPARE(changes.count(), 7);
}

void TestShellInputModel::tabCycle()
{
    QCOMPARE(ShellInputModel::cycledTab(3, false), 0);
    QCOMPARE(ShellInputModel::cycledTab(0, true), 3);
    QCOMPARE(ShellInputModel::cycledTab(1, false), 2);
    QCOMPARE(ShellInputModel::cycledTab(2, true), 1);
}

void TestShellInputModel::joystickSpeed_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("speed");

    QTest::newRow("rest") << 0.0 << 0.0;
    // The rows fit 6000 * (offset / 150)^2.5 with the sign of the offset: 0.5^2.5 is about
    // 0.17678, which gives 1060.66. The high power keeps small pulls slow.
    QTest::newRow("half down") << 75.0 << 1060.66;
    QTest::newRow("half up") << -75.0 << -1060.66;
    QTest::newRow("full") << 150.0 << 6000.0;
    QTest::newRow("beyond full stays at the maximum") << 400.0 << 6000.0;
    QTest::newRow("beyond full up") << -400.0 << -6000.0;
}

void TestShellInputModel::joystickSpeed()
{
    QFETCH(double, offset);
    QFETCH(double, speed);
    QVERIFY2(std::abs(ShellInputModel::calcVelocity(offset) - speed) < 0.01,
             qPrintable(QString::number(ShellInputModel::calcVelocity(offset))));
}

void TestShellInputModel::joystickHeldScrolls()
{
    ManualTimeSource timers;
    ShellInputModel model(timers);
    FakeScroll page;
    page.at = ShellInputModel::ScrollPosition{0, 0, 20000, 800};
    model.setScrollAccess(page.access());

    model.dragStart(300);
    QVERIFY(model.dragging());
    // Pulled far beyond the range: the offset and the knob stop at the edge.
    model.dragUpdate(700);
    // The pull of 700 - 300 = 400 is cut to 150, and the knob moves by 0.3 of the offset: 150 *
    // 0.3 = 45.
    QCOMPARE(model.joystickOffset(), 150.0);
    QCOMPARE(model.knobShiftY(), 45.0);
    timers.advanceMs(1000);
    // Ticks come every 16 ms, so 1000 ms hold 62 whole ones, each moving the page by 6000 * 0.016
    // = 96.
    QCOMPARE(page.jumps.size(), 62);
    QCOMPARE(page.jumps.first(), 96.0);
    QCOMPARE(page.jumps.at(1) - page.jumps.at(0), 96.0);
    QCOMPARE(page.at->pixels, 62 * 96.0);
    QCOMPARE(model.joystickVelocity(), 6000.0);

    // At the end it stops there; pulled up it comes back.
    page.at->pixels = 19950;
    // Two ticks fall into these 32 ms. The first would reach 20046 and is cut to the maximum.
    timers.advanceMs(32);
    QCOMPARE(page.at->pixels, 20000.0);
    model.dragUpdate(300 - 75);
    timers.advanceMs(16);
    QVERIFY(std::abs(page.at->pixels - (20000 - 1060.66 * 0.016)) < 0.01);

    // Without a scroll view the timer keeps ticking and moves nothing.
    page.at.reset();
    timers.advanceMs(160);
    QVERIFY(model.joystickTicking());

    model.dragEnd();
    QVERIFY(!model.dragging());
    QVERIFY(!model.joystickTicking());
    QCOMPARE(model.joystickOffset(), 0.0);
    QCOMPARE(model.joystickVelocity(), 0.0);
}

void TestShellInputModel::panelFollowOffset_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("open");
    QTest::addColumn<double>("offset");

    QTest::newRow("closed") << 400.0 << false << 0.0;
    QTest::newRow("wide window") << 800.0 << true << -370.0;
    // This row and the next are 74 less the width: 74 - 408 = -334 and 74 - 300 = -226. At 60 the
    // same sum would turn positive, so 0 is expected, and at 800 the shift stops at -370.
    QTest::newRow("at 408") << 408.0 << true << -334.0;
    QTest::newRow("below 408 the panel is the width less 16") << 300.0 << true << -226.0;
    QTest::newRow("below 74 the knob stays") << 60.0 << true << 0.0;
}

void TestShellInputModel::panelFollowOffset()
{
    QFETCH(double, width);
    QFETCH(bool, open);
    QFETCH(double, offset);
    QCOMPARE(ShellInputModel::panelFollowOffsetX(width, open), offset);
}

void TestShellInputModel::edgeSwipeAndThumb()
{
    ManualTimeSource timers;
    ShellInputModel model(timers);
    FakeScroll page;
    page.at = ShellInputModel::ScrollPosition{0, 0, 1000, 800};
    model.setScrollAccess(page.access());
    const QSizeF window(400, 800);
    QVERIFY(model.panelVisible());
    QVERIFY(ShellInputModel::isScrollAssistNeeded(page.at));
    QVERIFY(!ShellInputModel::isScrollAssistNeeded(ShellInputModel::ScrollPosition{0, 0, 180, 800}));

    // While the panel shows, the thumb keeps its start value.
    page.at->pixels = 500;
    model.updateScrollIndicator();
    QCOMPARE(model.scrollFraction(), 0.0);

    // A press on the panel itself does not swipe it away.
    model.edgePointerDown({370, 400}, window);
    model.edgePointerMove({395, 400}, window);
    QVERIFY(model.panelVisible());
    model.edgePointerUp();
    // From the page towards the edge: short of the band nothing, inside it the panel goes.
    model.edgePointerDown({200, 400}, window);
    // On this page the band is the last 48 pixels of the window: 400 - 48 = 352.
    model.edgePointerMove({351, 400}, window);
    QVERIFY(model.panelVisible());
    model.edgePointerMove({352, 400}, window);
    QVERIFY(!model.panelVisible());
    model.edgePointerUp();

    model.updateScrollIndicator();
    QCOMPARE(model.scrollFraction(), 0.5);
    // Changes under 0.01 are not shown.
    page.at->pixels = 509;
    model.updateScrollIndicator();
    QCOMPARE(model.scrollFraction(), 0.5);
    // A position past the maximum is cut to a fraction of 1; without a position the fraction falls
    // back to 0.
    page.at->pixels = 2000;
    model.updateScrollIndicator();
    QCOMPARE(model.scrollFraction(), 1.0);
    page.at.reset();
    model.updateScrollIndicator();
    QCOMPARE(model.scrollFraction(), 0.0);

    // A short page needs the band closer to the edge.
    model.setPanelVisible(true);
    page.at = ShellInputModel::ScrollPosition{0, 0, 100, 800};
    model.edgePointerDown({200, 400}, window);
    // With a range of only 100 the band is 40 pixels wide and starts at 400 - 40 = 360. The height
    // counts too: at 360 the panel stays while the pointer is at height 700 and goes once it is
    // back at 400.
    model.edgePointerMove({359, 400}, window);
    QVERIFY(model.panelVisible());
    model.edgePointerMove({360, 700}, window);
    QVERIFY(model.panelVisible());
    model.edgePointerMove({360, 400}, window);
    QVERIFY(!model.panelVisible());
}

void TestShellInputModel::mobileBottomBar()
{
    ManualTimeSource timers;
    ShellInputModel model(timers);
    QSignalSpy changes(&model, &ShellInputModel::changed);

    // The desktop always shows it.
    model.mobileUserScroll(1, true);
    QVERIFY(model.mobileBottomBarVisible());

    // A fling down hides it at once; it comes back 220 ms after the end.
    model.mobileUserScroll(1, false);
    QVERIFY(!model.mobileBottomBarVisible());
    model.mobileUserScroll(1, false);
    QCOMPARE(changes.count(), 1);
    model.mobileScrollEnd(false);
    timers.advanceMs(219);
    QVERIFY(!model.mobileBottomBarVisible());
    // Scrolling down again cancels the reveal.
    model.mobileUserScroll(1, false);
    timers.advanceMs(500);
    QVERIFY(!model.mobileBottomBarVisible());
    model.mobileUserScroll(0, false);
    timers.advanceMs(220);
    QVERIFY(model.mobileBottomBarVisible());

    // Scrolling up shows it immediately.
    model.mobileUserScroll(1, false);
    model.mobileUserScroll(-1, false);
    QVERIFY(model.mobileBottomBarVisible());
    // Hide, delayed reveal, hide, immediate show. The cancelled reveal and the repeated scroll
    // down add nothing.
    QCOMPARE(changes.count(), 4);
}

ZLDK_TEST_GUILESS_MAIN(TestShellInputModel)
#include "test_shell_input_model.moc"
