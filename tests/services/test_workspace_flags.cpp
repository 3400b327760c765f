/*
 * Checks how flags are found in shell, AI and WriteUp text, first on `WorkspaceFlagScanner` alone
 * and then through the workspace state. Text enters by `ingest()` or `ingestShellOutput()`, waits
 * in a pending queue and is scanned by a timer or by `flush()`; new hits join the suspects, from
 * which `ignore()` and `confirm()` remove them for good. `ManualTimeSource` stands still between
 * calls, so a case has to advance it, if only by 0 ms, before a timed scan shows its result. The
 * state cases also run the event loop for network replies and shell frames.
 */
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "services/core/auth_store.h"
#include "services/core/manual_time_source.h"
#include "services/workspace/question_solving_workspace_state.h"
#include "services/workspace/workspace_flag_scanner.h"

#include <QTest>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

// Keeps order and repeats, so a comparison also catches a flag listed twice. Source and match are
// lost here and are checked separately.
QStringList flagsOf(const QList<FlagSuspect> &suspects)
{
    QStringList out;
    for (const FlagSuspect &s : suspects)
        out << s.flag;
    return out;
}

} // namespace

// Qt Test runs the private slots in the order of declaration and feeds each test from the slot of
// the same name with `_data` added.
class TestWorkspaceFlags : public QObject {
    Q_OBJECT

private slots:
    void candidates_data();
    void candidates();
    void compare_data();
    void compare();
    void sourceLabels();
    void listedOnceIgnoredAndConfirmedNeverReturn();
    void throttleScansAtOnceThenEvery1200ms();
    void wpTextReplacesShellTextsJoin();
    void manyCandidatesKeepAllAndLongLines();
    void insertIntoWp_data();
    void insertIntoWp();
    void disposeCancelsTheScan();
    void flagFrameThenPromptFrame();
    void shellStreamScannedWhole_data();
    void shellStreamScannedWhole();
    void largeOutputSlicedScanFindsWhatOneScanFinds();
    void throttleIgnoresAClockStepBack();
    void rankedPutsTheFormatFirstNewestFirst();
};

void TestWorkspaceFlags::candidates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("flags");
    const QString w24(24, QLatin1Char('a'));
    const QString w25(25, QLatin1Char('a'));
    QTest::newRow("upper case") << "got FLAG{Hello_World} here" << QStringList{"FLAG{Hello_World}"};
    QTest::newRow("24 letters") << w24 + "{x}" << QStringList{w24 + "{x}"};
    // One letter over the limit of 24 gives nothing at all: the scan must not start inside the
    // word and offer its last 24 letters.
    QTest::newRow("25 letters") << w25 + "{x}" << QStringList{};
    // The form without braces needs at least six characters after the hyphen; "12345" has five.
    QTest::newRow("five after hyphen") << "flag-12345" << QStringList{};
    QTest::newRow("six after hyphen") << "flag-123456" << QStringList{"flag-123456"};
    // Chinese characters do not belong to the word before the brace, so the flag may follow them
    // directly.
    QTest::newRow("after Chinese") << "拿到flag{abc}" << QStringList{"flag{abc}"};
    // Colour and erase sequences are removed before matching, or they would stick to both ends of
    // the flag.
    QTest::newRow("coloured grep") << "\x1b[01;31m\x1b[Kflag{abc}\x1b[m\x1b[K" << QStringList{"flag{abc}"};
    // A window title is removed with its content, up to the closing BEL, so the flag inside it is
    // not offered.
    QTest::newRow("title escape") << "\x1b]0;flag{title}\x07ok ctf{x1}" << QStringList{"ctf{x1}"};
    // The sequence is three characters long. Were the "B" left over, the result would be
    // "Bflag{cs}".
    QTest::newRow("charset escape") << "\x1b(Bflag{cs}" << QStringList{"flag{cs}"};
    // U+3000 counts as white space, which may not stand between the braces.
    QTest::newRow("ideographic space inside") << QString::fromUtf16(u"flag{a\u3000b}") << QStringList{};
    // A repeat in the same text is listed once, both forms are found in one pass, and the full
    // stop at the end stays outside.
    QTest::newRow("repeat and both patterns")
        << "flag{a1} flag{a1} flag_abcdef." << QStringList{"flag{a1}", "flag_abcdef"};
    QTest::newRow("blank") << " \n " << QStringList{};
}

