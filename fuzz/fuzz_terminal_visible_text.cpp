// Text that the client writes into the terminal on its own account (command
// outputs, tool logs), made visible and then written after a command line.
// The rendered text holds no control character but line breaks and tabs, and
// no escape sequence but SGR; written into the terminal model it makes the
// terminal answer nothing, never moves the cursor back and leaves the
// command line above it as it was.

#include "fuzz_support.h"
#include "platform/terminal/terminal_model.h"
#include "platform/terminal/terminal_visible_text.h"

using namespace zl;

namespace {

void checkRendered(const QString &out)
{
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = out.at(i).unicode();
        if (c == 0x1b) {
            qsizetype j = i + 1;
            ZLDK_FUZZ_CHECK(j < n && out.at(j) == u'[', out.toUtf8().toHex(' '));
            ++j;
            while (j < n && (out.at(j).isDigit() || out.at(j) == u';' || out.at(j) == u':'))
                ++j;
            ZLDK_FUZZ_CHECK(j < n && out.at(j) == u'm', out.toUtf8().toHex(' '));
            i = j;
        } else if (c == u'\r') {
            ZLDK_FUZZ_CHECK(i + 1 < n && out.at(i + 1) == u'\n', out.toUtf8().toHex(' '));
        } else if (c == u'\n') {
            ZLDK_FUZZ_CHECK(i > 0 && out.at(i - 1) == u'\r', out.toUtf8().toHex(' '));
        } else {
            ZLDK_FUZZ_CHECK(c == u'\t' || !(c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f)),
                            QByteArray::number(int(c), 16));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Enough for every line to stay in the scrollback.
    if (size > 4000)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString rendered = TerminalVisibleText::render(text);
    checkRendered(rendered);

    TerminalModel model(24, 80);
    model.setOutputCallback([](const QString &out) {
        fuzz::fail("the client's own text made the terminal answer", out.toUtf8().toHex(' '));
    });
    const QString commandLine = QStringLiteral("[ai-req] $ id");
    model.write(commandLine + QStringLiteral("\r\n"));
    const int lineAt = model.screen().historySize() + model.cursor().row - 1;
    int last = lineAt + 1;
    // In pieces, so that the cursor is seen after each.
    for (qsizetype at = 0; at < rendered.size(); at += 97) {
        model.write(rendered.mid(at, 97));
        const int now = model.screen().historySize() + model.cursor().row;
        ZLDK_FUZZ_CHECK(now >= last, QByteArray::number(now) + " < " + QByteArray::number(last));
        last = now;
    }
    model.write(QStringLiteral("\r\n"));
    const int row = lineAt - model.screen().historySize();
    ZLDK_FUZZ_CHECK(model.rowText(row) == commandLine, model.rowText(row).toUtf8());
    return 0;
}
