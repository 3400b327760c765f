#include "platform/terminal/terminal_model.h"
#include "test_support.h"

#include <QTest>

using namespace zl;

// Terminal faults found by fuzzing the model, kept as cases.
class FaultTerminalTest : public QObject {
    Q_OBJECT
private slots:
    // A shorter window while the cursor sits high on a full screen: the top
    // lines may leave only as far as the cursor's line, so the cursor stays on
    // the screen and the next output lands on its line (it used to end above
    // the screen, and the next write marked a row before the first as changed).
    void shrinkKeepsCursorOnScreen_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("history");
        QTest::addColumn<QString>("cursorLine");
        QByteArray numbered;
        for (int i = 1; i <= 24; ++i)
            numbered += QByteArray::number(100 + i) + (i < 24 ? "\r\n" : "");
        QTest::newRow("alignment pattern, cursor home, to 1x1") << QByteArray("\x1b#8") << 1 << 1 << 0 << "X";
        QTest::newRow("cursor on the third line") << numbered + "\x1b[3;1H" << 5 << 80 << 2 << "X03";
        QTest::newRow("cursor on the last line") << numbered << 5 << 80 << 19 << "124X";
    }
    void shrinkKeepsCursorOnScreen()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(int, history);
        QFETCH(QString, cursorLine);
        TerminalModel model(24, 80);
        model.write(QByteArrayView(output));
        model.resize(rows, cols);
        const auto cursor = model.cursor();
        QVERIFY(cursor.row >= 0 && cursor.row < rows);
        QVERIFY(cursor.col >= 0 && cursor.col < cols);
        QCOMPARE(model.screen().historySize(), history);
        model.write(QByteArrayView("X"));
        QCOMPARE(model.rowText(model.cursor().row), cursorLine);
    }
};

ZLDK_TEST_GUILESS_MAIN(FaultTerminalTest)
#include "test_fault_terminal.moc"