void TestWorkspaceFlags::candidates()
{
    QFETCH(QString, text);
    QFETCH(QStringList, flags);
    QCOMPARE(WorkspaceFlagScanner::extractFlagCandidates(text), flags);
}

void TestWorkspaceFlags::compare_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<QString>("note");
    // The format is trimmed and the prefixes are compared without regard to case, so "flag"
    // matches "FLAG".
    QTest::newRow("same prefix") << " flag{...} " << "FLAG{Hello_World}" << true << "与题目格式匹配（flag{...}）";
    QTest::newRow("other prefix") << "ctf{...}" << "flag{abc}" << false << "疑似命中，格式待比对（期望：ctf{...}）";
    // The prefixes "xflag" and "flag" are not equal, yet close enough to count as matched, with a
    // weaker note.
    QTest::newRow("near") << "xflag{...}" << "flag{abc}" << true << "与题目格式接近（xflag{...}）";
    // A format without braces is compared as it stands with the start of the flag.
    QTest::newRow("no braces") << "flag_" << "flag_abcdef" << true << "与题目格式接近（flag_）";
    // A blank format matches nothing, but the note makes clear that the flag is still listed.
    QTest::newRow("empty") << "  " << "flag{abc}" << false << "未配置题目 flag 格式，已加入疑似队列";
    QTest::newRow("case kept in note") << "CTF{...}" << "ctf{x}" << true << "与题目格式匹配（CTF{...}）";
}

void TestWorkspaceFlags::compare()
{
    QFETCH(QString, format);
    QFETCH(QString, flag);
    QFETCH(bool, matched);
    QFETCH(QString, note);
    // The flag comes first, then the format. Both are strings, so a swap would compile unnoticed.
    const FlagCompareResult r = WorkspaceFlagScanner::compareFlag(flag, format);
    QCOMPARE(r.matched, matched);
    QCOMPARE(r.note, note);
}

void TestWorkspaceFlags::sourceLabels()
{
    QCOMPARE(WorkspaceFlagScanner::flagSourceLabel(QStringLiteral("Shell")), QStringLiteral("SHELL"));
    QCOMPARE(WorkspaceFlagScanner::flagSourceLabel(QStringLiteral("ai")), QStringLiteral("AI"));
    // A source without a special name still gets a label, its own text in upper case.
    QCOMPARE(WorkspaceFlagScanner::flagSourceLabel(QStringLiteral("unknown")), QStringLiteral("UNKNOWN"));
}

void TestWorkspaceFlags::listedOnceIgnoredAndConfirmedNeverReturn()
{
    ManualTimeSource timers;
    int refreshes = 0;
    WorkspaceFlagScanner scanner(timers, QStringLiteral("flag{...}"), [&] { ++refreshes; });
    scanner.ingest(QStringLiteral("flag{one} flag{two} flag{three}"), QStringLiteral("shell"), true);
    // The first scan is due at once but runs from a timer, not inside `ingest()`; advancing by 0
    // ms fires it.
    timers.advanceMs(0);
    QCOMPARE(refreshes, 1);
    // The same flag from another source adds no entry, and the first source, "shell", is kept.
    scanner.ingest(QStringLiteral("# wp\nflag{one}"), QStringLiteral("wp"), false);
    timers.advanceMs(1200);
    QCOMPARE(flagsOf(scanner.suspected()), (QStringList{"flag{one}", "flag{two}", "flag{three}"}));
    QCOMPARE(scanner.suspected().first().source, QStringLiteral("shell"));
    QVERIFY(scanner.suspected().first().matched);
    QCOMPARE(scanner.sources().value(QStringLiteral("flag{one}")), QStringLiteral("shell"));

    scanner.ignore(QStringLiteral("flag{two}"));
    scanner.confirm(QStringLiteral("flag{three}"));
    // Confirming twice must leave a single entry in the confirmed list.
    scanner.confirm(QStringLiteral("flag{three}"));
    scanner.ingest(QStringLiteral("flag{two} flag{three} flag{four}"), QStringLiteral("ai"), true);
    timers.advanceMs(1200);
    // "flag{one}" stays listed though the last text lacks it: scans add to the list and do not
    // rebuild it.
    QCOMPARE(flagsOf(scanner.suspected()), (QStringList{"flag{one}", "flag{four}"}));
    QCOMPARE(scanner.confirmed(), QStringList{"flag{three}"});
    QCOMPARE(scanner.suspected().last().source, QStringLiteral("ai"));
}

