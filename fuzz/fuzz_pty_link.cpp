// The PTY link fed arbitrary frames from the platform's side. The input is a
// list of operations (a byte: which one; a byte: the length of its text; the
// text): a message, a failure or the end of the channel, the user's input,
// a reconnect, a close. The link must keep its state consistent, write only
// what the frames say, and keep its command audit within its bounds.

#include "fuzz_support.h"
#include "platform/clock.h"
#include "services/workspace/pty_link.h"
#include "services/workspace/pty_link_frame.h"

#include <QCoreApplication>
#include <QPointer>

#include <limits>

using namespace zl;

namespace {

class FuzzChannel : public PtyLinkChannel {
public:
    void sendText(const QString &message) override
    {
        // What the link sends is one input frame: a JSON object {"type": "input", "data": ...}.
        const Json frame = json::parse(message.toUtf8());
        ZLDK_FUZZ_CHECK(frame.is_object() && json::string(frame, "type") == u"input", message.toUtf8());
        ZLDK_FUZZ_CHECK(frame.contains("data") && frame.at("data").is_string(), message.toUtf8());
    }
    void closeSending() override { deleteLater(); }

    void receive(const QString &message) { emit textReceived(message); }
    void fail(const QString &text) { emit failed(text); }
    void end() { emit ended(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    ManualClock clock;
    QPointer<FuzzChannel> channel;
    QStringList shell;
    PtyLink::Hooks hooks;
    // The link's own lines, some after a line break.
    hooks.writeLine = [](const QString &line) {
        ZLDK_FUZZ_CHECK(line.startsWith(u"[pty] ") || line.startsWith(u"\r\n[pty] "), line.toUtf8());
    };
    hooks.writeShellOutput = [&](const QString &out) { shell.push_back(out); };
    PtyLink link(clock, [&](const QNetworkRequest &) -> PtyLinkChannel * {
        auto *c = new FuzzChannel;
        channel = c;
        return c;
    }, std::move(hooks));
    // No event loop runs here, so no turn ever ends: every message is
    // handled as it comes, and the checks below see its effect at once.
    link.setTurnBudgetNs(std::numeric_limits<qint64>::max());

    const QString session = QStringLiteral("rs-fuzz");
    const QString token = QStringLiteral("fuzz-token");
    link.connectIfReady(session, token);

    fuzz::InputReader in(data, size);
    while (!in.empty()) {
        const uint8_t op = in.byte();
        QByteArray bytes;
        for (int n = in.byte(); n > 0 && !in.empty(); --n)
            bytes.push_back(char(in.byte()));
        const QString text = QString::fromUtf8(bytes);
        switch (op % 8) {
        case 0:
        case 1:
        case 2:
            if (channel) {
                const PtyLinkFrame frame = PtyLinkFrame::decode(text);
                const qsizetype before = shell.size();
                channel->receive(text);
                // Shell output is written exactly as it came, once, and nothing else is.
                if (frame.kind == PtyLinkFrame::Kind::output || frame.kind == PtyLinkFrame::Kind::raw) {
                    ZLDK_FUZZ_CHECK(shell.size() == before + 1 && shell.last() == frame.text, text.toUtf8());
                } else {
                    ZLDK_FUZZ_CHECK(shell.size() == before, text.toUtf8());
                }
                if (frame.kind == PtyLinkFrame::Kind::ready)
                    ZLDK_FUZZ_CHECK(link.connected(), text.toUtf8());
                if (frame.kind == PtyLinkFrame::Kind::exit || frame.kind == PtyLinkFrame::Kind::error)
                    ZLDK_FUZZ_CHECK(!link.connected(), text.toUtf8());
            }
            break;
        case 3:
            if (channel)
                channel->fail(text);
            break;
        case 4:
            if (channel)
                channel->end();
            break;
        case 5:
            link.sendInput(text, session, token);
            break;
        case 6:
            link.reconnect(session, token);
            break;
        case 7:
            link.close();
            break;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZLDK_FUZZ_CHECK(!link.connected() || link.hasChannel(), QByteArray());
        const PtyLinkAudit &audit = link.audit();
        ZLDK_FUZZ_CHECK(audit.typedCommandLine().size() <= PtyLinkAudit::kMaxLineLength,
                        QByteArray::number(audit.typedCommandLine().size()));
        ZLDK_FUZZ_CHECK(audit.executedCommands().size() <= PtyLinkAudit::kMaxCommands,
                        QByteArray::number(audit.executedCommands().size()));
        // The input frame reads back as what was typed.
        const Json input = json::parse(PtyLinkFrame::encodeInput(text).toUtf8());
        ZLDK_FUZZ_CHECK(json::string(input, "data") == text, text.toUtf8());
    }
    link.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
