/*
 * Checks a terminal link that carries shell input and output over a web socket: how it builds its
 * address, hides tokens in text, decodes frames, records typed commands, and connects, sends,
 * reconnects and ends. The pure helpers are checked with tables of rows. The link itself runs on a
 * manual clock and fake channels, so a test plays the peer by hand and compares what was written,
 * opened, sent and closed. One case uses the link's own socket against the fake platform. The
 * flood cases need the event loop to turn before queued output is finished, so they wait for the
 * queue to empty.
 */
#include "fake_platform.h"
#include "test_support.h"

#include "platform/clock.h"
#include "platform/hosts.h"
#include "services/workspace/pty_link.h"
#include "services/workspace/pty_link_address.h"
#include "services/workspace/pty_link_audit.h"
#include "services/workspace/pty_link_frame.h"
#include "services/workspace/pty_link_socket.h"

#include <limits>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;

// Qt Test keeps column values in QVariant, so the enum has to be a known metatype before addColumn
// and QFETCH can use it. The macro must stand at global scope, outside the unnamed namespace
// below.
Q_DECLARE_METATYPE(zl::PtyLinkFrame::Kind)

namespace {

// A channel that records what the link does with it and lets the test play
// the platform's side.
struct ChannelLog {
    // The three lists grow together, one entry for each opened channel, so the same index in each
    // describes the same channel.
    QList<QNetworkRequest> opened;
    QList<QStringList> sent;     // per channel
    QList<bool> closed;          // per channel
};

// The link drives this object through sendText and closeSending, which write to the shared log at
// the channel's own index. The test drives the other direction through receive, fail and end,
// which emit the signals at once in the caller's stack.
class FakeChannel : public PtyLinkChannel {
public:
    FakeChannel(std::shared_ptr<ChannelLog> log, int index) : m_log(std::move(log)), m_index(index) {}

    void sendText(const QString &message) override { m_log->sent[m_index].push_back(message); }
    void closeSending() override
    {
        m_log->closed[m_index] = true;
        // Deletion waits for the event loop, so the object outlives the call that closed it and
        // can still emit late signals. The log entry stays after the object is gone, which is why
        // tests read closed from the log and not from the channel.
        deleteLater();
    }

    void receive(const QString &message) { emit textReceived(message); }
    void fail(const QString &text) { emit failed(text); }
    void end() { emit ended(); }

private:
    // Shared ownership keeps the log valid for a channel whose deferred deletion runs after the
    // fixture has been destroyed.
    std::shared_ptr<ChannelLog> m_log;
    int m_index;
};

// A link over fake channels, its terminal lines and the channels it opened.
struct LinkFixture {
    // The link is given this clock by reference and hooks that capture the fixture. Members are
    // destroyed in reverse order, so link must stay declared last: it then goes first, while the
    // clock, the log and the lists still exist.
    ManualClock clock;
    std::shared_ptr<ChannelLog> log = std::make_shared<ChannelLog>();
    QList<QPointer<FakeChannel>> channels;
    QStringList lines;       // through the line writer
    QStringList shell;       // shell output as written
    // Runs parallel to lines, so entry i tells how much output came before line i. This lets a
    // test prove the order between two separate lists. Clearing lines alone breaks the pairing.
    QList<qsizetype> shellAtLine;  // shell characters written before each line
    std::unique_ptr<PtyLink> link;

    LinkFixture()
    {
        PtyLink::Hooks hooks;
        hooks.writeLine = [this](const QString &text) {
            lines.push_back(text);
            // The total is taken when the line is written: after outputs "$ " and "abc" the next
            // line stores 5.
            shellAtLine.push_back(shell.join(QString()).size());
        };
        hooks.writeShellOutput = [this](const QString &data) { shell.push_back(data); };
        link = std::make_unique<PtyLink>(
            clock,
            [this](const QNetworkRequest &request) -> PtyLinkChannel * {
                log->opened.push_back(request);
                log->sent.push_back({});
                log->closed.push_back(false);
                // The index is the number of channels made so far, taken before push_back, and it
                // matches the entries just appended to the log. With two channels already made,
                // the third gets index 2. The log entries must exist first, since the channel
                // writes to them by index.
                auto *channel = new FakeChannel(log, int(channels.size()));
                channels.push_back(channel);
                return channel;
            },
            std::move(hooks));
        // Whatever a turn costs on a slow or busy machine, each message is
        // handled as it comes; the flood cases set their own budget.
        link->setTurnBudgetNs(std::numeric_limits<qint64>::max());
    }

