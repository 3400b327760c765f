// The terminal model fed arbitrary program output in pieces. Three bytes pick
// the size and the scrollback limit; then each piece is a control byte (its
// length and what happens after it: nothing, a resize, a key or a paste)
// followed by that many bytes of output. After every piece: the cursor is on
// the screen, the scrollback holds at most its limit, every line reads
// within its bounds, and anything the terminal answered while reading is one
// of the fixed answers or the cursor position.

#include "fuzz_support.h"
#include "platform/terminal/terminal_model.h"

#include <QRegularExpression>

using namespace zl;

namespace {

bool isFixedAnswer(const QString &a)
{
    static const QRegularExpression cursorReport(QStringLiteral("^\\x1b\\[\\??[0-9]+;[0-9]+R$"));
    return a == u"\x1b[?1;2c" || a == u"\x1b[>0;100;0c" || a == u"\x1b[0n" || cursorReport.match(a).hasMatch();
}

void readLine(const TerminalScreen &screen, const TerminalLine &line, int cols)
{
    QString text;
    for (int c = 0; c < line.length(); ++c)
        screen.appendCellText(text, line.cell(c));
    // Past the end reads as blank.
    ZLDK_FUZZ_CHECK(line.cell(line.length()).isBlank() && line.cell(line.length() + cols).isBlank() &&
                        line.cell(-1).isBlank(),
                    QByteArray());
}

void checkModel(const TerminalModel &model, int rows, int cols, int historyLimit, bool everyLine)
{
    ZLDK_FUZZ_CHECK(model.rows() == rows && model.cols() == cols,
                    QByteArray::number(model.rows()) + "x" + QByteArray::number(model.cols()));
    const TerminalModel::Position cursor = model.cursor();
    ZLDK_FUZZ_CHECK(cursor.row >= 0 && cursor.row < rows && cursor.col >= 0 && cursor.col < cols,
                    QByteArray::number(cursor.row) + "," + QByteArray::number(cursor.col) + " on " +
                        QByteArray::number(rows) + "x" + QByteArray::number(cols));
    const TerminalScreen &screen = model.screen();
    const int history = screen.historySize();
    ZLDK_FUZZ_CHECK(history >= 0 && history <= historyLimit && historyLimit <= TerminalModel::kDefaultHistoryLines,
                    QByteArray::number(history));
    // All of it at the end; the screen and the newest scrollback in between.
    const int first = everyLine ? -history : -std::min(history, 8);
    for (int i = first; i < rows; ++i)
        readLine(screen, screen.line(i), cols);
    for (int r = 0; r < rows; ++r)
        model.rowText(r);
    model.text(first, 0, rows - 1, cols);
    model.text(first, cols + 3, rows - 1, -2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::InputReader in(data, size);
    int rows = 1 + in.byte() % 40;
    int cols = 1 + in.byte() % 120;
    const uint8_t h = in.byte();
    const int historyLimit = (h & 0x80) ? TerminalModel::kDefaultHistoryLines : h % 32;

    TerminalModel model(rows, cols, historyLimit);
    bool writing = false;
    model.setOutputCallback([&](const QString &out) {
        if (writing && !isFixedAnswer(out))
            fuzz::fail("the terminal answered the program with text of its choosing", out.toUtf8().toHex(' '));
    });
    model.setDamageCallback([] {});

    while (!in.empty()) {
        const uint8_t control = in.byte();
        QByteArray piece;
        for (int n = (control & 0x3f) * 4; n > 0 && !in.empty(); --n)
            piece.push_back(char(in.byte()));
        writing = true;
        model.write(QByteArrayView(piece));
        writing = false;
        switch (control >> 6) {
        case 1:
            rows = 1 + in.byte() % 40;
            cols = 1 + in.byte() % 120;
            model.resize(rows, cols);
            break;
        case 2:
            model.sendKey(TerminalKey(in.byte() % (int(TerminalKey::F12) + 1)),
                          TerminalModifiers::fromInt(in.byte() & 7));
            model.sendChar(char32_t(in.byte()) << 8 | in.byte());
            break;
        case 3:
            model.paste(QString::fromUtf8(piece));
            model.takeDamage();
            break;
        default:
            break;
        }
        checkModel(model, rows, cols, historyLimit, false);
    }
    checkModel(model, rows, cols, historyLimit, true);
    return 0;
}
