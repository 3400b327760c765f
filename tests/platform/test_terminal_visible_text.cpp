#include "platform/terminal/terminal_model.h"
#include "platform/terminal/terminal_visible_text.h"
#include "test_support.h"

#include <QTest>

using namespace zl;

class TestTerminalVisibleText : public QObject {
    Q_OBJECT

private slots:
    void render_data();
    void render();
    void writtenTextNeitherAnswersNorRedraws_data();
    void writtenTextNeitherAnswersNorRedraws();
};

void TestTerminalVisibleText::render_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("rendered");
    QTest::newRow("plain") << "uid=1000(ctf) 读取" << "uid=1000(ctf) 读取";
    QTest::newRow("line breaks") << "a\nb\r\nc" << "a\r\nb\r\nc";
    QTest::newRow("lone carriage return") << "100%\rdone" << "100%^Mdone";
    QTest::newRow("tab stays") << "a\tb" << "a\tb";
    QTest::newRow("colours kept, reset at the end")
        << "\x1b[01;31mred\x1b[m \x1b[38:5:196mx" << "\x1b[01;31mred\x1b[m \x1b[38:5:196mx\x1b[0m";
    QTest::newRow("cursor report request") << "\x1b[6n" << "^[[6n";
    QTest::newRow("device attributes") << "\x1b[c\x1b[>c" << "^[[c^[[>c";
    QTest::newRow("cursor up and erase line") << "\x1b[1A\x1b[2K[ai-req] $ uname -a" << "^[[1A^[[2K[ai-req] $ uname -a";
    QTest::newRow("private marker is no colour") << "\x1b[>4;2m" << "^[[>4;2m";
    QTest::newRow("title string") << "\x1b]0;x\x07" << "^[]0;x^G";
    QTest::newRow("escape at the end") << "a\x1b" << "a^[";
    QTest::newRow("backspace, delete, NUL") << QString::fromUtf16(u"a\bb\x7f\0c", 6) << "a^Hb^?^@c";
    QTest::newRow("C1 controls") << QString::fromUtf16(u"\x9b" u"6n" u"\x85") << "^[[6n^[E";
    const QString longParams = QStringLiteral("\x1b[") + QString(TerminalVisibleText::kMaxSgrParameters + 1, u'1')
        + QStringLiteral("m");
    QTest::newRow("overlong colour") << longParams << QStringLiteral("^[") + longParams.mid(1);
}

void TestTerminalVisibleText::render()
{
    QFETCH(QString, text);
    QFETCH(QString, rendered);
    QCOMPARE(TerminalVisibleText::render(text), rendered);
}

void TestTerminalVisibleText::writtenTextNeitherAnswersNorRedraws_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("status and cursor reports") << "\x1b[5n\x1b[6n\x1b[?6n";
    QTest::newRow("device attributes") << "\x1b[c\x1b[0c\x1b[>c\x1b[=c";
    QTest::newRow("C1 request") << QString::fromUtf16(u"\x9b" u"6n");
    QTest::newRow("cursor home and erase") << "\x1b[H\x1b[2J\x1b[1;1Hfake";
    QTest::newRow("up, erase, reverse index") << "\x1b[1A\x1b[2K\x1bM\x1b[3F";
    QTest::newRow("carriage return and backspaces") << "\r\b\b\b\bfake";
}

void TestTerminalVisibleText::writtenTextNeitherAnswersNorRedraws()
{
    QFETCH(QString, text);
    TerminalModel model(24, 80);
    QStringList answers;
    model.setOutputCallback([&](const QString &data) { answers << data; });
    model.write(QStringLiteral("[ai-req] $ id\r\n"));
    model.write(TerminalVisibleText::render(QStringLiteral("out\n") + text) + QStringLiteral("\r\n"));
    QCOMPARE(answers, QStringList());
    QCOMPARE(model.rowText(0), QStringLiteral("[ai-req] $ id"));
    QCOMPARE(model.rowText(1), QStringLiteral("out"));
    QVERIFY(model.cursor().row >= 3);
}

ZLDK_TEST_GUILESS_MAIN(TestTerminalVisibleText)
#include "test_terminal_visible_text.moc"