    // Gives null before the first connection, and also once the newest channel has been deleted,
    // because the list holds QPointer entries.
    FakeChannel *last() const { return channels.isEmpty() ? nullptr : channels.last().data(); }
    // Brings the link to the connected state in two steps: open a channel, then play the peer's
    // ready frame on it. Call it when the link has no channel, since connectIfReady opens nothing
    // while one exists and the frame would go to the old one.
    void connectReady()
    {
        link->connectIfReady(QStringLiteral("s-1"), QStringLiteral("tok"));
        last()->receive(QStringLiteral("{\"type\":\"ready\"}"));
    }
};

// Builds the message through Qt's JSON writer, so control characters and surrogate pairs in the
// data are escaped or encoded correctly and decode back to the same text.
QString outputFrame(const QString &data)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"type", "output"}, {"data", data}}).toJson(QJsonDocument::Compact));
}

} // namespace

// Qt Test runs the private slots as test functions, with initTestCase first. A slot ending in
// _data fills the rows for the slot of the same name and is not run as a test itself.
class TestPtyLink : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void address();
    void redaction_data();
    void redaction();

    void frames_data();
    void frames();
    void inputFrame();

    void audit_data();
    void audit();
    void auditKeepsBoundedLineAndList();

    void inputWithoutLinkReconnectsAndDropsTheKey();
    void readyLinkSendsAndAudits();
    void exitedShellReconnectsOnNextKey();
    void errorsEndsAndClose();
    void connectNeedsSessionAndTokenAndNoChannel();

    void socketRefusedReportsErrorThenEnd();
    void floodIsWrittenOverTurnsWholeAndInOrder();
    void floodOfADroppedChannelStillShowsButChangesNothing();

private:
    QString m_apiHost;
};

void TestPtyLink::initTestCase()
{
    m_apiHost = FakePlatform::instance().apiHost();
}

void TestPtyLink::address()
{
    const QNetworkRequest request =
        PtyLinkAddress::request(QStringLiteral("api.example:8443"), QStringLiteral("s 1+2"), QStringLiteral("t&k=+"));
    const QUrl url = request.url();
    QCOMPARE(url.scheme(), QStringLiteral("wss"));
    QCOMPARE(url.host(), QStringLiteral("api.example"));
    QCOMPARE(url.port(), 8443);
    QCOMPARE(url.path(), QStringLiteral("/api/question-runtime/session/pty"));
    // Values are encoded whole, so "+" and "&" reach the peer as themselves.
    QCOMPARE(url.query(QUrl::FullyEncoded), QStringLiteral("session_id=s%201%2B2&token=t%26k%3D%2B"));
    // The decoded check fixes the order of the two parameters, session first and token last. The
    // header below carries the same token without percent encoding, because the encoding belongs
    // to the query alone.
    const QUrlQuery query(url);
    QCOMPARE(query.queryItems(QUrl::FullyDecoded).first().first, QStringLiteral("session_id"));
    QCOMPARE(query.queryItems(QUrl::FullyDecoded).last().first, QStringLiteral("token"));
    QCOMPARE(request.rawHeader("Authorization"), QByteArray("Bearer t&k=+"));
}