void TestWorkspaceFlags::throttleScansAtOnceThenEvery1200ms()
{
    ManualTimeSource timers;
    timers.advanceMs(5000);
    WorkspaceFlagScanner scanner(timers, QString(), {});
    scanner.ingest(QStringLiteral("flag{first}"), QStringLiteral("shell"), true);
    timers.advanceMs(0);
    QCOMPARE(flagsOf(scanner.suspected()), QStringList{"flag{first}"});

    timers.advanceMs(100);
    scanner.ingest(QStringLiteral("flag{second}"), QStringLiteral("shell"), true);
    // The first scan ran at 5000 ms, so the text that came at 5100 is due at 6200. This step ends
    // at 6199, one millisecond early.
    timers.advanceMs(1099);
    QCOMPARE(scanner.suspected().size(), 1);
    // Arrives while a scan is already planned and must not push it back.
    scanner.ingest(QStringLiteral("flag{third}"), QStringLiteral("shell"), true);
    timers.advanceMs(1);
    // The third text joins the second instead of replacing it.
    QCOMPARE(flagsOf(scanner.suspected()), (QStringList{"flag{first}", "flag{second}", "flag{third}"}));
    // Both are 6200 now: the time of the scan itself is recorded, not that of the text.
    QCOMPARE(scanner.lastScanAtMs(), timers.monotonicMs());
    // With the queue empty no timer may stay behind.
    QVERIFY(!scanner.scanScheduled());
}

void TestWorkspaceFlags::wpTextReplacesShellTextsJoin()
{
    ManualTimeSource timers;
    WorkspaceFlagScanner scanner(timers, QString(), {});
    // The clock is not moved in this case, so no scan runs and the queue can be looked at.
    scanner.ingest(QStringLiteral("a"), QStringLiteral("wp"), false);
    scanner.ingest(QStringLiteral("cat flag.txt"), QStringLiteral("shell"), true);
    scanner.ingest(QStringLiteral("ab"), QStringLiteral("wp"), false);
    scanner.ingest(QStringLiteral("flag{x}"), QStringLiteral("shell"), true);
    // Four texts make two entries, one for each source, in the order in which the sources first
    // appeared.
    QCOMPARE(scanner.pending().size(), 2);
    // Each WriteUp text is the whole document, so the newer "ab" replaces "a". Shell texts are
    // pieces and are joined with a newline.
    QCOMPARE(scanner.pending().at(0), (std::pair<QString, QString>{"wp", "ab"}));
    QCOMPARE(scanner.pending().at(1), (std::pair<QString, QString>{"shell", "cat flag.txt\nflag{x}"}));
    // The joined text keeps its last MiB.
    scanner.ingest(QString(WorkspaceFlagScanner::kPendingLimit, QLatin1Char('z')), QStringLiteral("shell"), true);
    // The new text alone fills the limit, so the earlier shell text in front of it has been cut
    // away.
    QCOMPARE(scanner.pending().at(1).second.size(), WorkspaceFlagScanner::kPendingLimit);
}

