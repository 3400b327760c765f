/*
 * Checks the terminal model from a program's raw output to the screen, the scrollback, the answers
 * and the damage reported to a view. Written bytes first pass an input filter, which takes out
 * what libvterm should not see and turns REP into a repeat count; libvterm then carries out the
 * rest and the cells appear in the TerminalScreen. Answers to queries, keys and pastes leave
 * through the output callback. Most tests drive a `Term`, whose state carries on from write to
 * write, so the order of writes matters; some run the filter alone, cut at many places.
 */
#include "platform/terminal/terminal_model.h"
#include "test_support.h"

#include <QTest>

using namespace zl;

namespace {

// A model with its outputs recorded, one entry per output call.
struct Term {
    explicit Term(int rows = 24, int cols = 80, int history = TerminalModel::kDefaultHistoryLines)
        : model(rows, cols, history)
    {
        // The callback keeps `this`, so a Term has to stay where it was made: a copy would still
        // record into the first one.
        model.setOutputCallback([this](const QString &data) { outputs.append(data.toUtf8()); });
    }
    // Each `<<` is one call of `write`, and the tests that split characters and sequences rely on
    // that.
    Term &operator<<(const QByteArray &bytes)
    {
        model.write(QByteArrayView(bytes));
        return *this;
    }
    // Empty rows at the bottom are left out so that expected lists stay short; empty rows between
    // others are kept.
    QStringList rowTexts() const
    {
        QStringList rows;
        for (int r = 0; r < model.rows(); ++r)
            rows << model.rowText(r);
        while (!rows.isEmpty() && rows.last().isEmpty())
            rows.removeLast();
        return rows;
    }
    const TerminalCell &cell(int row, int col) const { return model.screen().line(row).cell(col); }

    TerminalModel model;
    QList<QByteArray> outputs;
};

// A palette colour reads as "i9", a direct one as six hex digits padded with zeros, so 10, 20, 30
// gives "rgb:0a141e".
QString describe(TerminalColor c)
{
    switch (c.kind()) {
    case TerminalColor::Kind::Default: return QStringLiteral("default");
    case TerminalColor::Kind::Indexed: return QStringLiteral("i%1").arg(c.index());
    case TerminalColor::Kind::Rgb: return QStringLiteral("rgb:%1").arg(c.rgbValue(), 6, 16, QLatin1Char('0'));
    }
    return {};
}

// `underline` is a number and not a flag, so it is written out: 1 for single, 2 for double.
QString describeAttrs(const TerminalCell &c)
{
    QStringList attrs;
    if (c.bold)
        attrs << "bold";
    if (c.italic)
        attrs << "italic";
    if (c.underline)
        attrs << QStringLiteral("underline%1").arg(c.underline);
    if (c.inverse)
        attrs << "inverse";
    if (c.strike)
        attrs << "strike";
    return attrs.join(' ');
}

// What the input filter keeps of `input` fed in three pieces, cut at `cut`
// and `cut2`; a REP shows as "<rep N>".
QByteArray filteredInThree(const QByteArray &input, qsizetype cut, qsizetype cut2)
{
    // One filter takes all three pieces, so a half-read character or sequence has to survive from
    // one call to the next. Equal cuts give an empty middle piece, which must change nothing.
    TerminalInputFilter filter;
    QByteArray out;
    auto pass = [&](QByteArrayView run) { out += run.toByteArray(); };
    auto repeat = [&](int count) { out += "<rep " + QByteArray::number(count) + ">"; };
    // Copies, so that no piece can be read past its end.
    filter.feed(QByteArray(input.first(cut)), pass, repeat);
    filter.feed(QByteArray(input.sliced(cut, cut2 - cut)), pass, repeat);
    filter.feed(QByteArray(input.sliced(cut2)), pass, repeat);
    return out;
}

} // namespace

class TestTerminalModel : public QObject {
    Q_OBJECT

private slots:
    // The screen has 4 rows of 10 columns. Cursor positions in the table count from 0, those
    // inside the escape sequences from 1.
    void textAndLineControls_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("cursorRow");
        QTest::addColumn<int>("cursorCol");