void TestPtyLink::redaction_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("address in an error")
        << QStringLiteral("Connection to wss://h:1/api/question-runtime/session/pty?session_id=s&token=SECRET refused")
        << QStringLiteral("Connection to wss://h:1/api/question-runtime/session/pty refused");
    QTest::newRow("address at the end")
        << QStringLiteral("failed: wss://h/p?token=SECRET") << QStringLiteral("failed: wss://h/p");
    // The query and the fragment are both cut, but the cut stops at the closing quote, so the text
    // around the address survives.
    QTest::newRow("quoted address")
        << QStringLiteral("url 'https://h/x?a=1&token=SECRET#f' bad") << QStringLiteral("url 'https://h/x' bad");
    QTest::newRow("two addresses")
        << QStringLiteral("wss://a/p?token=S1 then wss://b/q?token=S2")
        << QStringLiteral("wss://a/p then wss://b/q");
    QTest::newRow("no query") << QStringLiteral("wss://h/p closed") << QStringLiteral("wss://h/p closed");
    // With no address to shorten, the key stays readable and the value alone is replaced.
    QTest::newRow("bare token value outside a URL")
        << QStringLiteral("rejected token=SECRET") << QStringLiteral("rejected token=<redacted>");
    QTest::newRow("no address") << QStringLiteral("Host not found") << QStringLiteral("Host not found");
}

void TestPtyLink::redaction()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(PtyLinkAddress::redact(text), expected);
}

void TestPtyLink::frames_data()
{
    using Kind = PtyLinkFrame::Kind;
    QTest::addColumn<QString>("message");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("text");

    QTest::newRow("ready") << QStringLiteral("{\"type\":\"ready\"}") << Kind::ready << QString();
    QTest::newRow("output kept exactly")
        << QStringLiteral("{\"type\":\"output\",\"data\":\"\\u001b[31mred\\r\\n\"}") << Kind::output
        << QStringLiteral("\x1b[31mred\r\n");
    // Empty or absent data gives none rather than an output frame with nothing in it, while the
    // number 7 in a later row is turned into text and kept.
    QTest::newRow("output empty") << QStringLiteral("{\"type\":\"output\",\"data\":\"\"}") << Kind::none << QString();
    QTest::newRow("output without data") << QStringLiteral("{\"type\":\"output\"}") << Kind::none << QString();
    QTest::newRow("output number") << QStringLiteral("{\"type\":\"output\",\"data\":7}") << Kind::output
                                   << QStringLiteral("7");
    QTest::newRow("exit with code") << QStringLiteral("{\"type\":\"exit\",\"code\":130}") << Kind::exit
                                    << QStringLiteral("130");
    // A missing code and a null code both read as 0, so the exit line always has a number to show.
    QTest::newRow("exit without code") << QStringLiteral("{\"type\":\"exit\"}") << Kind::exit << QStringLiteral("0");
    QTest::newRow("exit null code") << QStringLiteral("{\"type\":\"exit\",\"code\":null}") << Kind::exit
                                    << QStringLiteral("0");
    QTest::newRow("error with text") << QStringLiteral("{\"type\":\"error\",\"error\":\"session_gone\"}")
                                     << Kind::error << QStringLiteral("session_gone");
    QTest::newRow("error without text") << QStringLiteral("{\"type\":\"error\"}") << Kind::error
                                        << QStringLiteral("unknown");
    QTest::newRow("unknown type") << QStringLiteral("{\"type\":\"resize\",\"rows\":3}") << Kind::none << QString();
    QTest::newRow("no type") << QStringLiteral("{\"data\":\"x\"}") << Kind::none << QString();
    // An empty message is ignored, unlike other text that is not JSON, which the next row shows is
    // passed on as raw.
    QTest::newRow("empty message") << QString() << Kind::none << QString();
    QTest::newRow("plain text is raw") << QStringLiteral("hello\r\n") << Kind::raw << QStringLiteral("hello\r\n");
    QTest::newRow("broken JSON is raw") << QStringLiteral("{\"type\":") << Kind::raw << QStringLiteral("{\"type\":");
    // Valid JSON is not enough to be a frame: a list or a bare string is not an object, so it
    // counts as shell text and is kept unchanged.
    QTest::newRow("JSON list is raw") << QStringLiteral("[1,2]") << Kind::raw << QStringLiteral("[1,2]");
    QTest::newRow("JSON text is raw") << QStringLiteral("\"ready\"") << Kind::raw << QStringLiteral("\"ready\"");
}