void TestWorkspaceFlags::manyCandidatesKeepAllAndLongLines()
{
    // Minified style sheets are full of brace words; all are listed.
    QString css;
    // The number makes each rule a different candidate, ".c0{color:red}" to ".c2999{color:red}",
    // so none is dropped as a repeat.
    for (int i = 0; i < 3000; ++i)
        css += QStringLiteral(".c%1{color:red}").arg(i);
    ManualTimeSource timers;
    WorkspaceFlagScanner scanner(timers, QStringLiteral("flag{...}"), {});
    scanner.ingest(css, QStringLiteral("shell"), true);
    timers.advanceMs(0);
    // None of them fits the format "flag{...}"; a mismatch is noted on the suspect and does not
    // keep it off the list.
    QCOMPARE(scanner.suspected().size(), 3000);
    // The last entry shows that the order of the text is kept. The dot before the name is not part
    // of the candidate.
    QCOMPARE(scanner.suspected().at(2999).flag, QStringLiteral("c2999{color:red}"));

    // One line of a MiB without a break or a brace: nothing, and no hang.
    QString line(1 << 20, QLatin1Char('a'));
    // The brace turns the line into a near miss: 1,048,576 letters stand before it, far above the
    // limit of 24.
    line += QStringLiteral("{x}");
    QCOMPARE(WorkspaceFlagScanner::extractFlagCandidates(line), QStringList{});
}

void TestWorkspaceFlags::insertIntoWp_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Nothing stands before the entry, so no line breaks are put in front.
    QTest::newRow("empty") << "" << "- Flag: `flag{x}`";
    // Blank text is kept as it is, and the entry follows without the empty line that real text
    // gets.
    QTest::newRow("blank") << " \n" << " \n- Flag: `flag{x}`";
    QTest::newRow("text") << "# WP" << "# WP\n\n- Flag: `flag{x}`";
}

void TestWorkspaceFlags::insertIntoWp()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    ManualTimeSource timers;
    QuestionSolvingWorkspaceState::Options options;
    options.timers = &timers;
    ZeltoQuestion question;
    question.id = QStringLiteral("web-01");
    auto state = QuestionSolvingWorkspaceState::create(question, {}, options);
    // Set directly, so that the text queued for the scan comes from the insertion alone.
    state->_wpText = before;
    state->_insertFlagIntoWp(QStringLiteral("flag{x}"));
    QCOMPARE(state->_wpText, after);
    // The WriteUp is scanned without a refresh of its own.
    QCOMPARE(state->flagScanner().pending().last(), (std::pair<QString, QString>{"wp", after}));
}

void TestWorkspaceFlags::disposeCancelsTheScan()
{
    // The platform is shared by the cases of the program, so scripts and requests of earlier ones
    // are cleared first.
    FakePlatform::instance().reset();
    ScopedDataDir data;
    // The options carry its address into the state, so it is declared first and thereby destroyed
    // last.
    ManualTimeSource timers;
    QuestionSolvingWorkspaceState::Options options;
    options.timers = &timers;
    // Without a channel there is no shell output, and what gets queued comes from the workspace
    // itself.
    options.ptyChannelFactory = [](const QNetworkRequest &) -> PtyLinkChannel * { return nullptr; };
    ZeltoQuestion question;
    question.id = QStringLiteral("web-01");
    auto state = QuestionSolvingWorkspaceState::create(question, {}, options);
    // Has to be in place before `initState()`, which asks for the session.
    FakePlatform::instance().script("api", "POST", "/api/question-runtime/private/session/open",
                                    Json{{"status", 500}});
    state->initState();
    // Starting up writes lines to the terminal, and these alone plan a scan.
    QVERIFY(state->flagScanner().scanScheduled());
    state->dispose();
    QVERIFY(!state->flagScanner().scanScheduled());
    // Cancelling the planned scan is not enough: a line written afterwards must not plan a new
    // one.
    state->_terminalWriteLine(QStringLiteral("flag{late}"));
    QVERIFY(!state->flagScanner().scanScheduled());
    // Lets replies still under way arrive while the clock and the data folder exist, so that they
    // meet a disposed state.
    QTest::qWait(50);
}

