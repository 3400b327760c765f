/*
 * Drives a terminal view with key, mouse, wheel and resize events and checks three ends: the bytes
 * handed to the model's output callback, the model's grid and text, and the painted pixels.
 * Fixture joins a model, a view and two line edits in a shown window; what is written to the model
 * reaches the screen once the view's damage is flushed, by the test or by the view's own timer.
 * The glyph tests go through renderRow, which paints a small terminal into an image, and the ink
 * helpers reduce that image to facts per cell.
 */
#include "platform/terminal/terminal_model.h"
#include "widgets/terminal/terminal_view.h"
#include "test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace zl;

namespace {

// A window with a line edit on each side of the terminal, so that the focus
// chain has somewhere to go.
struct Fixture {
    // The callback and the view both refer to members, so the fixture must stay where it was
    // built. The window is shown and made active before the focus is set, because hasFocus() is
    // true just for the focus widget of the active window.
    Fixture()
    {
        auto *layout = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        view = new TerminalView(&model, &window);
        after = new QLineEdit(&window);
        layout->addWidget(before);
        // The stretch of 1 gives the terminal the height that the two line edits do not need.
        layout->addWidget(view, 1);
        layout->addWidget(after);
        // Each call adds one entry, so tests compare how the output is split into calls as well as
        // its bytes.
        model.setOutputCallback([this](const QString &data) { outputs.append(data.toUtf8()); });
        window.resize(640, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        view->setFocus();
    }
    // To be checked before any event is sent: it waits until the window is exposed, then tells
    // whether the view really got the focus.
    bool ready() { return QTest::qWaitForWindowExposed(&window) && view->hasFocus(); }
    // Feeds the model as a shell would and flushes at once, so that the next check need not wait
    // for a frame. Tests about frames write to the model directly instead.
    void write(const QByteArray &bytes)
    {
        model.write(QByteArrayView(bytes));
        view->flushDamage();
    }
    // The point lies on the left edge of the cell and halfway down it. For a selection the cell
    // under the end point is therefore left out: a drag that ends at column 6 takes columns 0 to 5
    // of that row.
    QPoint cellPoint(int row, int col) const
    {
        const QSize cell = view->cellSize();
        return {TerminalView::kPadding + col * cell.width(),
                TerminalView::kPadding + row * cell.height() + cell.height() / 2};
    }

    // Declared before the window and so destroyed after it: the view is a child of the window and
    // was given a pointer to this model.
    TerminalModel model;
    QWidget window;
    QLineEdit *before = nullptr;
    TerminalView *view = nullptr;
    QLineEdit *after = nullptr;
    QList<QByteArray> outputs;
};

// Counts the viewport's paints and keeps the last painted region.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget *target) { target->installEventFilter(this); }
    // Returns false so that the event goes on to the viewport, which still paints itself.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            // Replaced at each paint, so after several paints it holds the last region alone. A
            // region keeps its separate rectangles, so a gap between two painted rows can be seen.
            region = static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }
    int paints = 0;
    QRegion region;
};

// The first row of a 2x12 terminal after the output, as painted.
QImage renderRow(const QByteArray &output)
{
    TerminalModel model(2, 12);
    TerminalView view(&model);
    // A scroll bar would take width from the viewport and with it some of the 12 columns.
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QSize cell = view.cellSize();
    view.resize(12 * cell.width() + 2 * TerminalView::kPadding, 2 * cell.height() + 2 * TerminalView::kPadding);
    model.write(QByteArrayView(output));
    // The view is not shown and no event loop runs here, so the changes are taken by hand before
    // grab() paints the viewport.
    view.flushDamage();
    // This format carries no alpha, so later pixel comparisons depend on colour alone.
    QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return image.copy(TerminalView::kPadding, TerminalView::kPadding, 12 * cell.width(), cell.height());
}

// Undoes the crop made by renderRow, which is 12 cells wide, so the division leaves no remainder:
// with cells 8 pixels wide the row has 96 pixels and 96 / 12 gives 8.
int cellWidthOf(const QImage &row)
{
    return row.width() / 12;
}