void TestPtyLink::frames()
{
    QFETCH(QString, message);
    QFETCH(PtyLinkFrame::Kind, kind);
    QFETCH(QString, text);
    const PtyLinkFrame frame = PtyLinkFrame::decode(message);
    QCOMPARE(frame.kind, kind);
    QCOMPARE(frame.text, text);
}

void TestPtyLink::inputFrame()
{
    // The comparison is on exact text, so type must come before data. A QJsonObject writes its
    // keys sorted, which would put data first and fail here.
    QCOMPARE(PtyLinkFrame::encodeInput(QStringLiteral("ls \"a\"\r")),
             QStringLiteral("{\"type\":\"input\",\"data\":\"ls \\\"a\\\"\\r\"}"));
    QCOMPARE(PtyLinkFrame::encodeInput(QStringLiteral("\x1b[A")),
             QStringLiteral("{\"type\":\"input\",\"data\":\"\\u001b[A\"}"));
}

void TestPtyLink::audit_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("executed");

    // Traced: a, b, c give "abc", the backspace leaves "ab", d makes "abd", and the carriage
    // return moves it to the executed list and empties the typed line.
    QTest::newRow("keys with backspace")
        << QStringList{"a", "b", "c", "\b", "d", "\r"} << QString() << QStringList{"abd"};
    QTest::newRow("delete key erases too") << QStringList{"ab", "\x7f", "\r"} << QString() << QStringList{"a"};
    // An input holding an escape sequence is skipped whole, so the x and y around the cursor key
    // are not added either and "ls" remains.
    QTest::newRow("cursor key leaves the line alone")
        << QStringList{"ls", "\x1b[A", "x\x1b[Dy"} << QStringLiteral("ls") << QStringList{};
    // A command equal to the one recorded just before it is not added again. The comparison is
    // with the last entry alone, so id, pwd, id in a later row keeps three entries.
    QTest::newRow("pasted line, then again") << QStringList{"ls -la\r", "ls -la\r"} << QString()
                                             << QStringList{"ls -la"};
    QTest::newRow("different lines") << QStringList{"pwd\r", "ls -la\r"} << QString()
                                     << QStringList{"pwd", "ls -la"};
    QTest::newRow("repeat after another is kept")
        << QStringList{"id\r", "pwd\r", "id\r"} << QString() << QStringList{"id", "pwd", "id"};
    // The tab becomes one space. The \x03 is dropped without clearing the line, so the line feed,
    // which ends a line as a carriage return does, still records "cat f".
    QTest::newRow("tab is a blank, controls dropped")
        << QStringList{"cat\tf", "\x03", "\n"} << QString() << QStringList{"cat f"};
    QTest::newRow("blank lines not recorded") << QStringList{"   \r", "\r"} << QString() << QStringList{};
    // The character takes two UTF-16 units, and one backspace must remove both; removing one would
    // leave half a pair after the x.
    QTest::newRow("surrogate pair erased whole")
        << QStringList{QStringLiteral("x\U0001F600"), "\b", "\r"} << QString() << QStringList{"x"};
    QTest::newRow("backspace on empty line") << QStringList{"\b\b", "ok"} << QStringLiteral("ok") << QStringList{};
    QTest::newRow("two lines in one input") << QStringList{"a\rb\r"} << QString() << QStringList{"a", "b"};
    // A shell asking for bracketed paste gets every paste between markers.
    QTest::newRow("bracketed paste, then again")
        << QStringList{"\x1b[200~ls -la\r\x1b[201~", "\x1b[200~ls -la\r\x1b[201~"} << QString()
        << QStringList{"ls -la"};
    QTest::newRow("bracketed paste without a line end is typed")
        << QStringList{"cat ", "\x1b[200~/etc/passwd\x1b[201~"} << QStringLiteral("cat /etc/passwd")
        << QStringList{};
    // The paste markers are taken off first. The escape left inside then makes the whole paste
    // skipped, its carriage return included, so "ok" stays typed and nothing is executed.
    QTest::newRow("escape inside a bracketed paste")
        << QStringList{"ok", "\x1b[200~a\x1b[Ab\r\x1b[201~"} << QStringLiteral("ok") << QStringList{};
}

