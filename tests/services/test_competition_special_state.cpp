/*
 * Drives the special competition page state with a hand-moved clock, so spans of seconds are
 * checked to the millisecond without waiting. The timer test replays a list of steps on a new
 * state, turns the two visibility flags into a short text after each step and compares the whole
 * sequence. The other tests destroy a started state to see that its timers go with it, and report
 * a blocked address scheme to see which notice is emitted.
 */
#include "test_support.h"

#include "services/community/competition_special_web_view_page_state.h"
#include "services/core/manual_time_source.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zl;

namespace {

// "E" while the exit button shows, "H" while the demo hint shows, "-" for neither.
QString flags(const CompetitionSpecialWebViewPageState &state)
{
    QString out;
    if (state._exitVisible)
        out += u'E';
    if (state._demoHintVisible)
        out += u'H';
    return out.isEmpty() ? QStringLiteral("-") : out;
}

} // namespace

class TestCompetitionSpecialState : public QObject {
    Q_OBJECT

private slots:
    void timers_data();
    void timers();
    void goingStopsTheTimers();
    void blockedSchemeIsNamed_data();
    void blockedSchemeIsNamed();
};

void TestCompetitionSpecialState::timers_data()
{
    // Steps: "start", "+ms" (time passes), "move" (an interaction); the flags after each.
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("exit hides at 2 s, comes back at a move, hides 2 s later; no hint")
        << false << QStringList{"start", "+1999", "+1", "move", "+1999", "+1"}
        << QStringList{"E", "E", "-", "E", "E", "-"};
    // The button would be gone at 2000 ms if moves did not count. The moves at 1500 and 3000 push
    // the end to 5000, so it still shows at 4999.
    QTest::newRow("each move restarts the time")
        << false << QStringList{"start", "+1500", "move", "+1500", "move", "+1999", "+1"}
        << QStringList{"E", "E", "E", "E", "E", "E", "-"};
    QTest::newRow("demo: hint goes at 3 s, exit at 4 s")
        << true << QStringList{"start", "+2999", "+1", "+999", "+1"} << QStringList{"EH", "EH", "E", "E", "-"};
    // The move at 1000 ms takes the hint away at once and restarts the exit time, which therefore
    // ends at 5000 instead of 4000.
    QTest::newRow("demo: the first move hides the hint before 3 s; exit stays 4 s after it")
        << true << QStringList{"start", "+1000", "move", "+3999", "+1", "move"}
        << QStringList{"EH", "EH", "E", "E", "-", "E"};
    QTest::newRow("demo: the hint never comes back")
        << true << QStringList{"start", "+3000", "+1000", "move", "+5000", "move"}
        << QStringList{"EH", "E", "-", "E", "-", "E"};
}

void TestCompetitionSpecialState::timers()
{
    QFETCH(bool, demo);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, after);
    ManualTimeSource time;
    CompetitionSpecialWebViewPageState state(QUrl(QStringLiteral("https://cup.example/")), demo, time);
    // The exit button shows from construction on, while the hint waits for start(), even in the
    // demo rows.
    QCOMPARE(flags(state), QStringLiteral("E"));
    QStringList seen;
    for (const QString &step : steps) {
        // Anything that is neither "start" nor "move" is taken as a time step: mid(1) drops the
        // plus sign, so "+1999" advances the clock by 1999 ms.
        if (step == u"start")
            state.start();
        else if (step == u"move")
            state._onUserInteraction();
        else
            time.advanceMs(step.mid(1).toInt());
        seen << flags(state);
    }
    QCOMPARE(seen, after);
}

void TestCompetitionSpecialState::goingStopsTheTimers()
{
    // The clock is declared before the state, so it is still there when the state's timers are
    // removed from it.
    ManualTimeSource time;
    auto state = std::make_unique<CompetitionSpecialWebViewPageState>(QUrl(QStringLiteral("https://cup.example/")), true, time);
    state->start();
    // A second start changes nothing.
    state->start();
    QCOMPARE(time.activeCount(), 2);
    state.reset();
    QCOMPARE(time.activeCount(), 0);
    // Moving the clock past both limits would run any callback still bound to the destroyed state.
    time.advanceMs(10000);
}

void TestCompetitionSpecialState::blockedSchemeIsNamed_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("notice");
    QTest::newRow("mailto") << "mailto" << "仅支持 http/https，已拦截: mailto";
    QTest::newRow("custom") << "zldk-lab" << "仅支持 http/https，已拦截: zldk-lab";
    QTest::newRow("no address") << "" << "仅支持 http/https，已拦截: ";
}

void TestCompetitionSpecialState::blockedSchemeIsNamed()
{
    QFETCH(QString, scheme);
    QFETCH(QString, notice);
    ManualTimeSource time;
    CompetitionSpecialWebViewPageState state(QUrl(QStringLiteral("https://cup.example/")), false, time);
    // The spy has to be connected before the call, as it records only what is emitted afterwards.
    QSignalSpy notices(&state, &CompetitionSpecialWebViewPageState::notice);
    state._onNavigationBlocked(scheme);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().first().toString(), notice);
}

ZLDK_TEST_GUILESS_MAIN(TestCompetitionSpecialState)
#include "test_competition_special_state.moc"