        QTest::newRow("plain") << QByteArray("hello") << QStringList{"hello"} << 0 << 5;
        QTest::newRow("CR LF") << QByteArray("ab\r\ncd") << QStringList{"ab", "cd"} << 1 << 2;
        QTest::newRow("CR overwrites") << QByteArray("abc\rX") << QStringList{"Xbc"} << 0 << 1;
        // A line feed alone only moves down: "b" lands in column 1, below the place after "a".
        QTest::newRow("LF keeps the column") << QByteArray("a\nb") << QStringList{"a", " b"} << 1 << 2;
        QTest::newRow("backspace") << QByteArray("abc\bX") << QStringList{"abX"} << 0 << 3;
        // The next tab stop is column 8; "b" goes there and the cursor ends at 9.
        QTest::newRow("tab stops") << QByteArray("a\tb") << QStringList{"a       b"} << 0 << 9;
        QTest::newRow("wrap") << QByteArray("0123456789AB") << QStringList{"0123456789", "AB"} << 1 << 2;
        // After ten characters the cursor waits at the row's end and the wrap is still to come.
        // The CR LF cancels it, so "AB" is on the next row and not one further down.
        QTest::newRow("full row then CR LF") << QByteArray("0123456789\r\nAB") << QStringList{"0123456789", "AB"}
                                             << 1 << 2;
        // The first address is row 0, column 3, where the erase runs to the row's end and leaves
        // "xxx". The second is row 1, column 2, where it runs from the start up to and including
        // the cursor, hence three blanks.
        QTest::newRow("cursor address and erase")
            << QByteArray("xxxxxxxxxx\r\nyyyyyyyyyy\x1b[1;4H\x1b[K\x1b[2;3H\x1b[1K") << QStringList{"xxx", "   yyyyyyy"}
            << 1 << 2;
        QTest::newRow("scroll at the bottom") << QByteArray("1\r\n2\r\n3\r\n4\r\n5") << QStringList{"2", "3", "4", "5"}
                                              << 3 << 1;
        // Two blanks go in at column 2 and push "cdef" right; on the second row "23" is taken out
        // and "456" moves left.
        QTest::newRow("insert and delete chars") << QByteArray("abcdef\x1b[1;3H\x1b[2@\r\n123456\x1b[2;2H\x1b[2P")
                                                 << QStringList{"ab  cdef", "1456"} << 1 << 1;
        // The inserted line pushes "2" and "3" down one row each, and deleting the last row then
        // removes "3".
        QTest::newRow("insert and delete lines") << QByteArray("1\r\n2\r\n3\x1b[2;1H\x1b[L\x1b[4;1H\x1b[M")
                                                 << QStringList{"1", "", "2"} << 3 << 0;
        // At the top row a reverse index moves the content down instead of the cursor, and "4"
        // falls off the bottom.
        QTest::newRow("reverse index at the top") << QByteArray("1\r\n2\r\n3\r\n4\x1b[1;1H\x1bM")
                                                  << QStringList{"", "1", "2", "3"} << 0 << 0;
        // The region covers the second and third rows. A line feed at its bottom scrolls only
        // these: "2" goes, "3" moves up, and "1" and "4" stay.
        QTest::newRow("scroll region") << QByteArray("1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[3;1H\nX")
                                       << QStringList{"1", "3", "X", "4"} << 2 << 1;
    }
    void textAndLineControls()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, rows);
        QFETCH(int, cursorRow);
        QFETCH(int, cursorCol);

        Term t(4, 10);
        t << input;
        QCOMPARE(t.rowTexts(), rows);
        QCOMPARE(t.model.cursor(), (TerminalModel::Position{cursorRow, cursorCol}));
    }

    // Copying joins what the terminal wrapped and keeps the line ends the
    // program wrote, even where a line was exactly full.
    void copiedTextFollowsWraps()
    {
        Term t(4, 10);
        t << "0123456789AB\r\n" << "0123456789\r\n" << "xyz";
        // The second row is there by wrapping, so no line break is copied after the first. The
        // third is just as full, but the program ended it itself.
        QCOMPARE(t.model.text(0, 0, 3, 10), QStringLiteral("0123456789AB\n0123456789\nxyz"));
        // The end column is exclusive: from row 0, column 2 up to, but without, row 1, column 1.
        QCOMPARE(t.model.text(0, 2, 1, 1), QStringLiteral("23456789A"));
    }

    void sgr_data()
    {
        QTest::addColumn<QByteArray>("sequence");
        QTest::addColumn<QString>("fg");
        QTest::addColumn<QString>("bg");
        QTest::addColumn<QString>("attrs");

        QTest::newRow("default") << QByteArray() << "default" << "default" << "";
        QTest::newRow("red") << QByteArray("\x1b[31m") << "i1" << "default" << "";
        // The bright colours follow the eight normal ones in the palette: 91 gives 8 + 1, and 104
        // below gives 8 + 4.
        QTest::newRow("bright red") << QByteArray("\x1b[91m") << "i9" << "default" << "";
        QTest::newRow("green background") << QByteArray("\x1b[42m") << "default" << "i2" << "";
        QTest::newRow("bright background") << QByteArray("\x1b[104m") << "default" << "i12" << "";
        QTest::newRow("256 fg") << QByteArray("\x1b[38;5;200m") << "i200" << "default" << "";
        QTest::newRow("256 bg") << QByteArray("\x1b[48;5;17m") << "default" << "i17" << "";
        QTest::newRow("true colour fg") << QByteArray("\x1b[38;2;10;20;30m") << "rgb:0a141e" << "default" << "";
        QTest::newRow("true colour bg") << QByteArray("\x1b[48;2;255;128;0m") << "default" << "rgb:ff8000" << "";
        QTest::newRow("bold") << QByteArray("\x1b[1m") << "default" << "default" << "bold";
        // Some terminals brighten the colour of bold text; here index 4 must stay 4 and not become
        // 12.
        QTest::newRow("bold keeps a dark colour") << QByteArray("\x1b[1;34m") << "i4" << "default" << "bold";
        QTest::newRow("italic underline") << QByteArray("\x1b[3;4m") << "default" << "default" << "italic underline1";
        QTest::newRow("double underline") << QByteArray("\x1b[21m") << "default" << "default" << "underline2";
        QTest::newRow("inverse") << QByteArray("\x1b[7m") << "default" << "default" << "inverse";
        QTest::newRow("strike") << QByteArray("\x1b[9m") << "default" << "default" << "strike";
        QTest::newRow("reset") << QByteArray("\x1b[1;3;4;7;31;42m\x1b[0m") << "default" << "default" << "";
        QTest::newRow("empty reset") << QByteArray("\x1b[1;31;42m\x1b[m") << "default" << "default" << "";
        // Each attribute has its own end code: 22 bold, 23 italic, 24 underline, 27 inverse, 39
        // and 49 the two colours. Together they do the work of a full reset.
        QTest::newRow("single resets") << QByteArray("\x1b[1;3;4;7;31;42m\x1b[22;23;24;27;39;49m") << "default"
                                       << "default" << "";
        // The 5 and the 100 belong to the 38 before them and are not codes of their own; after
        // them 32 sets the last colour.
        QTest::newRow("later colour wins") << QByteArray("\x1b[31;38;5;100;32m") << "i2" << "default" << "";
    }
    void sgr()
    {
        QFETCH(QByteArray, sequence);
        QFETCH(QString, fg);
        QFETCH(QString, bg);
        QFETCH(QString, attrs);

        Term t;
        // "a" is written before the sequence and "X" after it, so the cell in column 1 shows the
        // new pen and the one in column 0 the old.
        t << "a" << sequence << "X";
        const TerminalCell &x = t.cell(0, 1);
        QCOMPARE(QString(QChar(char16_t(x.code))), QStringLiteral("X"));
        QCOMPARE(describe(x.fg), fg);
        QCOMPARE(describe(x.bg), bg);
        QCOMPARE(describeAttrs(x), attrs);
        // The pen never leaks backwards.
        QCOMPARE(describe(t.cell(0, 0).fg), QStringLiteral("default"));
    }

    // Erasing paints with the current background, as the programs expect.
    void eraseUsesBackground()
    {
        Term t(4, 10);
        t << "abc\x1b[44m\x1b[2J";
        // Erased cells have a colour but no text, so the rows still read as empty.
        QCOMPARE(t.rowTexts(), QStringList());
        // Nothing was written in the last cell, so its background comes from the erase alone.
        QCOMPARE(describe(t.cell(3, 9).bg), QStringLiteral("i4"));
        QCOMPARE(describe(t.cell(0, 0).fg), QStringLiteral("default"));
    }

    void wideCharacters()
    {
        Term t(4, 10);
        t << "中a文";
        // The two wide characters take columns 0-1 and 3-4 with "a" between them in column 2, so
        // the cursor ends at 5. The tail column holds no character of its own.
        QCOMPARE(t.cell(0, 0).code, uint(U'中'));
        QCOMPARE(t.cell(0, 0).width, 2u);
        QVERIFY(t.cell(0, 1).isWideTail());
        QCOMPARE(t.cell(0, 2).code, uint('a'));
        QCOMPARE(t.cell(0, 3).width, 2u);
        QCOMPARE(t.model.rowText(0), QStringLiteral("中a文"));
        QCOMPARE(t.model.cursor(), (TerminalModel::Position{0, 5}));

        // Over the right half of a wide character: the left half goes too.
        t << "\x1b[1;2Hx";
        QCOMPARE(t.model.rowText(0), QStringLiteral(" xa文"));
        QCOMPARE(t.cell(0, 0).width, 1u);
        // Over the left half: the right half goes.
        t << "\x1b[1;4Hy";
        QCOMPARE(t.model.rowText(0), QStringLiteral(" xay"));
        QVERIFY(!t.cell(0, 4).isWideTail());

        // A wide character that does not fit in the last column wraps whole.
        t << "\x1b[2;1H123456789中";
        // The digits fill columns 0 to 8 and leave a single column, too narrow for two halves.
        QCOMPARE(t.model.rowText(1), QStringLiteral("123456789"));
        QCOMPARE(t.model.rowText(2), QStringLiteral("中"));
        // The column left blank by the wrap is not copied as a space: the two rows join without a
        // gap.
        QCOMPARE(t.model.text(1, 0, 2, 10), QStringLiteral("123456789中"));
    }

    // A wide character written over wide ones leaves no half of them behind.
    void wideOverWide_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("row");
        // "x" is in column 0, the wide ones in 1-2 and 3-4; the write at column 3 replaces exactly
        // the second.
        QTest::newRow("exactly over one") << QByteArray("x中文\x1b[1;4H字") << QStringLiteral("x中字");
        // The write at columns 2-3 hits the right half of the first wide character and the left
        // half of the second. Both are broken up, which leaves column 1 blank.
        QTest::newRow("over a right half") << QByteArray("x中文\x1b[1;3H字") << QStringLiteral("x 字");
        // Columns 1-2 are written: "a" goes, and so does the wide character that began in column
        // 2, including its tail in column 3.
        QTest::newRow("over a left half") << QByteArray("xa中\x1b[1;2H字") << QStringLiteral("x字");
        QTest::newRow("in a row written before") << QByteArray("ab\r\ncd\x1b[1;3H字") << QStringLiteral("ab字");
    }
    void wideOverWide()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, row);
        Term t(4, 10);
        t << input;
        QCOMPARE(t.model.rowText(0), row);
        // The pairing is checked in both directions: a cell of width 2 has a tail to its right,
        // and a tail has a cell of width 2 to its left.
        for (int c = 0; c < 10; ++c) {
            const TerminalCell &cell = t.cell(0, c);
            QVERIFY2(cell.width != 2 || t.cell(0, c + 1).isWideTail(), qPrintable(QString::number(c)));
            QVERIFY2(!cell.isWideTail() || (c > 0 && t.cell(0, c - 1).width == 2), qPrintable(QString::number(c)));
        }
    }

    void utf8SplitAcrossWritesAndCombiningMarks()
    {
        Term t(4, 10);
        // The three bytes of the wide character come in separate writes. The first combining mark
        // comes together with its "e", the second in a write after its "o", when that cell is
        // already on the screen.
        t << "\xe4" << "\xb8" << "\xad" << "e\xcc\x81" << "o" << "\xcc\x88";
        QCOMPARE(t.model.rowText(0), QStringLiteral("中e\u0301o\u0308"));
        // The marks take no column: 2 for the wide character and 1 for each letter.
        QCOMPARE(t.model.cursor(), (TerminalModel::Position{0, 4}));
    }

    void alternateScreenRestoresMain()
    {
        Term t(5, 20);
        t << "main 1\r\nmain 2";
        t << "\x1b[?1049h";
        QVERIFY(t.model.screen().altScreen());
        QCOMPARE(t.rowTexts(), QStringList());
        for (int i = 0; i < 30; ++i)
            t << "alt " << QByteArray::number(i) << "\r\n";
        // Thirty lines went through five rows, but the alternate screen adds nothing to the
        // scrollback.
        QCOMPARE(t.model.screen().historySize(), 0);
        t << "\x1b[?1049l";
        QVERIFY(!t.model.screen().altScreen());
        QCOMPARE(t.rowTexts(), (QStringList{"main 1", "main 2"}));
        // The cursor comes back with the main screen, to the place after "main 2".
        QCOMPARE(t.model.cursor(), (TerminalModel::Position{1, 6}));
        QCOMPARE(t.model.screen().historySize(), 0);
    }

    // A region at the top still feeds the scrollback; the rows under it stay.
    void scrollRegionAtTheTop()
    {
        Term t(4, 10);
        // Both line feeds at the bottom of the two-row region push its top line out, first "1" and
        // then "2". The region begins at the first row, so these lines are kept.
        t << "1\r\n2\r\n3\r\n4\x1b[1;2r\x1b[2;1H\nX\r\nY";
        QCOMPARE(t.rowTexts(), (QStringList{"X", "Y", "3", "4"}));
        QCOMPARE(t.model.screen().historySize(), 2);
        // Rows before 0 reach into the scrollback, -1 being its newest line, so one call can copy
        // across the border.
        QCOMPARE(t.model.text(-2, 0, 3, 10), QStringLiteral("1\n2\nX\nY\n3\n4"));
        // Away from the top it only rotates.
        t << "\x1b[2;4r\x1b[4;1H\nZ";
        // "Y" was the top line of the lower region and is gone; the size of the scrollback has not
        // changed.
        QCOMPARE(t.rowTexts(), (QStringList{"X", "3", "4", "Z"}));
        QCOMPARE(t.model.screen().historySize(), 2);
    }

    void scrollbackHoldsExactly5000Lines()
    {
        Term t(24, 80);
        for (int i = 0; i < 6000; ++i)
            t << "line " << QByteArray::number(i) << "\r\n";
        // 6001 lines with the empty one under the cursor: 24 on screen, 5000
        // kept above them, the oldest 977 gone.
        const TerminalScreen &screen = t.model.screen();
        QCOMPARE(screen.historySize(), 5000);
        QCOMPARE(screen.linesDropped(), std::int64_t(977));
        QCOMPARE(t.model.rowText(-5000), QStringLiteral("line 977"));
        QCOMPARE(t.model.rowText(-1), QStringLiteral("line 5976"));
        QCOMPARE(t.model.rowText(0), QStringLiteral("line 5977"));
        QCOMPARE(t.model.rowText(22), QStringLiteral("line 5999"));
        QCOMPARE(t.model.text(-2, 0, 0, 80), QStringLiteral("line 5975\nline 5976\nline 5977"));
        // One row before the oldest gives a line without cells, so a reader may overshoot.
        QVERIFY(screen.line(-5001).cells.empty());
    }

    void resizeKeepsContent()
    {
        Term t(10, 20);
        t << "l0\r\nl1\r\nl2\r\nl3\r\nl4";

        // Blank rows under the cursor go first, then the top rows move into the scrollback.
        t.model.resize(3, 20);
        // Five of the ten rows were blank and went first. Five lines on three rows still leave two
        // too many, so "l0" and "l1" move up into the scrollback, and the cursor moves with its
        // text from row 4 to row 2.
        QCOMPARE(t.rowTexts(), (QStringList{"l2", "l3", "l4"}));
        QCOMPARE(t.model.screen().historySize(), 2);
        QCOMPARE(t.model.rowText(-1), QStringLiteral("l1"));
        QCOMPARE(t.model.cursor(), (TerminalModel::Position{2, 2}));

        // Growing takes them back.
        t.model.resize(10, 20);
        QCOMPARE(t.rowTexts(), (QStringList{"l0", "l1", "l2", "l3", "l4"}));
        QCOMPARE(t.model.screen().historySize(), 0);
        QCOMPARE(t.model.cursor(), (TerminalModel::Position{4, 2}));

        // Narrower cuts rows (a wide character is not left half drawn);
        // writing goes on at the cursor.
        t << "\r\nabcd中";
        // The wide character stands in columns 4 and 5, so five columns would keep only its left
        // half; the cell is cleared instead.
        t.model.resize(10, 5);
        QCOMPARE(t.model.rowText(5), QStringLiteral("abcd"));
        t << "\r\nxyz";
        QCOMPARE(t.model.rowText(6), QStringLiteral("xyz"));
        t.model.resize(10, 30);
        QCOMPARE(t.model.cols(), 30);
        // Column 25 lies beyond the former width: three letters and 21 blanks come before "end".
        // The widened part has to accept text.
        t << "\x1b[7;25Hend";
        QCOMPARE(t.model.rowText(6), QStringLiteral("xyz                     end"));
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QList<QByteArray>>("answers");
        using L = QList<QByteArray>;

        QTest::newRow("DA1") << QByteArray("\x1b[c") << L{"\x1b[?1;2c"};
        QTest::newRow("DA1 with 0") << QByteArray("\x1b[0c") << L{"\x1b[?1;2c"};
        QTest::newRow("DA2") << QByteArray("\x1b[>c") << L{"\x1b[>0;100;0c"};
        QTest::newRow("status") << QByteArray("\x1b[5n") << L{"\x1b[0n"};
        // The report counts from 1, in the same way as the address that was set.
        QTest::newRow("cursor position") << QByteArray("\x1b[3;5H\x1b[6n") << L{"\x1b[3;5R"};
        QTest::newRow("DEC cursor position") << QByteArray("\x1b[12;40H\x1b[?6n") << L{"\x1b[?12;40R"};
        // Each query is answered by an output call of its own, in the order asked.
        QTest::newRow("two queries in one chunk") << QByteArray("\x1b[6n\x1b[c") << L{"\x1b[1;1R", "\x1b[?1;2c"};
        // "\x1b G" asks for answers with one-byte C1 controls. The input side would not take
        // these, so the answer still starts with ESC [.
        QTest::newRow("8-bit controls answer in 7 bits") << QByteArray("\x1b G\x1b[c") << L{"\x1b[?1;2c"};

        // Reports that would echo values or text the program chose.
        QTest::newRow("OSC 52 read") << QByteArray("\x1b]52;c;?\x07") << L{};
        QTest::newRow("OSC 52 write") << QByteArray("\x1b]52;c;aWQ=\x1b\\") << L{};
        // The title is set first and asked for afterwards, so silence shows that the report is off
        // and not that there was nothing to tell.
        QTest::newRow("title report") << QByteArray("\x1b]2;$(id)\r\x07\x1b[21t") << L{};
        QTest::newRow("icon report") << QByteArray("\x1b]1;x\x07\x1b[20t") << L{};
        QTest::newRow("window size report") << QByteArray("\x1b[18t\x1b[14t") << L{};
        QTest::newRow("DECRQSS SGR") << QByteArray("\x1b[1;31m\x1bP$qm\x1b\\") << L{};
        QTest::newRow("DECRQSS margins") << QByteArray("\x1bP$qr\x1b\\") << L{};
        QTest::newRow("DECRQSS unknown") << QByteArray("\x1bP$qid\r\x1b\\") << L{};
        QTest::newRow("DECRQM") << QByteArray("\x1b[?2004$p") << L{};
        QTest::newRow("colour query") << QByteArray("\x1b]10;?\x07\x1b]4;1;?\x07") << L{};
        QTest::newRow("termcap query") << QByteArray("\x1bP+q544e\x1b\\") << L{};
        QTest::newRow("ENQ") << QByteArray("\x05") << L{};
        QTest::newRow("DECID") << QByteArray("\x1bZ") << L{};
    }
    void answers()
    {
        QFETCH(QByteArray, query);
        QFETCH(QList<QByteArray>, answers);

        Term t;
        t << query;
        // An empty list means that the callback was not called at all.
        QCOMPARE(t.outputs, answers);
    }

    // Device control strings, C1 controls in UTF-8, REP and sequences with too
    // many arguments never reach libvterm, wherever the chunks of output are
    // cut; everything around them stays.
    void inputFilterWorksAcrossChunks()
    {
        // A control string goes together with its content, whether ESC \, CAN or BEL ends it.
        // Another escape ends it too and is kept: "\x1bP$q\x1b[31m" leaves "\x1b[31m". The
        // literals are broken after some hex escapes, since a following "e", "f", "1" or "b" would
        // be read as part of the number.
        const QByteArray input("ab\x1bP$qm\x1b\\cd\x1bP+q544e\x18" "ef\x1bP$q\x1b[31mgh\x1b[0mij\x1bP$qid\x1b\\"
                               "\x1b[1mk\xc2\x85\xc2\x9b" "1m\xc2\xa9\xc3\x85\x1b[3b\x1b[?2b\x1b[1\r2b\x1b[b\x1b[1\x1b[m"
                               "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20m+\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m"
                               // What libvterm skips or carries out inside an escape.
                               "\x1b\x8b[4b\x1b\r[2b\x1b\x1b[3b\x1b\x8bP$qm\x1b\\\x1bP$q\x07Y\x1b [b\x1b[5\xe4" "b"
                               // A C1 control with controls and escapes between its bytes, then leads cut short.
                               "\xc2" "\r\x1b[m\x1bP$q\x1b\\\x85Z\xc2\x1b[1m\xa9\xc2\xc2\x85\xc2" "A"
                               // Intermediates before [ or P; an escape with intermediates of its own.
                               "\x1b#[5b\x1b !\x80P$qm\x1b\\\x1b(B\x1b#8");
        // A REP with a "?" is another sequence and passes as it is. A control inside a sequence
        // comes out ahead of it while the digits go on, so "\x1b[1\r2b" gives "\r" and then a
        // count of 12. Without a digit the count is 1. An unfinished sequence is given up when a
        // new escape starts. Sixteen arguments pass, twenty are dropped whole.
        const QByteArray kept("abcdef\x1b[31mgh\x1b[0mij\x1b[1mk1m\xc2\xa9\xc3\x85<rep 3>\x1b[?2b\r<rep 12><rep 1>\x1b[m+\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m"
                              "<rep 4>\r<rep 2><rep 3>Y<rep 1>b"
                              "\r\x1b[mZ\x1b[1m\xc2\xa9\xef\xbf\xbd\xef\xbf\xbd" "A"
                              "<rep 5>\x1b(B\x1b#8");
        // Both cuts also take the positions 0 and the full length, so empty first, middle and last
        // pieces are covered.
        for (qsizetype cut = 0; cut <= input.size(); ++cut) {
            for (qsizetype cut2 = cut; cut2 <= input.size(); ++cut2)
                QCOMPARE(filteredInThree(input, cut, cut2), kept);
        }
        Term t(4, 20);
        // Only the part before the first REP goes through a whole model, to see that the text and
        // colours around the dropped strings arrive.
        t << input.first(input.indexOf("\x1b[3b"));
        QCOMPARE(t.model.rowText(0), QStringLiteral("abcdefghijk1m\u00a9\u00c5"));
        QCOMPARE(describe(t.cell(0, 6).fg), QStringLiteral("i1"));
        QVERIFY(t.cell(0, 10).bold);
        // The setting queries in the input would have been answered if libvterm had seen them.
        QVERIFY(t.outputs.isEmpty());
    }

    // Text reaches libvterm as whole characters, with U+FFFD for bytes that
    // form none and C1 controls left out, wherever the output is cut; and
    // nothing dropped lets the bytes around it join into a C1 control.
    void inputFilterPassesWholeCharacters_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("kept");

        QTest::newRow("two-, three- and four-byte characters") << QByteArray("a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80")
                                                               << QByteArray("a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80");
        // The first lead is broken by the second, which forms a C1 control with the byte after it
        // and is left out. The last continuation byte is then on its own: it must not join the
        // first lead across the gap.
        QTest::newRow("lead cut short by a lead, around a C1") << QByteArray("\xc2\xc2\x83\x83x")
                                                              << QByteArray("\xef\xbf\xbd\xef\xbf\xbdx");
        // The two bytes of the unfinished character make a single U+FFFD, and "z" is kept.
        QTest::newRow("lead cut short by ASCII") << QByteArray("\xe4\xb8z") << QByteArray("\xef\xbf\xbdz");
        QTest::newRow("stray continuation bytes") << QByteArray("\x83\xbf") << QByteArray("\xef\xbf\xbd\xef\xbf\xbd");
        // U+0085 spelled in two, three and four bytes, the longer ones with leading zeros. Each
        // spelling becomes one U+FFFD, so none can be taken for the control.
        QTest::newRow("overlong C1") << QByteArray("\xc0\x85\xe0\x82\x85\xf0\x80\x82\x85")
                                     << QByteArray("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
        // The first three bytes stand for U+D800 and the next four for U+110000, neither of which
        // is a character that UTF-8 may hold; 0xff cannot begin one.
        QTest::newRow("surrogate, past U+10FFFF, no lead") << QByteArray("\xed\xa0\x80\xf4\x90\x80\x80\xff")
                                                            << QByteArray("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
        // Controls and sequences go out at once, while the character waits for its last byte. It
        // therefore comes after them in what is kept.
        QTest::newRow("character around controls and a sequence")
            << QByteArray("\xe4\r\xb8\x1b[1m\xad.") << QByteArray("\r\x1b[1m\xe4\xb8\xad.");
        // The two bytes of a C1 control are parted by something dropped and then by something
        // kept; both times they still count as the control and are left out, while "6n" stays as
        // plain text.
        QTest::newRow("C1 around a control string and around ESC c")
            << QByteArray("\xc2\x1bPq\x1b\\\x9b" "6n\xc2\x1b" "c\x85") << QByteArray("6n\x1b" "c");
        QTest::newRow("runs longer than sixteen bytes, controls and DEL inside")
            << QByteArray("0123456789abcdef\r\n\x7f\x07ghijklmnopqrstuv\x1b[1mwxyz\xe4\xb8\xad")
            << QByteArray("0123456789abcdef\r\n\x7f\x07ghijklmnopqrstuv\x1b[1mwxyz\xe4\xb8\xad");
        // U+FFFE and U+FFFF are validly encoded but are no characters, so they are replaced too.
        // The C1 control between them and the text leaves nothing.
        QTest::newRow("noncharacter and C1 between long runs")
            << QByteArray("abcdefghijklmnopq\xef\xbf\xbe\xc2\x85rstuvwxyzabcdefgh\xef\xbf\xbf")
            << QByteArray("abcdefghijklmnopq\xef\xbf\xbdrstuvwxyzabcdefgh\xef\xbf\xbd");
    }
    void inputFilterPassesWholeCharacters()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, kept);

        for (qsizetype cut = 0; cut <= input.size(); ++cut) {
            for (qsizetype cut2 = cut; cut2 <= input.size(); ++cut2)
                QCOMPARE(filteredInThree(input, cut, cut2), kept);
        }
        // The same bytes go to a model one column wide, where wide characters have no room, and
        // the cursor must stay on it.
        Term t(3, 1);
        t << input;
        const TerminalModel::Position c = t.model.cursor();
        QVERIFY2(c.row >= 0 && c.row < 3 && c.col == 0, qPrintable(QStringLiteral("%1,%2").arg(c.row).arg(c.col)));
    }

    // Sequences whose parameters run past sixteen bytes: the separators
    // are counted wherever they lie and the final byte is found wherever it
    // is, so only those with too many arguments are dropped.
    void inputFilterCountsLongSequences_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("kept");
        // Builds a colour sequence with a given number of arguments; the digits run from 1 to 9
        // and start over. For example, three arguments of two digits give "\x1b[11;22;33m".
        const auto sequence = [](int arguments, int digits, char separator) {
            QByteArray s("\x1b[");
            for (int i = 0; i < arguments; ++i) {
                if (i)
                    s += separator;
                s += QByteArray(digits, char('1' + i % 9));
            }
            return s + 'm';
        };
        const QByteArray fifteen = sequence(16, 3, ';');
        QTest::newRow("16 arguments of 3 digits") << fifteen + "a" << fifteen + "a";
        QTest::newRow("17 arguments of 3 digits") << "a" + sequence(17, 3, ';') + "b" << QByteArray("ab");
        // 33 parameter bytes: the final byte lies inside a block of sixteen,
        // with separators of the text after it.
        const QByteArray shortOnes = "\x1b[111" + sequence(16, 1, ';').mid(3);
        // Fifteen separators belong to the sequence and make sixteen arguments. Those behind the
        // "m" are text; counting them as well would drop a valid sequence.
        QTest::newRow("16 arguments, separators after") << shortOnes + ";;;;;;;;;;;;;;a" << shortOnes + ";;;;;;;;;;;;;;a";
        // A colon parts arguments just as a semicolon does, so it counts towards the limit.
        QTest::newRow("17 arguments, colons") << "a" + sequence(17, 2, ':') + "b" << QByteArray("ab");
        QTest::newRow("17 arguments of 1 digit") << "a" + sequence(17, 1, ';') + "b" << QByteArray("ab");
        const QByteArray final16 = sequence(1, 16, ';');
        // Together with the next row this puts the final byte just after and just at the end of a
        // block of sixteen.
        QTest::newRow("final byte after 16 parameter bytes") << final16 + "a" << final16 + "a";
        const QByteArray final15 = sequence(1, 15, ';');
        QTest::newRow("final byte after 15 parameter bytes") << final15 + "ab" << final15 + "ab";
        const QByteArray longOne = sequence(2, 40, ';');
        // Many bytes but only two arguments: the limit is on the number of arguments and not on
        // the length.
        QTest::newRow("two long arguments") << longOne + "x" << longOne + "x";
        // Leading zeros do not change the count, even with more than sixteen digits.
        QTest::newRow("long REP") << QByteArray("x\x1b[00000000000000000003b.") << QByteArray("x<rep 3>.");
    }
    void inputFilterCountsLongSequences()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, kept);
        for (qsizetype cut = 0; cut <= input.size(); ++cut) {
            // The second cut moves in steps of three to keep the number of pairs down; the first
            // still takes each position.
            for (qsizetype cut2 = cut; cut2 <= input.size(); cut2 += 3)
                QCOMPARE(filteredInThree(input, cut, cut2), kept);
        }
    }

    // Double-width and double-height lines, and on a screen of one column,
    // where libvterm would leave them no column, none.
    void doubleLines_data()
    {
        QTest::addColumn<int>("cols");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("size");

        using S = TerminalLine::Size;
        // Ten columns hold five double ones. "ab" and the step right lead to column 3, which is
        // still inside.
        QTest::newRow("double width") << 10 << QByteArray("\x1b#6ab\x1b[C") << int(S::DoubleWidth);
        QTest::newRow("double height, top") << 10 << QByteArray("\x1b#3ab") << int(S::DoubleHeightTop);
        // Two columns hold one double one, so five steps right must leave the cursor in column 0.
        QTest::newRow("double height, bottom") << 2 << QByteArray("\x1b#4\x1b[5C") << int(S::DoubleHeightBottom);
        // Half of one column is none, so the line has to stay at normal size.
        QTest::newRow("double width, one column") << 1 << QByteArray("\x1b#6\x1b[C") << int(S::Normal);
        QTest::newRow("double height, one column") << 1 << QByteArray("\x1b#3\x1b[ q") << int(S::Normal);
        QTest::newRow("single width again") << 10 << QByteArray("\x1b#6\x1b#5") << int(S::Normal);
    }
    void doubleLines()
    {
        QFETCH(int, cols);
        QFETCH(QByteArray, input);
        QFETCH(int, size);

        Term t(2, cols);
        t << input;
        QCOMPARE(int(t.model.screen().line(0).size), size);
        const TerminalModel::Position c = t.model.cursor();
        // A double line offers half the columns, so the cursor is held to that half and not to the
        // full width.
        QVERIFY2(c.row == 0 && c.col >= 0 && c.col < std::max(1, cols / (size == int(TerminalLine::Size::Normal) ? 1 : 2)),
                 qPrintable(QStringLiteral("%1,%2").arg(c.row).arg(c.col)));
    }

    // A cursor saved, then a smaller screen: restoring it lands on the screen,
    // and what is written next is there too.
    void restoredCursorStaysOnScreen_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("lastRow");

        // Saved at row 2, column 5, and restored on a screen of one row and three columns. It
        // lands in the last column: "a" fills that, "b" wraps and scrolls, and so the only row
        // reads "b".
        QTest::newRow("below and right") << QByteArray("\x1b[3;6H\x1b" "7\x1b[H") << 1 << 3 << QByteArray("\x1b" "8ab")
                                         << "b";
        QTest::newRow("right only") << QByteArray("ft\x1b[?1049h\x1b" "7") << 4 << 2 << QByteArray("\x1b" "8x")
                                    << "";
        // In origin mode the address counts from the region's top, so the fifth row of the region
        // is row 6 of the screen. Three rows and four columns bring it to the last cell, where "z"
        // appears.
        QTest::newRow("in origin mode") << QByteArray("\x1b[2;8r\x1b[?6h\x1b[5;9H\x1b" "7\x1b[?6l\x1b[r") << 3 << 4
                                        << QByteArray("\x1b" "8z") << "   z";
        // The row stops after the ESC; the test sends the "8" in a write of its own, so the
        // restore is recognised only across two writes.
        QTest::newRow("restored in pieces") << QByteArray("\x1b[9;9H\x1b" "7") << 2 << 2 << QByteArray("\x1b") << "";
    }
    void restoredCursorStaysOnScreen()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(QByteArray, after);
        QFETCH(QString, lastRow);

        Term t(24, 80);
        t << before;
        t.model.resize(rows, cols);
        t << after;
        if (after == "\x1b")
            t << "8" << "q";
        const TerminalModel::Position c = t.model.cursor();
        QVERIFY2(c.row >= 0 && c.row < rows && c.col >= 0 && c.col < cols,
                 qPrintable(QStringLiteral("%1,%2").arg(c.row).arg(c.col)));
        // An empty `lastRow` means that the text is not compared, only the cursor.
        if (!lastRow.isEmpty())
            QCOMPARE(t.model.rowText(rows - 1), lastRow);
        t << "\x1b[6n";
        // The model still answers, and exactly once, so the restore itself sent nothing.
        QCOMPARE(t.outputs.size(), 1);
    }

    // A cursor restored inside a scroll region, then a shorter screen: the
    // cursor stays on the screen (libvterm's own position is the one moved).
    void resizeAfterRestoredCursorInRegion()
    {
        Term t(23, 62, 24);
        // Scrolls the screen and turns on origin mode, so that later positions depend on the
        // region.
        t << "\x1b[5S" << "\x1b[5S" << "\x1b[?6h" << "\x1b[5S";
        t.model.resize(14, 9);
        // The region is set at fourteen rows. The screen then grows, the switch to the alternate
        // screen and back saves and restores the cursor, and the last resize has to bring it
        // inside seven rows.
        t << "\x1b[2;5r";
        t.model.resize(31, 1);
        t << "\x1b[?1049h" << "\x1b[?1049l";
        t.model.resize(7, 36);
        const TerminalModel::Position c = t.model.cursor();
        QVERIFY2(c.row >= 0 && c.row < 7 && c.col >= 0 && c.col < 36,
                 qPrintable(QStringLiteral("cursor %1,%2").arg(c.row).arg(c.col)));
        // libvterm agrees (its report would not be a valid one otherwise).
        t << "\x1b[6n";
        // The report counts from 1, so it has to be one more than the model's own row.
        QCOMPARE(t.outputs, QList<QByteArray>{"\x1b[" + QByteArray::number(c.row + 1) + ";1R"});
    }

    // Margins that a smaller screen leaves outside are reset (libvterm keeps
    // the top and left ones and then moves memory by a negative size).
    void resizeResetsMarginsLeftOutside()
    {
        Term t(24, 28);
        // Sets a top margin at row 6 and side margins at columns 20 to 25, then turns the mode for
        // side margins off. Their values may outlive that, and all of them lie outside the single
        // cell that follows.
        t << "\x1b[6;r\x1b[?69h\x1b[20;25s\x1b[?69l\x1b[10;5H";
        t.model.resize(1, 1);
        t << "a a";
        // On one cell each character wraps and scrolls the one before away, so the last "a" is
        // left.
        QCOMPARE(t.model.rowText(0), QStringLiteral("a"));
        t.model.resize(4, 10);
        // Turning the mode for side margins on again must not bring back columns 20 to 25, and the
        // lines must scroll over all four rows. "1" is the one that leaves.
        t << "\x1b[?69h\r\n1\r\n2\r\n3\r\n4\r\n5";
        QCOMPARE(t.rowTexts(), (QStringList{"2", "3", "4", "5"}));
        t << "\x1b[2;3H\x1b[6n";
        // The address and the report agree, so no margin shifts the position.
        QCOMPARE(t.outputs, QList<QByteArray>{"\x1b[2;3R"});
    }

    // The cursor stays where it was when margins are reset.
    void marginResetKeepsTheCursor()
    {
        Term t(24, 40);
        // Origin mode counts from the region's top row: 15 + 3 - 1 gives 17.
        t << "\x1b[15;20r\x1b[?6h\x1b[3;7H";   // row 17, column 7 of the screen
        t.model.resize(10, 40);
        t << "\x1b[6n";
        // The region lies outside ten rows and is reset. Row 17 is brought to the last row and
        // column 7 is kept; a cursor sent home by the reset would have answered 1;1.
        QCOMPARE(t.outputs, QList<QByteArray>{"\x1b[10;7R"});
    }

    // C1 controls as UTF-8 would move libvterm's cursor left of the screen.
    void c1ControlsDoNotMoveTheCursor()
    {
        Term t(4, 10);
        QByteArray input("ab");
        // Ten of them are more than the two columns of text, so a cursor moved by each would have
        // gone past the left edge.
        for (int i = 0; i < 10; ++i)
            input += "\xc2\x85";
        // ESC H sets a tab stop where the cursor stands, at column 2. The tab then goes on to
        // column 8 and "X" follows there; a cursor that had drifted would set its stop elsewhere
        // and the text would show it.
        t << input << "\x1bH\tX";
        QCOMPARE(t.model.rowText(0), QStringLiteral("ab      X"));
        QCOMPARE(t.model.cursor(), (TerminalModel::Position{0, 9}));
    }

    // REP repeats the last character up to the row's end, and nothing when
    // there is no character with a width to repeat.
    void repeat_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("row");

        QTest::newRow("three more") << QByteArray("ab\x1b[3b") << "abbbb";
        QTest::newRow("default once") << QByteArray("a\x1b[b") << "aa";
        // The count is too large for an int and has to be held down. Ten columns take "xy" and
        // eight times "z", and nothing wraps to the next row.
        QTest::newRow("up to the row's end") << QByteArray("xyz\x1b[999999999999b") << "xyzzzzzzzz";
        // Each copy takes two columns, so three of them fill six.
        QTest::newRow("wide") << QByteArray("中\x1b[2b") << "中中中";
        // The mark belongs to the character before it and is repeated along with it.
        QTest::newRow("with its combining mark") << QByteArray("e\xcc\x81\x1b[1b") << "e\u0301e\u0301";
        QTest::newRow("nothing printed yet") << QByteArray("\x1b[b") << "";
        // The mark is alone in its cell and has no width, so there is nothing to repeat; the
        // earlier "a" is not used instead.
        QTest::newRow("lone combining mark") << QByteArray("a\x1b[1;5H\xcc\x81\x1b[3b") << "a   \u0301";
        QTest::newRow("zero width space") << QByteArray("\xe2\x80\x8b\x1b[2b") << "\u200b";
        // The filter takes this and the next row for a REP in spite of the byte in between.
        // Nothing was printed before, so the row is empty, without a "b" left over as text.
        QTest::newRow("escape with a skipped byte") << QByteArray("\x1b\x8b[b") << "";
        QTest::newRow("escape with an intermediate") << QByteArray("\x1b#[b") << "";
    }
    void repeat()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, row);

        Term t(4, 10);
        t << input;
        QCOMPARE(t.model.rowText(0), row);
    }

    void keys_data()
    {
        QTest::addColumn<QByteArray>("setup");
        QTest::addColumn<int>("key");        // -1: the character `ch`
        QTest::addColumn<uint>("ch");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QByteArray>("expected");

        // The modifiers travel through the table as ints, in the form that `fromInt` takes back.
        const int shift = int(TerminalModifier::Shift);
        const int alt = int(TerminalModifier::Alt);
        const int ctrl = int(TerminalModifier::Ctrl);
        auto key = [](TerminalKey k) { return int(k); };

        QTest::newRow("Enter") << QByteArray() << key(TerminalKey::Enter) << 0u << 0 << QByteArray("\r");
        QTest::newRow("Tab") << QByteArray() << key(TerminalKey::Tab) << 0u << 0 << QByteArray("\t");
        QTest::newRow("Shift+Tab") << QByteArray() << key(TerminalKey::Tab) << 0u << shift << QByteArray("\x1b[Z");
        QTest::newRow("Backspace") << QByteArray() << key(TerminalKey::Backspace) << 0u << 0 << QByteArray("\x7f");
        QTest::newRow("Escape") << QByteArray() << key(TerminalKey::Escape) << 0u << 0 << QByteArray("\x1b");
        QTest::newRow("Up") << QByteArray() << key(TerminalKey::Up) << 0u << 0 << QByteArray("\x1b[A");
        QTest::newRow("Left") << QByteArray() << key(TerminalKey::Left) << 0u << 0 << QByteArray("\x1b[D");
        // The application cursor mode changes the lead of the arrow keys from ESC [ to ESC O, and
        // ending the mode must change it back.
        QTest::newRow("Up, application cursor") << QByteArray("\x1b[?1h") << key(TerminalKey::Up) << 0u << 0
                                                << QByteArray("\x1bOA");
        QTest::newRow("Left, application cursor") << QByteArray("\x1b[?1h") << key(TerminalKey::Left) << 0u << 0
                                                  << QByteArray("\x1bOD");
        QTest::newRow("Up, application cursor off again") << QByteArray("\x1b[?1h\x1b[?1l") << key(TerminalKey::Up)
                                                          << 0u << 0 << QByteArray("\x1b[A");
        // The modifier is sent as 1 plus its bits; Ctrl is 4, which makes 5.
        QTest::newRow("Ctrl+Up") << QByteArray() << key(TerminalKey::Up) << 0u << ctrl << QByteArray("\x1b[1;5A");
        QTest::newRow("Delete") << QByteArray() << key(TerminalKey::Delete) << 0u << 0 << QByteArray("\x1b[3~");
        QTest::newRow("PageUp") << QByteArray() << key(TerminalKey::PageUp) << 0u << 0 << QByteArray("\x1b[5~");
        QTest::newRow("F1") << QByteArray() << key(TerminalKey::F1) << 0u << 0 << QByteArray("\x1bOP");
        QTest::newRow("F5") << QByteArray() << key(TerminalKey::F5) << 0u << 0 << QByteArray("\x1b[15~");
        QTest::newRow("letter") << QByteArray() << -1 << uint('a') << 0 << QByteArray("a");
        // Ctrl keeps the low five bits of the letter: "c" is 0x63 and becomes 0x03.
        QTest::newRow("Ctrl+C") << QByteArray() << -1 << uint('c') << ctrl << QByteArray("\x03");
        QTest::newRow("Ctrl+D") << QByteArray() << -1 << uint('d') << ctrl << QByteArray("\x04");
        // The zero byte needs the form with a length; a string literal would end before it.
        QTest::newRow("Ctrl+Space") << QByteArray() << -1 << uint(' ') << ctrl << QByteArray(1, '\0');
        QTest::newRow("Alt+x") << QByteArray() << -1 << uint('x') << alt << QByteArray("\x1bx");
        QTest::newRow("CJK") << QByteArray() << -1 << uint(U'中') << 0 << QByteArray("中");
        QTest::newRow("8-bit mode keys stay 7-bit") << QByteArray("\x1b G") << key(TerminalKey::Up) << 0u << 0
                                                    << QByteArray("\x1b[A");
    }
    void keys()
    {
        QFETCH(QByteArray, setup);
        QFETCH(int, key);
        QFETCH(uint, ch);
        QFETCH(int, modifiers);
        QFETCH(QByteArray, expected);

        Term t;
        t << setup;
        // Drops what the setup may have answered, so that only the key's own bytes are compared.
        t.outputs.clear();
        const auto mods = TerminalModifiers::fromInt(modifiers);
        if (key < 0)
            t.model.sendChar(char32_t(ch), mods);
        else
            t.model.sendKey(TerminalKey(key), mods);
        // A key leaves in a single output call, with its whole sequence together.
        QCOMPARE(t.outputs, QList<QByteArray>{expected});
    }

    void paste_data()
    {
        QTest::addColumn<QByteArray>("setup");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");

        // "\n" and "\r\n" both become one "\r", the byte that Enter sends, so a Windows line end
        // does not count twice.
        QTest::newRow("plain") << QByteArray() << "ls -la\nwhoami\r\n" << QByteArray("ls -la\rwhoami\r");
        QTest::newRow("bracketed") << QByteArray("\x1b[?2004h") << "ls -la\nwhoami\n"
                                   << QByteArray("\x1b[200~ls -la\rwhoami\r\x1b[201~");
        QTest::newRow("bracketed mode ended") << QByteArray("\x1b[?2004h\x1b[?2004l") << "pwd\n"
                                              << QByteArray("pwd\r");
        // Taking out the inner end marker joins the pieces around it into another one. The removal
        // has to go on until none is left, or the program would see the paste end early and take
        // "b" as typed.
        QTest::newRow("end marker in the text") << QByteArray("\x1b[?2004h") << "a\x1b[20\x1b[201~1~b\n"
                                                << QByteArray("\x1b[200~ab\r\x1b[201~");
        QTest::newRow("CJK") << QByteArray() << QStringLiteral("中文") << QByteArray("中文");
    }
    void paste()
    {
        QFETCH(QByteArray, setup);
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);

        Term t;
        t << setup;
        // The mode is on just for the setups that end by setting it; a reset after it must have
        // turned it off again.
        QCOMPARE(t.model.bracketedPaste(), setup.endsWith("2004h"));
        t.model.paste(text);
        // The markers and the text come in one call, so nothing else can get between them.
        QCOMPARE(t.outputs, QList<QByteArray>{expected});
    }

    // Text that goes on in the middle of a row after the lines moved under the
    // cursor lands in the row now shown there, whatever moved them.
    void textAfterLinesMoveLandsOnTheCursorRow_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("history");
        // The line feed at the last row scrolls "ab" up and keeps column 2, so "cd" has to go to
        // the new last row and not to the row that "ab" now occupies.
        QTest::newRow("line feed at the bottom") << QByteArray("1\r\n2\r\n3\r\nab\ncd")
                                                 << QStringList{"2", "3", "ab", "  cd"} << QStringList{"1"};
        QTest::newRow("index at the bottom") << QByteArray("1\r\n2\r\n3\r\nab\x1b" "Dcd")
                                             << QStringList{"2", "3", "ab", "  cd"} << QStringList{"1"};
        // The reverse index moves "ab" down while the cursor stays in row 0, where "cd" follows at
        // column 2.
        QTest::newRow("reverse index at the top") << QByteArray("ab\x1bMcd") << QStringList{"  cd", "ab"}
                                                  << QStringList{};
        // "ab" is written from column 2 and leaves the cursor in column 4. The region then
        // scrolls, "1" goes into the scrollback, and "cd" stands below "2 ab".
        QTest::newRow("scroll region") << QByteArray("1\r\n2\x1b[1;2r\x1b[2;3Hab\ncd")
                                       << QStringList{"2 ab", "    cd"} << QStringList{"1"};
        // The alternate screen starts empty but takes over the cursor's place, hence the two
        // blanks.
        QTest::newRow("into the alternate screen") << QByteArray("ab\x1b[?1049hcd") << QStringList{"  cd"}
                                                   << QStringList{};
        // What was written on the alternate screen is gone, and "ef" goes on right after "ab".
        QTest::newRow("back from the alternate screen") << QByteArray("ab\x1b[?1049hcd\x1b[?1049lef")
                                                        << QStringList{"abef"} << QStringList{};
    }
    void textAfterLinesMoveLandsOnTheCursorRow()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, history);
        Term t(4, 10);
        t << input;
        QCOMPARE(t.rowTexts(), rows);
        QStringList seen;
        // Runs from the oldest kept line at minus the size up to the newest at -1.
        for (int i = -t.model.screen().historySize(); i < 0; ++i)
            seen << t.model.rowText(i);
        QCOMPARE(seen, history);
    }

    // Text going on in a row whose damage was just taken marks it again,
    // also after a resize.
    void rowWrittenAgainAfterTakeIsDamagedAgain()
    {
        Term t(4, 10);
        t << "ab";
        // Taking the damage also clears it, so the next result holds only what was written since.
        t.model.takeDamage();
        t << "cd";
        QCOMPARE(t.model.takeDamage().rows, std::vector<std::uint8_t>({1, 0, 0, 0}));
        t.model.resize(4, 12);
        // Clears what the resize itself reported, so that the later check sees the text alone.
        t.model.takeDamage();
        t << "ef";
        QCOMPARE(t.model.takeDamage().rows, std::vector<std::uint8_t>({1, 0, 0, 0}));
        QCOMPARE(t.model.rowText(0), QStringLiteral("abcdef"));
    }

    // The view is told once per batch of changes, and learns which rows changed.
    void damageIsPerRowAndNotifiedOnce()
    {
        Term t(10, 20);
        int notified = 0;
        // A new model has its whole screen to draw: a late listener hears of it at once.
        t.model.setDamageCallback([&] { ++notified; });
        QCOMPARE(notified, 1);
        QVERIFY(t.model.takeDamage().all);
        for (int i = 0; i < 15; ++i)
            t << "x";
        // The first write after the damage was taken gives one call. The other fourteen add to
        // damage that is still waiting and stay silent.
        QCOMPARE(notified, 2);
        TerminalScreen::Damage d = t.model.takeDamage();
        QCOMPARE(d.rows, std::vector<std::uint8_t>({1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        QCOMPARE(d.historyAdded, 0);

        t << "\x1b[5;1Hy";
        QCOMPARE(notified, 3);
        d = t.model.takeDamage();
        // "y" changes row 4, but row 0 is marked as well, since the cursor has left it and must be
        // drawn without it.
        QCOMPARE(d.rows, std::vector<std::uint8_t>({1, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
        QVERIFY(!d.all);

        t << "\x1b[10;1H\n\n\n";
        d = t.model.takeDamage();
        // Three line feeds at the last row scroll three lines out, and the view needs that number
        // to move its own position. "y" goes from row 4 to row 1.
        QCOMPARE(d.historyAdded, 3);
        QCOMPARE(t.model.rowText(1), QStringLiteral("y"));
    }
};

ZLDK_TEST_GUILESS_MAIN(TestTerminalModel)
#include "test_terminal_model.moc"