void TestPtyLink::audit()
{
    QFETCH(QStringList, inputs);
    QFETCH(QString, typed);
    QFETCH(QStringList, executed);
    PtyLinkAudit audit;
    for (const QString &input : inputs)
        audit.trackShellInput(input);
    QCOMPARE(audit.typedCommandLine(), typed);
    QCOMPARE(audit.executedCommands(), executed);
}

void TestPtyLink::auditKeepsBoundedLineAndList()
{
    PtyLinkAudit audit;
    // The line keeps its last 420 characters. Of the 500 given, the first 80 are dropped, leaving
    // 320 of a and all 100 of b.
    audit.trackShellInput(QString(400, QLatin1Char('a')) + QString(100, QLatin1Char('b')));
    QCOMPARE(audit.typedCommandLine(), QString(320, QLatin1Char('a')) + QString(100, QLatin1Char('b')));
    audit.trackShellInput(QStringLiteral("\r"));

    // The list holds 400 entries and drops the oldest first. The long line entered above is older
    // than all of these, and "cmd 0" goes next, so the 401 commands leave "cmd 1" to "cmd 400".
    for (int i = 0; i < 401; ++i)
        audit.recordExecutedCommand(QStringLiteral("cmd %1").arg(i));
    QCOMPARE(audit.executedCommands().size(), 400);
    QCOMPARE(audit.executedCommands().first(), QStringLiteral("cmd 1"));
    QCOMPARE(audit.executedCommands().last(), QStringLiteral("cmd 400"));
}

void TestPtyLink::inputWithoutLinkReconnectsAndDropsTheKey()
{
    LinkFixture f;
    // The keys fall at 0, 300 and 600 ms, and the clock stands at 900 ms after the loop. Each key
    // opens a new channel, but the notice appears once because the later keys are within two
    // seconds of it.
    for (const char *key : {"a", "b", "c"}) {
        f.link->sendInput(QString::fromLatin1(key), QStringLiteral("s-1"), QStringLiteral("tok"));
        f.clock.advanceMs(300);
    }
    QCOMPARE(f.lines, (QStringList{"[pty] 未连接，正在重连...", "[pty] connecting...", "[pty] connecting...",
                                   "[pty] connecting..."}));
    QCOMPARE(f.log->opened.size(), 3);
    // Each attempt replaced the one before; nothing was sent anywhere.
    QCOMPARE(f.log->closed, (QList<bool>{true, true, false}));
    for (const QStringList &sent : f.log->sent)
        QVERIFY(sent.isEmpty());
    QVERIFY(f.link->audit().typedCommandLine().isEmpty());

    // The notice comes again only after more than two seconds.
    f.lines.clear();
    f.clock.advanceMs(1100);   // 2.0 s after the notice
    f.link->sendInput(QStringLiteral("d"), QStringLiteral("s-1"), QStringLiteral("tok"));
    QCOMPARE(f.lines.count(QStringLiteral("[pty] 未连接，正在重连...")), 0);
    // Now 2001 ms have passed since the first notice. The limit is strict: at exactly 2000 ms the
    // key above still reconnected without the notice.
    f.clock.advanceMs(1);
    f.link->sendInput(QStringLiteral("e"), QStringLiteral("s-1"), QStringLiteral("tok"));
    QCOMPARE(f.lines.count(QStringLiteral("[pty] 未连接，正在重连...")), 1);
}