// Pixels of a cell that differ from the background (the row's last cell is
// left blank in every case).
int inkPixels(const QImage &row, int col)
{
    const int w = cellWidthOf(row);
    // The top right pixel stands for the background, so output that reached the twelfth cell could
    // spoil the count for the whole row.
    const QRgb background = row.pixel(row.width() - 1, 0);
    int n = 0;
    for (int y = 0; y < row.height(); ++y) {
        // The cell starts at col * w and ends before (col + 1) * w: with w 8, cell 2 covers x from
        // 16 to 23.
        for (int x = col * w; x < (col + 1) * w; ++x)
            n += row.pixel(x, y) != background;
    }
    return n;
}

// Writes one character per cell for the first cols cells. A single differing pixel makes a '#', so
// a glyph that leaks into a blank neighbour is noticed too.
QString inkOfCells(const QImage &row, int cols)
{
    QString out;
    for (int c = 0; c < cols; ++c)
        out.append(inkPixels(row, c) > 0 ? QLatin1Char('#') : QLatin1Char('.'));
    return out;
}

// Finds the cell's pixel with the highest single channel. Smoothed glyph edges are blends with the
// background, so where the background is darker than the text this pixel comes nearest to the
// text's own colour. Ties keep the first pixel found.
QColor strongestInk(const QImage &row, int col)
{
    const int w = cellWidthOf(row);
    QColor best;
    // Lower than any channel value, so the first pixel is taken even when it is black, and the
    // result is a valid colour.
    int bestLevel = -1;
    for (int y = 0; y < row.height(); ++y) {
        for (int x = col * w; x < (col + 1) * w; ++x) {
            const QColor c = QColor::fromRgb(row.pixel(x, y));
            const int level = std::max({c.red(), c.green(), c.blue()});
            if (level > bestLevel) {
                bestLevel = level;
                best = c;
            }
        }
    }
    return best;
}

} // namespace

// A slot ending in _data fills a table, and the slot of the same name runs once for each of its
// rows. Every test builds its own model and view; the clipboard is shared between tests, so those
// that read it clear or set it first.
class TestTerminalView : public QObject {
    Q_OBJECT

private slots:
    void keysBecomeTerminalInput_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");

