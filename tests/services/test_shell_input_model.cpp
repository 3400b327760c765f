#include "services/shell/shell_input_model.h"
#include "services/workspace/manual_workspace_timers.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace zl;

class TestShellInputModel : public QObject {
    Q_OBJECT
private slots:
    void wheelTargets_data();
    void wheelTargets();
    void wheelLock();
    void menuHandle();
    void tabCycle();
};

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
    QTest::newRow("home past snap down") << 0 << 800.0 << 800.0 << 2200.0 << 1 << 1504.0;
    QTest::newRow("home near snap up") << 0 << 805.0 << 800.0 << 2200.0 << -1 << 0.0;
    QTest::newRow("home beyond snap up") << 0 << 807.0 << 800.0 << 2200.0 << -1 << 103.0;
    QTest::newRow("home at the end") << 0 << 2200.0 << 800.0 << 2200.0 << 1 << 2200.0;
    QTest::newRow("bank up to top") << 1 << 100.0 << 1000.0 << 3000.0 << -1 << 0.0;
    QTest::newRow("bank down") << 1 << 0.0 << 800.0 << 2200.0 << 1 << 704.0;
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
    ManualWorkspaceTimers timers;
    ShellInputModel model(timers);
    QVERIFY(model.takeWheelNotch());
    timers.advanceMs(259);
    QVERIFY(!model.takeWheelNotch());
    // The ignored notch does not extend the lock.
    timers.advanceMs(1);
    QVERIFY(model.takeWheelNotch());
}

void TestShellInputModel::menuHandle()
{
    ManualWorkspaceTimers timers;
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
    QCOMPARE(changes.count(), 7);
}

void TestShellInputModel::tabCycle()
{
    QCOMPARE(ShellInputModel::cycledTab(3, false), 0);
    QCOMPARE(ShellInputModel::cycledTab(0, true), 3);
    QCOMPARE(ShellInputModel::cycledTab(1, false), 2);
    QCOMPARE(ShellInputModel::cycledTab(2, true), 1);
}

ZLDK_TEST_GUILESS_MAIN(TestShellInputModel)
#include "test_shell_input_model.moc"