void TestPtyLink::readyLinkSendsAndAudits()
{
    LinkFixture f;
    QSignalSpy connected(f.link.get(), &PtyLink::connectedChanged);
    // The blanks around the token are removed before it goes into the address, as the query
    // checked below shows.
    f.link->connectIfReady(QStringLiteral("s-1"), QStringLiteral(" tok "));
    QCOMPARE(f.lines, QStringList{"[pty] connecting..."});
    // Opening is not yet connected: a key now reconnects instead of sending.
    QVERIFY(!f.link->connected());
    QCOMPARE(f.log->opened.first().url().query(), QStringLiteral("session_id=s-1&token=tok"));
    QCOMPARE(f.link->channelSessionId(), QStringLiteral("s-1"));

    f.last()->receive(QStringLiteral("{\"type\":\"ready\"}"));
    QVERIFY(f.link->connected());
    QCOMPARE(connected.size(), 1);
    QCOMPARE(f.lines.last(), QStringLiteral("[pty] connected"));

    f.last()->receive(QStringLiteral("{\"type\":\"output\",\"data\":\"$ \"}"));
    f.last()->receive(QStringLiteral("raw text"));
    QCOMPARE(f.shell, (QStringList{"$ ", "raw text"}));

    // The session and token passed with each key matter when the link has to reconnect; here the
    // link is up, so the key goes to the open channel. The cursor key that follows is sent too,
    // yet leaves no trace in the audit.
    f.link->sendInput(QStringLiteral("ls -la\r"), QStringLiteral("s-1"), QStringLiteral("tok"));
    f.link->sendInput(QStringLiteral("\x1b[A"), QStringLiteral("s-1"), QStringLiteral("tok"));
    QCOMPARE(f.log->sent.first(), (QStringList{PtyLinkFrame::encodeInput(QStringLiteral("ls -la\r")),
                                               PtyLinkFrame::encodeInput(QStringLiteral("\x1b[A"))}));
    QCOMPARE(f.link->audit().executedCommands(), QStringList{"ls -la"});
}

void TestPtyLink::exitedShellReconnectsOnNextKey()
{
    LinkFixture f;
    f.connectReady();
    f.last()->receive(QStringLiteral("{\"type\":\"exit\"}"));
    QVERIFY(!f.link->connected());
    QVERIFY(f.link->hasChannel());   // the socket stays open
    QCOMPARE(f.lines.last(), QStringLiteral("\r\n[pty] exit 0"));

    // Having a channel is not enough to send. The key closes the old channel and opens a second
    // one, and it is sent on neither, since the new one has not reported ready.
    f.link->sendInput(QStringLiteral("x"), QStringLiteral("s-1"), QStringLiteral("tok"));
    QCOMPARE(f.log->opened.size(), 2);
    QCOMPARE(f.log->closed.first(), true);
    QVERIFY(f.log->sent.first().isEmpty());
    QVERIFY(f.log->sent.last().isEmpty());
}

void TestPtyLink::errorsEndsAndClose()
{
    LinkFixture f;
    f.connectReady();
    f.last()->receive(QStringLiteral("{\"type\":\"error\",\"error\":\"oom\"}"));
    QVERIFY(!f.link->connected());
    QCOMPARE(f.lines.last(), QStringLiteral("\r\n[pty] error: oom"));

    // A socket failure is reported with the query removed, so the token does not reach the
    // terminal. The failure alone does not drop the channel; the end signal that follows does.
    f.last()->fail(QStringLiteral("Error on wss://h/api/question-runtime/session/pty?session_id=s-1&token=tok"));
    QCOMPARE(f.lines.last(), QStringLiteral("\r\n[pty] socket error: Error on wss://h/api/question-runtime/session/pty"));
    QVERIFY(f.link->hasChannel());
    f.last()->end();
    QCOMPARE(f.lines.last(), QStringLiteral("\r\n[pty] disconnected"));
    QVERIFY(!f.link->hasChannel());

    // A closed link says nothing more, whatever its old channel still does.
    f.connectReady();
    // Closing schedules the channel's deletion, so a plain pointer could dangle if the event loop
    // ran. The guarded pointer turns null instead, and the late signals are played while the
    // object still exists.
    QPointer<FakeChannel> old = f.last();
    const qsizetype before = f.lines.size();
    f.link->close();
    QVERIFY(!f.link->connected());
    QVERIFY(!f.link->hasChannel());
    QCOMPARE(f.log->closed.last(), true);
    if (old) {
        old->receive(QStringLiteral("{\"type\":\"output\",\"data\":\"late\"}"));
        old->end();
    }
    QCOMPARE(f.lines.size(), before);
    QVERIFY(!f.shell.contains(QStringLiteral("late")));
}