        const int none = Qt::NoModifier;
        QTest::newRow("letter") << int(Qt::Key_A) << none << "a" << QByteArray("a");
        QTest::newRow("capital") << int(Qt::Key_A) << int(Qt::ShiftModifier) << "A" << QByteArray("A");
        QTest::newRow("Enter") << int(Qt::Key_Return) << none << "\r" << QByteArray("\r");
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "\r" << QByteArray("\r");
        // The key's text is 0x08 but 0x7f is expected, so the key must decide here and not its
        // text.
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << "\b" << QByteArray("\x7f");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << none << "\x1b" << QByteArray("\x1b");
        // Cursor and function keys carry no text, so their sequences can come from the key code
        // alone. This is the form for normal cursor mode; applicationCursorModeChangesArrows
        // covers the other.
        QTest::newRow("Up") << int(Qt::Key_Up) << none << "" << QByteArray("\x1b[A");
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << "\x03" << QByteArray("\x03");
        QTest::newRow("Ctrl+Shift+D is Ctrl+D") << int(Qt::Key_D) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                                << "\x04" << QByteArray("\x04");
        // Alt puts an ESC before the character. The literal is split because a "b" directly after
        // \x1b would be read as one more hex digit.
        QTest::newRow("Alt+b") << int(Qt::Key_B) << int(Qt::AltModifier) << "b" << QByteArray("\x1b" "b");
        QTest::newRow("F2") << int(Qt::Key_F2) << none << "" << QByteArray("\x1bOQ");
        // No key code helps here: the bytes have to come from the text, encoded as UTF-8.
        QTest::newRow("CJK text") << int(Qt::Key_unknown) << none << "中" << QByteArray("中");
    }
    void keysBecomeTerminalInput()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);

        Fixture f;
        QVERIFY(f.ready());
        QTest::sendKeyEvent(QTest::Press, f.view, Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
        QTest::sendKeyEvent(QTest::Release, f.view, Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
        // One entry for a press and a release: the release sends nothing, and a sequence of
        // several bytes arrives in a single call.
        QCOMPARE(f.outputs, QList<QByteArray>{expected});
    }

    void applicationCursorModeChangesArrows()
    {
        Fixture f;
        QVERIFY(f.ready());
        // Turns on application cursor keys, after which Left sends ESC O D where normal mode sends
        // ESC [ D.
        f.write("\x1b[?1h");
        QTest::keyClick(f.view, Qt::Key_Left);
        QCOMPARE(f.outputs, QList<QByteArray>{"\x1bOD"});
    }

    void tabReachesTheShellNotTheFocusChain()
    {
        Fixture f;
        QVERIFY(f.ready());
        // Qt moves the focus on Tab and Backtab by default, so the view has to take both keys
        // before that happens. The line edits on either side would receive the focus if it did
        // not.
        QTest::keyClick(f.view, Qt::Key_Tab);
        QTest::keyClick(f.view, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(f.outputs, (QList<QByteArray>{"\t", "\x1b[Z"}));
        QVERIFY(f.view->hasFocus());
        QVERIFY(!f.before->hasFocus() && !f.after->hasFocus());
    }

    void keyHookSeesKeysFirst()
    {
        Fixture f;
        QVERIFY(f.ready());
        QList<QPair<QEvent::Type, int>> seen;
        // Returning true ends the key's handling, so the view sends nothing for it; returning
        // false lets the key go on as usual. The hook's own entries go into the same list, which
        // shows their order relative to the view's output.
        f.view->setKeyHook([&](QKeyEvent *event) {
            seen.append({event->type(), event->key()});
            if (event->type() == QEvent::KeyPress && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Return)) {
                f.outputs.append("hook");
                return true;
            }
            return false;
        });
        QTest::keyClick(f.view, Qt::Key_Tab);
        QTest::keyClick(f.view, Qt::Key_Return);
        QTest::keyClick(f.view, Qt::Key_X);
        QCOMPARE(f.outputs, (QList<QByteArray>{"hook", "hook", "x"}));
        // Three clicks make six events because the hook is called for releases as well as presses.
        // The second event is thus the release of Tab.
        QCOMPARE(seen.size(), 6);
        QCOMPARE(seen.at(1), qMakePair(QEvent::KeyRelease, int(Qt::Key_Tab)));
        QVERIFY(f.view->hasFocus());
    }

    void mouseSelectionIsCopied()
    {
        Fixture f;
        QVERIFY(f.ready());
        f.write("hello world\r\nsecond line\r\n");
        QWidget *vp = f.view->viewport();
        // Column 6 of row 0 is the "w" of "world". The drag ends at column 6 of row 1, the blank
        // after "second", which stays outside the selection.
        QTest::mousePress(vp, Qt::LeftButton, {}, f.cellPoint(0, 6));
        QTest::mouseMove(vp, f.cellPoint(1, 3));
        QTest::mouseMove(vp, f.cellPoint(1, 6));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, f.cellPoint(1, 6));
        QVERIFY(f.view->hasSelection());
        QCOMPARE(f.view->selectedText(), QStringLiteral("world\nsecond"));

        // Emptied first, so that the text found below can only come from the key press.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(f.view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("world\nsecond"));
        // With Shift held, Ctrl+C copies and must not send 0x03 to the shell.
        QVERIFY(f.outputs.isEmpty());

        // The selection stays with its text while the output scrolls on.
        for (int i = 0; i < 40; ++i)
            f.write("more\r\n");
        QCOMPARE(f.view->selectedText(), QStringLiteral("world\nsecond"));

        // The output ends with a line break, so once the screen is full the cursor waits on the
        // empty last row and the last "more" stands one row above it. The double click replaces
        // the old selection with that word.
        QTest::mouseDClick(vp, Qt::LeftButton, {}, f.cellPoint(f.model.rows() - 2, 1));
        QCOMPARE(f.view->selectedText(), QStringLiteral("more"));
    }

    void paste_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArray>("expected");
        // Each line feed of the clipboard text is sent as a carriage return, the byte that Enter
        // sends.
        QTest::newRow("plain") << QByteArray() << QByteArray("echo hi\rls\r");
        // With mode 2004 on, the same text is wrapped in ESC [ 200 ~ and ESC [ 201 ~, so that a
        // shell can tell a paste from typing.
        QTest::newRow("bracketed") << QByteArray("\x1b[?2004h") << QByteArray("\x1b[200~echo hi\rls\r\x1b[201~");
    }
    void paste()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QByteArray, expected);

        Fixture f;
        QVERIFY(f.ready());
        f.write(mode);
        QGuiApplication::clipboard()->setText(QStringLiteral("echo hi\nls\n"));
        QTest::keyClick(f.view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        // The whole paste arrives in one call, its markers included.
        QCOMPARE(f.outputs, QList<QByteArray>{expected});
    }

    void gridFollowsTheWidgetSize()
    {
        Fixture f;
        QVERIFY(f.ready());
        QSignalSpy resized(f.view, &TerminalView::terminalResized);
        // Without the bar the viewport's width depends on the window alone, which keeps the
        // calculation below simple.
        f.view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        f.window.resize(800, 600);
        QTRY_COMPARE(resized.size() > 0, true);
        const QSize cell = f.view->cellSize();
        const QSize area = f.view->viewport()->size();
        // Padding is taken off both sides, then the division drops a cell that fits in part. With
        // a padding of 4 and cells 8 wide, 639 pixels would give 631 / 8, that is 78 columns.
        QCOMPARE(f.model.cols(), (area.width() - 2 * TerminalView::kPadding) / cell.width());
        QCOMPARE(f.model.rows(), (area.height() - 2 * TerminalView::kPadding) / cell.height());
        // The signal carries the rows first and the columns second.
        QCOMPARE(resized.last().at(0).toInt(), f.model.rows());
        QCOMPARE(resized.last().at(1).toInt(), f.model.cols());
    }

    // On a page not shown yet (a tab not opened) the view keeps a default
    // size of a few columns, and a layout not settled may show it with no
    // height: output meanwhile must not be laid out in such a grid. The grid
    // follows the view once it has a real size.
    void unsettledSizesLeaveTheGrid()
    {
        QWidget window;
        window.resize(640, 400);
        auto *page = new QWidget(&window);
        page->hide();
        TerminalModel model(24, 80);
        auto *view = new TerminalView(&model, page);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(100, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Done while the page is still hidden, so the view is first shown with a width of 64 and
        // no height at all.
        view->setGeometry(0, 0, 64, 0);
        page->setGeometry(window.rect());
        page->show();
        QCoreApplication::processEvents();
        QVERIFY(view->isVisible());
        // These 32 characters fit in one row of 80 columns but would wrap in a grid only a few
        // columns wide, so row 0 shows which grid was in force when they were written.
        const QString line = QStringLiteral("a line longer than a few columns");
        model.write(line);
        QCOMPARE(model.cols(), 80);
        QCOMPARE(model.rows(), 24);
        QCOMPARE(model.rowText(0), line);

        view->setGeometry(page->rect());
        const QSize cell = view->cellSize();
        // The first real size must now reach the model, possibly after some events. The text
        // written earlier must survive that resize on its row.
        QTRY_COMPARE(model.cols(), (view->viewport()->width() - 2 * TerminalView::kPadding) / cell.width());
        QCOMPARE(model.rows(), (view->viewport()->height() - 2 * TerminalView::kPadding) / cell.height());
        QCOMPARE(model.rowText(0), line);
    }

    // Output is drawn per frame and per damaged row, never per byte.
    void repaintsOnlyDamagedRowsOncePerFrame()
    {
        Fixture f;
        QVERIFY(f.ready());
        f.write("ready");
        // Lets the paints for the first text finish before the spy starts to count.
        QCoreApplication::processEvents();
        PaintSpy spy(f.view->viewport());

        // The sequence counts from 1, so the cursor goes to row 2 and column 0 as cellPoint counts
        // them.
        f.model.write(QByteArrayView("\x1b[3;1H"));
        for (int i = 0; i < 50; ++i)
            f.model.write(QByteArrayView("x"));
        QCoreApplication::processEvents();
        // The 51 writes may have led to no paint yet, or to one if a frame fell due, but not to
        // one per write.
        QVERIFY(spy.paints <= 1);

        // Takes whatever the timer has not yet taken, so the paint checked below does not depend
        // on timing.
        f.view->flushDamage();
        QCoreApplication::processEvents();
        QVERIFY(spy.paints >= 1);
        const int rowHeight = f.view->cellSize().height();
        // The cursor left row 0 and the text went to row 2: two rows, not the screen.
        QVERIFY2(spy.region.boundingRect().height() <= 3 * rowHeight + TerminalView::kPadding,
                 qPrintable(QStringLiteral("painted %1 px").arg(spy.region.boundingRect().height())));
        // Row 1 lies inside the bounding rectangle of rows 0 to 2, so the height check alone would
        // miss it being painted.
        QVERIFY(!spy.region.contains(f.cellPoint(1, 0)));
        QVERIFY(spy.region.contains(f.cellPoint(2, 0)));
    }

    // Nobody but the view's own frame timer takes the model's changes.
    void newOutputIsDrawnWithoutHelp()
    {
        TerminalModel model(24, 80);
        TerminalView view(&model);
        // Sized to the model's grid, so that no resize takes the first changes.
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const QSize cell = view.cellSize();
        view.resize(80 * cell.width() + 2 * TerminalView::kPadding, 24 * cell.height() + 2 * TerminalView::kPadding);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        PaintSpy spy(view.viewport());
        model.write(QByteArrayView("hello"));
        // Waiting here runs the event loop, which the frame timer needs; flushDamage() is left out
        // on purpose.
        QTRY_VERIFY(spy.paints > 0);
        QCOMPARE(model.rows(), 24);
        QCOMPARE(model.cols(), 80);
        // The second round shows that the timer starts again after a frame, not just for the first
        // output.
        spy.paints = 0;
        model.write(QByteArrayView("\r\nagain"));
        QTRY_VERIFY(spy.paints > 0);
    }

    // Characters are drawn in their own cells, in their colour and weight,
    // whichever way they are drawn: ASCII runs as glyphs on the grid, other
    // characters from their shaped glyphs, marks as text.
    void glyphsLandInTheirCells_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("ink");   // per cell: '#' ink, '.' none
        QTest::addColumn<QString>("tint");  // per cell: 'r' red, 'g' green, or ' ' not checked
        QTest::newRow("ascii run with blanks") << QByteArray("ab  cd") << QStringLiteral("##..##..") << QString();
        // The wide character takes cells 1 and 2, which puts "b" in cell 3. The literal is split
        // so that "b" does not join the hex escape before it.
        QTest::newRow("wide inside a run") << QByteArray("a\xe4\xb8\xad" "b") << QStringLiteral("####..") << QString();
        QTest::newRow("run after wide") << QByteArray("\xe4\xb8\xad\xe6\x96\x87" "ab") << QStringLiteral("######..")
                                        << QString();
        QTest::newRow("colour per run") << QByteArray("\x1b[31mRR\x1b[32mGG\x1b[0m") << QStringLiteral("####..")
                                        << QStringLiteral("rrgg");
        QTest::newRow("colour of wide") << QByteArray("\x1b[31m\xe4\xb8\xad\x1b[32m\xe6\x96\x87\x1b[0m")
                                        << QStringLiteral("####..") << QStringLiteral("rrgg");
        QTest::newRow("not in the font, narrow") << QByteArray("\xe2\x9c\x93  x") << QStringLiteral("#..#..")
                                                 << QString();
        // The mark shares the cell of "e" and takes none of its own, so "a" lands in cell 1.
        QTest::newRow("combining mark") << QByteArray("e\xcc\x81" "a") << QStringLiteral("##..") << QString();
        // The sequence names column 5 counted from 1, which is cell 4. The cells skipped over stay
        // blank.
        QTest::newRow("past the text") << QByteArray("\x1b[5Gz") << QStringLiteral("....#..") << QString();
    }
    void glyphsLandInTheirCells()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, ink);
        QFETCH(QString, tint);
        const QImage image = renderRow(output);
        QCOMPARE(inkOfCells(image, ink.size()), ink);
        // An empty tint skips the loop, so rows about position alone need no colours.
        for (int c = 0; c < tint.size(); ++c) {
            if (tint[c] == QLatin1Char(' '))
                continue;
            const QColor colour = strongestInk(image, c);
            // The margin of 40 demands a clear lead of one channel, so a grey or white glyph fails
            // while a red with some green in it passes.
            if (tint[c] == QLatin1Char('r'))
                QVERIFY2(colour.red() > colour.green() + 40, qPrintable(colour.name()));
            else
                QVERIFY2(colour.green() > colour.red() + 40, qPrintable(colour.name()));
        }
    }

    // Bold and italic come from their own fonts, not from the regular one.
    void styleChangesTheGlyphs_data()
    {
        QTest::addColumn<QByteArray>("styled");
        QTest::newRow("bold ascii") << QByteArray("\x1b[1mHEW");
        QTest::newRow("italic ascii") << QByteArray("\x1b[3mHEW");
        QTest::newRow("bold wide") << QByteArray("\x1b[1m\xe4\xb8\xad\xe6\x96\x87");
    }
    void styleChangesTheGlyphs()
    {
        QFETCH(QByteArray, styled);
        // Cuts the text after the first "m", which ends the style sequence: in ESC [1mHEW it
        // stands at index 3, so "HEW" is left. The text itself may hold any letter, as the search
        // stops at the first one.
        const QByteArray plain = styled.mid(styled.indexOf('m') + 1);
        QVERIFY(renderRow(plain) != renderRow(styled));
        // The same text in the same style draws the same pixels every time.
        QCOMPARE(renderRow(styled), renderRow(styled));
    }

    // A view that draws its own background covers what lies behind it; one
    // that does not lets its parent's colour show between the glyphs, also
    // after it drew its own background before.
    void blankCellsShowTheViewsOrItsParentsBackground()
    {
        QWidget host;
        host.setAutoFillBackground(true);
        const QColor behind(40, 160, 90);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, behind);
        host.setPalette(palette);
        TerminalModel model(4, 20);
        TerminalView view(&model, &host);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const QSize cell = view.cellSize();
        view.setGeometry(0, 0, 20 * cell.width() + 2 * TerminalView::kPadding,
                         4 * cell.height() + 2 * TerminalView::kPadding);
        host.resize(view.size());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        model.write(QByteArrayView("ab"));
        view.flushDamage();
        // A blank cell on the second row.
        const QPoint blank(TerminalView::kPadding + 10 * cell.width() + cell.width() / 2,
                           TerminalView::kPadding + cell.height() + cell.height() / 2);
        // Reads the pixel from the screen and not from the view, since what shows through from the
        // parent is part of the question. Pending paints are run first.
        const auto shown = [&] {
            QCoreApplication::processEvents();
            return host.screen()->grabWindow(host.winId()).toImage().pixelColor(blank).rgb();
        };
        QTRY_COMPARE(shown(), view.theme().background.rgb());

        // The wait is needed because the change appears after a repaint. Going off and on again
        // shows that neither state leaves its pixels behind.
        view.setDrawsBackground(false);
        QTRY_COMPARE(shown(), behind.rgb());
        view.setDrawsBackground(true);
        QTRY_COMPARE(shown(), view.theme().background.rgb());
    }

    void wheelScrollsBackAndTypingReturns()
    {
        Fixture f;
        QVERIFY(f.ready());
        for (int i = 0; i < 100; ++i)
            f.write("line " + QByteArray::number(i) + "\r\n");
        // Zero means that the newest lines are in view.
        QCOMPARE(f.view->scrollBack(), 0);
        QWidget *vp = f.view->viewport();
        const QPoint at = vp->rect().center();
        // An angle of 120 is one notch of a common wheel, and a positive value turns towards older
        // lines. The pixel delta is empty, so the angle is all the view can go by.
        QWheelEvent wheel(at, vp->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &wheel);
        QVERIFY(f.view->scrollBack() > 0);

        // Output keeps the lines being read in place.
        const int back = f.view->scrollBack();
        f.write("new\r\n");
        // The offset is counted from the newest line, so it has to grow by one for each new line
        // to keep the same text in view: 3 lines back becomes 4.
        QCOMPARE(f.view->scrollBack(), back + 1);

        QTest::keyClick(f.view, Qt::Key_A);
        QCOMPARE(f.view->scrollBack(), 0);
        // The bar must agree with the offset: no lines back is the bar's lowest position, its
        // maximum.
        QCOMPARE(f.view->verticalScrollBar()->value(), f.view->verticalScrollBar()->maximum());
    }
};

// The .moc file follows because Q_OBJECT is used in a source file: the generated code needs the
// class definition above it.
ZLDK_TEST_MAIN(TestTerminalView)
#include "test_terminal_view.moc"