void TestWorkspaceFlags::flagFrameThenPromptFrame()
{
    FakePlatform &platform = FakePlatform::instance();
    platform.reset();
    ScopedDataDir data;
    // Signed in before the state starts, and within the scoped data folder, so the user's own data
    // is left alone.
    test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-flags"), QStringLiteral("alice")}));
    // A line that opens with a colon is a comment in an event stream, so the stream is open but
    // reports nothing.
    platform.script("api", "GET", "/api/question-runtime/stream",
                    Json{{"chunks", Json::array({": quiet\n\n"})}, {"fallback", true}});
    // `cat flag.txt`: the flag in one frame, the prompt in the next, before a scan.
    platform.setState(Json{{"pty_frames", Json::array({R"({"type":"ready"})",
                                                       R"({"type":"output","data":"flag{from-cat}\r\n"})",
                                                       R"({"type":"output","data":"ctf@lab:~$ "})"})}});
    ManualTimeSource timers;
    timers.advanceMs(10'000);
    QuestionSolvingWorkspaceState::Options options;
    options.timers = &timers;
    ZeltoQuestion question;
    question.id = QStringLiteral("web-01");
    question.flagFormat = QStringLiteral("flag{...}");
    ZeltoQuestionRuntimeItem item;
    item.questionId = question.id;
    auto state = QuestionSolvingWorkspaceState::create(question, item, options);
    state->initState();
    // Boot lines were scanned at once; later frames wait for the next scan.
    timers.advanceMs(0);
    // Frames arrive in real time while the manual clock stands still, so no scan can come between
    // them. One entry that holds the prompt means that the later frame joined the flag instead of
    // replacing it.
    QTRY_VERIFY_WITH_TIMEOUT(state->flagScanner().pending().size() == 1
                                 && state->flagScanner().pending().first().second.contains(u"ctf@lab:~$"),
                             20000);
    timers.advanceMs(1200);
    QCOMPARE(flagsOf(state->_suspectedFlags()), QStringList{"flag{from-cat}"});
    QCOMPARE(state->_suspectedFlags().first().source, QStringLiteral("shell"));
    state->dispose();
    QTest::qWait(50);
}

void TestWorkspaceFlags::shellStreamScannedWhole_data()
{
    // Pieces of the shell's stream in order; "line:" marks a line the
    // workspace writes itself.
    QTest::addColumn<QStringList>("pieces");
    // Advances 1200 ms after each piece, so each scan sees one piece and has to carry an
    // unfinished end over to the next.
    QTest::addColumn<bool>("scanBetween");
    QTest::addColumn<QStringList>("flags");
    const QStringList split{"cat: flag{spl", "it_here}\r\n$ "};
    QTest::newRow("split, one scan") << split << false << QStringList{"flag{split_here}"};
    // The first scan ends in "flag{spl", which is no candidate yet; it must be kept until
    // "it_here}" completes it.
    QTest::newRow("split, two scans") << split << true << QStringList{"flag{split_here}"};
    QTest::newRow("split in the word") << QStringList{"xx fl", "ag{abc}\r\n"} << true << QStringList{"flag{abc}"};
    // The cut falls inside the colour sequence ESC [31m. Its first half has to be kept as well, or
    // "1m" would end up in the flag.
    QTest::newRow("split in a colour") << QStringList{"flag{ab\x1b[3", "1mcd}\x1b[0m"} << true
                                       << QStringList{"flag{abcd}"};
    // 809 characters with the open flag at their very end: what is carried over must include the
    // end of a long frame.
    QTest::newRow("after a long frame") << QStringList{QString(500, u'x') + " " + QString(300, u'y') + " flag{lo", "ng}"}
                                        << true << QStringList{"flag{long}"};
    // The hyphen ends the long word, so "flag" begins a word of its own and is found in spite of
    // the 300 letters before it.
    QTest::newRow("after a long word") << QStringList{QString(300, u'a') + "-fl", "ag{q}"} << true
                                       << QStringList{"flag{q}"};
    // 300 letters are too many before a brace. If the carried text kept just the last few of them,
    // the rest would look like a short word and give a false flag.
    QTest::newRow("a cut word makes no flag") << QStringList{QString(300, u'a') + "{x}", "\r\n"} << true
                                              << QStringList{};
    // The workspace's own line is set apart by line breaks; glued to its neighbour it would read
    // "abcdef{x}".
    QTest::newRow("a line stands apart") << QStringList{"abc", "line:def{x}", "ghi"} << false
                                         << QStringList{"def{x}"};
    // The same rule for text carried over from an earlier scan: "abc" must not be put in front of
    // the new line.
    QTest::newRow("a line after a scan stands apart") << QStringList{"abc", "line:def{x}"} << true
                                                      << QStringList{"def{x}"};
}

void TestWorkspaceFlags::shellStreamScannedWhole()
{
    QFETCH(QStringList, pieces);
    QFETCH(bool, scanBetween);
    QFETCH(QStringList, flags);
    ManualTimeSource timers;
    WorkspaceFlagScanner scanner(timers, QStringLiteral("flag{...}"), {});
    for (const QString &piece : pieces) {
        // The marker has five characters, which `mid(5)` cuts off. Such a line goes through
        // `ingest()`, which separates texts, while `ingestShellOutput()` joins its pieces without
        // a break.
        if (piece.startsWith(u"line:"))
            scanner.ingest(piece.mid(5), QStringLiteral("shell"), true);
        else
            scanner.ingestShellOutput(piece, true);
        if (scanBetween)
            timers.advanceMs(1200);
    }
    timers.advanceMs(1200);
    QCOMPARE(flagsOf(scanner.suspected()), flags);
}

void TestWorkspaceFlags::largeOutputSlicedScanFindsWhatOneScanFinds()
{
    // Coloured lines over several slices, with flags across the slices' ends:
    // split in the word, in a colour, and after a surrogate pair.
    const qsizetype slice = WorkspaceFlagScanner::kScanSliceChars;
    QString stream;
    const QString line = QStringLiteral("line of output \x1b[32mok\x1b[0m building module\r\n");
    // Puts a text at an exact position: whole lines as long as one more fits, then spaces up to
    // `at`. The positions have to rise from call to call.
    const auto put = [&](qsizetype at, const QString &text) {
        while (stream.size() + line.size() <= at)
            stream += line;
        stream += QString(at - stream.size(), u' ') + text;
    };
    // The space stands at slice - 5 and "flag" on the four places after it, so the brace is the
    // first character past the boundary.
    put(slice - 5, QStringLiteral(" flag{across_one}\r\n"));
    // " flag{a" takes seven places, then ESC and "[" the last two before the boundary; "31m" falls
    // behind it.
    put(2 * slice - 9, QStringLiteral(" flag{a\x1b[31mcross_two}\r\n"));
    // The emoji takes two UTF-16 units, one on each side of the boundary.
    put(3 * slice - 1, QStringLiteral("\U0001F600 flag{three}\r\n"));
    put(4 * slice + 100, QStringLiteral(" ctf{four}\r\n"));
    // Fills the stream up to five full slices, so plain output follows the last flag.
    put(5 * slice, QString());
    const QStringList expected{"flag{across_one}", "flag{across_two}", "flag{three}", "ctf{four}", "flag{after}",
                               "flag{line}"};

    // Fed at once and flushed; fed at once and scanned by the timer, slice
    // by slice, with more coming meanwhile; fed in small frames.
    for (int way = 0; way < 3; ++way) {
        ManualTimeSource timers;
        int refreshes = 0;
        bool midScan = false;
        // Declared before the lambdas, which take it by reference: the scanner's own callback
        // needs a pointer that is set after the callback has been made.
        std::unique_ptr<WorkspaceFlagScanner> scanner;
        const auto more = [&] {
            // Comes without a line end, so the workspace line queued next has to stand apart from
            // it.
            scanner->ingestShellOutput(QStringLiteral("x flag{after}"), true);
            scanner->ingest(QStringLiteral("flag{line}"), QStringLiteral("shell"), true);
        };
        scanner = std::make_unique<WorkspaceFlagScanner>(timers, QStringLiteral("flag{...}"), [&] {
            // In the sliced scan, more output comes after its first slice.
            if (++refreshes == 1 && way == 1) {
                // Being still in a scan at the first refresh shows that hits are reported between
                // slices, not just at the end.
                midScan = scanner->scanning();
                more();
            }
        });
        if (way == 2) {
            // Frames of 1000 characters, one each millisecond, put the cuts at other places and
            // let timed scans fall due during the feeding.
            for (qsizetype at = 0; at < stream.size(); at += 1000) {
                scanner->ingestShellOutput(stream.mid(at, 1000), true);
                timers.advanceMs(1);
            }
        } else {
            scanner->ingestShellOutput(stream, true);
        }
        if (way == 0) {
            more();
            // Scans the whole queue within this call; the clock is not moved in this way.
            scanner->flush();
        } else {
            if (way == 2)
                more();
            // The bound of 20 rounds turns a scan that never finishes into a failed check instead
            // of an endless loop.
            for (int i = 0; i < 20 && (scanner->scanning() || scanner->scanScheduled()); ++i)
                timers.advanceMs(1200);
        }
        QVERIFY(!scanner->scanning());
        // The same flags in the same order for the three ways, each listed once although scans
        // overlap by the text they carry over.
        QCOMPARE(flagsOf(scanner->suspected()), expected);
        // Makes sure that the second way really was interrupted; otherwise it would prove no more
        // than the first.
        QCOMPARE(midScan, way == 1);
        if (way != 0)
            QVERIFY(refreshes > 0);
    }
}

void TestWorkspaceFlags::throttleIgnoresAClockStepBack()
{
    ManualTimeSource timers;
    timers.advanceMs(5000);
    WorkspaceFlagScanner scanner(timers, QString(), {});
    scanner.ingest(QStringLiteral("flag{before}"), QStringLiteral("shell"), true);
    timers.advanceMs(0);
    // The wall clock steps an hour back; the next scan is still due 1.2 s on.
    timers.manualClock().set(timers.clock().now().addSecs(-3600));
    // 1300 ms are more than the pause of 1200, so the next scan is due at once. Measured by the
    // wall clock, the time since the last scan would be about minus an hour and the scan would be
    // held back.
    timers.advanceMs(1300);
    scanner.ingest(QStringLiteral("flag{after}"), QStringLiteral("shell"), true);
    timers.advanceMs(0);
    QCOMPARE(flagsOf(scanner.suspected()), (QStringList{"flag{before}", "flag{after}"}));
}

void TestWorkspaceFlags::rankedPutsTheFormatFirstNewestFirst()
{
    ManualTimeSource timers;
    WorkspaceFlagScanner scanner(timers, QStringLiteral("flag{...}"), {});
    scanner.ingest(QStringLiteral("a1{x} flag{old} b2{y} FLAG{new} c3{z}"), QStringLiteral("shell"), true);
    timers.advanceMs(0);
    // Suspects that fit the format come first, without regard to case, then the others; within
    // each group the later find leads.
    QCOMPARE(flagsOf(scanner.rankedSuspects(10)), (QStringList{"FLAG{new}", "flag{old}", "c3{z}", "b2{y}", "a1{x}"}));
    // The limit applies after the ranking: the three kept are the two matches and the newest of
    // the rest, not the first three found.
    QCOMPARE(flagsOf(scanner.rankedSuspects(3)), (QStringList{"FLAG{new}", "flag{old}", "c3{z}"}));
    // The list itself stays oldest first.
    QCOMPARE(flagsOf(scanner.suspected()).first(), QStringLiteral("a1{x}"));
}

ZLDK_TEST_GUILESS_MAIN(TestWorkspaceFlags)
#include "test_workspace_flags.moc"