void TestPtyLink::connectNeedsSessionAndTokenAndNoChannel()
{
    LinkFixture f;
    // A session or token of blanks alone counts as missing: no channel is opened and no line is
    // written.
    f.link->connectIfReady(QStringLiteral("  "), QStringLiteral("tok"));
    f.link->connectIfReady(QStringLiteral("s-1"), QStringLiteral(" "));
    QVERIFY(f.lines.isEmpty());
    QVERIFY(f.log->opened.isEmpty());

    f.link->connectIfReady(QStringLiteral("s-1"), QStringLiteral("tok"));
    // With a channel already open, even one not yet ready, this second call does nothing. The
    // reconnect below is the call that replaces it, closing the first and taking over the new
    // session id.
    f.link->connectIfReady(QStringLiteral("s-1"), QStringLiteral("tok"));
    QCOMPARE(f.log->opened.size(), 1);
    f.link->reconnect(QStringLiteral("s-2"), QStringLiteral("tok"));
    QCOMPARE(f.log->opened.size(), 2);
    QCOMPARE(f.log->closed.first(), true);
    QCOMPARE(f.link->channelSessionId(), QStringLiteral("s-2"));
}

void TestPtyLink::socketRefusedReportsErrorThenEnd()
{
    // The stand-in refuses a bad token before the upgrade.
    QStringList lines;
    ManualClock clock;
    PtyLink::Hooks hooks;
    hooks.writeLine = [&lines](const QString &text) { lines.push_back(text); };
    // With no channel factory given, the link opens its own socket. The lines and the clock are
    // declared before the link, so they outlive it and the hook's reference stays valid.
    PtyLink link(clock, nullptr, hooks);
    const QString secret = QStringLiteral("invalid-token");
    link.connectIfReady(QStringLiteral("rs-none"), secret);
    // Runs the event loop until the refusal has been reported and the channel dropped, for at most
    // 20 seconds. Checking the lines earlier would find the connecting line alone.
    QTRY_VERIFY_WITH_TIMEOUT(!link.hasChannel(), 20000);
    QCOMPARE(lines.first(), QStringLiteral("[pty] connecting..."));
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("\r\n[pty] socket error: ")), qPrintable(lines.at(1)));
    QCOMPARE(lines.at(2), QStringLiteral("\r\n[pty] disconnected"));
    for (const QString &line : lines)
        QVERIFY2(!line.contains(secret), qPrintable(line));

    const auto sent = FakePlatform::instance().requests();
    QVERIFY(!sent.isEmpty());
    // The newest recorded request is taken to be this connection, so no other request may follow
    // it before the check. It proves that the token was really sent, in the header and as the last
    // query item, although no line shows it.
    const auto &request = sent.last();
    QCOMPARE(request.path, QStringLiteral("/api/question-runtime/session/pty"));
    QCOMPARE(request.header(QStringLiteral("Authorization")), QStringLiteral("Bearer ") + secret);
    QCOMPARE(request.query.last(), (std::pair<QString, QString>{QStringLiteral("token"), secret}));
}

void TestPtyLink::floodIsWrittenOverTurnsWholeAndInOrder()
{
    LinkFixture f;
    // A budget of zero makes the link stop early in each turn and leave the rest queued, so the
    // backlog is certain to exist when the key is typed.
    f.link->setTurnBudgetNs(0);
    f.connectReady();
    // Frames of several slices each; one has a surrogate pair across a
    // slice's end, one is not JSON.
    QString expected;
    for (int i = 0; i < 40; ++i) {
        QString data = QStringLiteral("frame %1 ").arg(i) + QString(3 * PtyLink::kSliceChars, QChar(u'a' + i % 26));
        // Two units are replaced by the two of a surrogate pair, so the length is unchanged. The
        // high half lands on the last position of the first slice and the low half on the first of
        // the next, which forces the link to end that slice one unit earlier.
        if (i == 7)
            data.replace(PtyLink::kSliceChars - 1, 2, QStringLiteral("\U0001F600"));
        expected += data;
        f.last()->receive(i == 9 ? data : outputFrame(data));
    }
    // The exit and the end join the queue behind the output instead of taking effect at once.
    // Otherwise the key below would start a reconnect and the lines would appear in the middle of
    // the output.
    f.last()->receive(QStringLiteral("{\"type\":\"exit\",\"code\":0}"));
    f.last()->end();
    // Typed while the backlog is written: the link is still up, the key goes out.
    f.link->sendInput(QStringLiteral("x"), QStringLiteral("s-1"), QStringLiteral("tok"));
    QCOMPARE(f.log->sent.first().size(), 1);
    QVERIFY(f.link->hasQueued());
    QVERIFY(f.shell.join(QString()).size() < expected.size());

    QTRY_VERIFY_WITH_TIMEOUT(!f.link->hasQueued(), 20000);
    QCOMPARE(f.shell.join(QString()), expected);
    for (const QString &slice : f.shell) {
        QVERIFY(slice.size() <= PtyLink::kSliceChars);
        QVERIFY(!slice.back().isHighSurrogate());
    }
    QCOMPARE(f.lines, (QStringList{"[pty] connecting...", "[pty] connected", "\r\n[pty] exit 0",
                                   "\r\n[pty] disconnected"}));
    // The lines of the end come after all of the output.
    QCOMPARE(f.shellAtLine.at(2), expected.size());
    QVERIFY(!f.link->connected());
    QVERIFY(!f.link->hasChannel());
}

void TestPtyLink::floodOfADroppedChannelStillShowsButChangesNothing()
{
    LinkFixture f;
    f.link->setTurnBudgetNs(0);
    f.connectReady();
    // One frame is 20 slices, so the ten frames make 200 slices, far more than a zero budget
    // writes before the reconnect.
    const QString data(20 * PtyLink::kSliceChars, u'z');
    for (int i = 0; i < 10; ++i)
        f.last()->receive(outputFrame(data));
    f.last()->receive(QStringLiteral("{\"type\":\"exit\",\"code\":3}"));
    QVERIFY(f.link->hasQueued());
    // The old channel's queued output is kept, and the lines of the new connection wait behind it.
    // That is why exit 3 is written before the second connecting line, and why last() now gives
    // the new channel.
    f.link->reconnect(QStringLiteral("s-1"), QStringLiteral("tok"));
    f.last()->receive(QStringLiteral("{\"type\":\"ready\"}"));
    QTRY_VERIFY_WITH_TIMEOUT(!f.link->hasQueued(), 20000);
    QCOMPARE(f.shell.join(QString()).size(), 10 * data.size());
    QCOMPARE(f.lines, (QStringList{"[pty] connecting...", "[pty] connected", "\r\n[pty] exit 3",
                                   "[pty] connecting...", "[pty] connected"}));
    // The old shell's exit, written late, does not end the new link.
    QVERIFY(f.link->connected());
    QCOMPARE(f.log->opened.size(), 2);
}

// Supplies the program's main function for the test class. The moc output is included after it
// because the Q_OBJECT class is declared in a .cpp file, and without that include its meta-object
// code would not be linked.
ZLDK_TEST_GUILESS_MAIN(TestPtyLink)
#include "test_pty_link.moc"
