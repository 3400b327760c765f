/*
 * Checks how a server-sent event stream becomes JSON events, on two levels. `parseSseBlock` turns
 * the text of one block into an ordered map or into nothing; `SseReader` gathers bytes, rewrites
 * line ends, cuts blocks at blank lines and has them parsed. `feed` returns the events that a
 * piece completes, and `finish` comes once after the last piece to apply the tail rule to what is
 * left. Events are compared as compact JSON text. Malformed UTF-8 and blocks over the cap are
 * reported by exceptions.
 */
#include "platform/errors.h"
#include "platform/json.h"
#include "platform/sse_parser.h"
#include "platform/sse_reader.h"
#include "test_support.h"

#include <QTest>

using namespace zl;

namespace {

// Compact JSON of the event maps, so that key order is compared too.
QByteArray dumpAll(const QList<Json> &events)
{
    QByteArray out;
    for (const Json &e : events)
        out += json::dump(e) + '\n';
    return out;
}

// Sends all pieces through one reader and closes it with `finish`, so `tail` decides about a last
// block without a blank line. The result has one line per event.
QByteArray readAll(SseReader::Tail tail, const QList<QByteArray> &pieces)
{
    SseReader reader(tail);
    QList<Json> events;
    for (const QByteArray &p : pieces)
        events += reader.feed(p);
    events += reader.finish();
    return dumpAll(events);
}

// Availability, assistant and keep-alive blocks with CRLF line ends and
// characters of two, three and four UTF-8 bytes.
const QByteArray kMixedStream =
    ": keep-alive\r\n\r\n"
    "event: availability\r\n"
    "data: {\"refreshed_at\":\"t1\",\"note\":\"\xc3\xa9\xe9\xa2\x98\xf0\x9f\x9a\xa9\"}\r\n\r\n"
    "event: delta\n"
    "data: {\"text\":\n"
    "data: \"\xe4\xbd\xa0\xe5\xa5\xbd\"}\n\n"
    "data: [DONE]\r\n\r\n";

} // namespace

class SseTest : public QObject {
    Q_OBJECT
private slots:
    // A block without a data field gives nothing. Data that is a JSON object is merged in behind
    // the "event" key; other data leaves the bare event name.
    void parseBlock_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QByteArray>("expected");   // compact JSON, or "none"

        QTest::newRow("blank") << QStringLiteral(" \n\t ") << QByteArray("none");
        QTest::newRow("comment-only") << QStringLiteral(": ping") << QByteArray("none");
        QTest::newRow("event-without-data") << QStringLiteral("event: availability") << QByteArray("none");
        QTest::newRow("default-name")
            << QStringLiteral("data: {\"a\":1}") << QByteArray(R"({"event":"message","a":1})");
        QTest::newRow("top-level-total-kept-as-is")
            << QStringLiteral("event: availability\ndata: {\"total\":5}")
            << QByteArray(R"({"event":"availability","total":5})");
        // The data lines are joined by a line break, which JSON takes as white space: {"a": and 2}
        // make one object.
        QTest::newRow("two-data-lines-join")
            << QStringLiteral("event: x\ndata: {\"a\":\ndata: 2}") << QByteArray(R"({"event":"x","a":2})");
        // [DONE] is no JSON but an end mark, and it replaces the name given by the event line.
        QTest::newRow("done-overrides-name")
            << QStringLiteral("event: delta\ndata: [DONE]") << QByteArray(R"({"event":"done"})");
        QTest::newRow("plain-text-data") << QStringLiteral("data: hello") << QByteArray(R"({"event":"message"})");
        QTest::newRow("list-data") << QStringLiteral("event: e\ndata: [1,2]") << QByteArray(R"({"event":"e"})");
        // The default name "message" is only for blocks without an event line; a blank one gives
        // an empty name.
        QTest::newRow("blank-name") << QStringLiteral("event:   \ndata: {}") << QByteArray(R"({"event":""})");
        // A data field with nothing in it still counts as data, unlike the block above that has no
        // data line.
        QTest::newRow("empty-data") << QStringLiteral("event: e\ndata:") << QByteArray(R"({"event":"e"})");
        // The "event" in the data wins over the event line, but its value goes into the key
        // already standing first.
        QTest::newRow("data-event-key-first")
            << QStringLiteral("event: a\ndata: {\"x\":1,\"event\":\"b\"}") << QByteArray(R"({"event":"b","x":1})");
        QTest::newRow("key-order-kept")
            << QStringLiteral("data: {\"z\":1,\"a\":2,\"m\":3}") << QByteArray(R"({"event":"message","z":1,"a":2,"m":3})");
        QTest::newRow("later-event-wins")
            << QStringLiteral("event: a\nevent: b\ndata: {}") << QByteArray(R"({"event":"b"})");
        // Within a block a lone "\r" does end a line, so this is three lines. The reader's search
        // for blank lines is stricter, see `blocksCutOnlyAtBlankLine`.
        QTest::newRow("crlf-and-lone-cr-lines")
            << QStringLiteral("event: e\r\ndata: {\"a\":\rdata: 1}") << QByteArray(R"({"event":"e","a":1})");
        // U+3000 and U+00A0 are trimmed as well, so trimming goes by Unicode white space and not
        // just by ASCII.
        QTest::newRow("trailing-and-leading-blanks")
            << QStringLiteral("event:\t e \u3000\ndata: \u00a0 {\"a\":1} \t") << QByteArray(R"({"event":"e","a":1})");
        // The leading space makes " data" another field name, so that line is skipped like `id`
        // and `retry`.
        QTest::newRow("other-fields-and-indented-lines-ignored")
            << QStringLiteral("id: 7\nretry: 10\n data: {\"no\":1}\ndata: {\"yes\":1}")
            << QByteArray(R"({"event":"message","yes":1})");
        QTest::newRow("no-space-after-colon")
            << QStringLiteral("event:e\ndata:{\"a\":true}") << QByteArray(R"({"event":"e","a":true})");
    }
    void parseBlock()
    {
        QFETCH(QString, block);
        QFETCH(QByteArray, expected);
        const std::optional<Json> got = parseSseBlock(block);
        QCOMPARE(got ? json::dump(*got) : QByteArray("none"), expected);
    }

    // Every cut of the byte stream into two pieces (through "\r" | "\n" pairs and
    // inside multi-byte characters), and one byte at a time, reads the same events.
    void chunkBoundariesChangeNothing()
    {
        // The stream in one piece sets the result that the cut ones are compared with.
        const QByteArray whole = readAll(SseReader::Tail::ParseRest, {kMixedStream});
        QCOMPARE(whole,
                 QByteArray("{\"event\":\"availability\",\"refreshed_at\":\"t1\",\"note\":\"\xc3\xa9\xe9\xa2\x98\xf0\x9f\x9a\xa9\"}\n"
                            "{\"event\":\"delta\",\"text\":\"\xe4\xbd\xa0\xe5\xa5\xbd\"}\n"
                            "{\"event\":\"done\"}\n"));
        // Running from 1 to size - 1 leaves neither piece empty.
        for (qsizetype i = 1; i < kMixedStream.size(); ++i) {
            const QByteArray got = readAll(SseReader::Tail::ParseRest, {kMixedStream.left(i), kMixedStream.mid(i)});
            QVERIFY2(got == whole, qPrintable(QStringLiteral("split at %1").arg(i)));
        }
        QList<QByteArray> bytes;
        for (char c : kMixedStream)
            bytes.push_back(QByteArray(1, c));
        QCOMPARE(readAll(SseReader::Tail::ParseRest, bytes), whole);
    }

    // With `Tail::Drop` a leftover is thrown away by `finish`, so an event here means that the
    // blank line was seen while feeding.
    void crlfSplitAcrossPiecesJoins()
    {
        // "\r" | "\n" | "\r\n": the two CRLF pairs make the blank line.
        QCOMPARE(readAll(SseReader::Tail::Drop, {"data: {\"a\":1}\r", "\n", "\r\n"}),
                 QByteArray("{\"event\":\"message\",\"a\":1}\n"));
        // "\n\r" | "\n": the replacement joins the "\n" before the split as well.
        QCOMPARE(readAll(SseReader::Tail::Drop, {"data: {\"a\":2}\n\r", "\n"}),
                 QByteArray("{\"event\":\"message\",\"a\":2}\n"));
    }

    // After each piece every "\r\n" of the whole buffer becomes "\n", once: a
    // "\r\r\n" becomes "\r\n" and then "\n" when a later piece arrives, so
    // "\n\r\r\n" ends a block only if a piece starts after it.
    void crlfReplacedAcrossTheWholeBuffer_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray a = "data: {\"a\":1}";
        const QByteArray b = "data: {\"b\":2}";
        const QByteArray two = "{\"event\":\"message\",\"a\":1}\n{\"event\":\"message\",\"b\":2}\n";
        // One block whose two data lines do not join into JSON.
        const QByteArray one = "{\"event\":\"message\"}\n";
        // `a` is 13 bytes long, so "\n\r\r\n" takes offsets 13 to 16. Cuts at 14 to 16 fall inside
        // it; a cut at 17 leaves it whole in the first piece, and the second piece then brings the
        // replacement that makes it a blank line.
        const QByteArray whole = a + "\n\r\r\n" + b + "\n\n";
        QTest::newRow("whole") << QList<QByteArray>{whole} << one;
        for (qsizetype at : {14, 15, 16})   // inside "\n\r\r\n"
            QTest::addRow("split at %lld", qint64(at)) << QList<QByteArray>{whole.left(at), whole.mid(at)} << one;
        for (qsizetype at : {17, 18, 23, 31})   // after it
            QTest::addRow("split at %lld", qint64(at)) << QList<QByteArray>{whole.left(at), whole.mid(at)} << two;
        // Each piece takes away one "\r": after the first "\n\r\r\n" is left, after the second
        // "\n\r\n", which is still no blank line. The next row has a third piece, and that one
        // closes the block.
        QTest::newRow("three carriage returns, two pieces")
            << QList<QByteArray>{a + "\n\r\r\r\n", b + "\n\n"} << one;
        QTest::newRow("three carriage returns, three pieces")
            << QList<QByteArray>{a + "\n\r\r\r\n", "data: {\"b\"", ":2}\n\n"} << two;
        // The first piece completes one block and leaves `a` + "\n\r\n" in the buffer. The
        // replacement must still reach that remainder when the second piece comes.
        QTest::newRow("leftover after a cut block")
            << QList<QByteArray>{"data: {}\n\n" + a + "\n\r\r\n", b + "\n\n"}
            << "{\"event\":\"message\"}\n" + two;
        // The cut block keeps a "\r\n" from its own "\r\r\n", which is just a line end there. The
        // remainder behind it has one too and must still be rewritten.
        QTest::newRow("leftovers in a cut block and after it")
            << QList<QByteArray>{"data: {}\r\r\n: c\n\n" + a + "\n\r\r\n", b + "\n\n"}
            << "{\"event\":\"message\"}\n" + two;
    }
    void crlfReplacedAcrossTheWholeBuffer()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QByteArray, expected);
        QCOMPARE(readAll(SseReader::Tail::Drop, pieces), expected);
    }

    void blocksCutOnlyAtBlankLine()
    {
        SseReader reader(SseReader::Tail::Drop);
        // One line end is no blank line, so the block stays open and the next piece goes on in it.
        QVERIFY(reader.feed("data: {\"a\":1}\n").isEmpty());
        QVERIFY(reader.feed("data: 2}").isEmpty());
        // Lone "\r" line ends never close a block.
        QVERIFY(reader.feed("\r\r\r\r").isEmpty());
        // "\n\n" closes the first block. Its two data lines join to {"a":1} and 2}, which is no
        // JSON, so only the default name remains.
        const QList<Json> events = reader.feed("\n\ndata: {\"b\":1}\n\n");
        QCOMPARE(dumpAll(events), QByteArray("{\"event\":\"message\"}\n{\"event\":\"message\",\"b\":1}\n"));
    }

    // The body ends in a single "\n", so its last block is never closed; `Drop` discards it and
    // `ParseRest` reads it.
    void finalBlockRule_data()
    {
        QTest::addColumn<int>("tail");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected");
        const int drop = int(SseReader::Tail::Drop);
        const int parse = int(SseReader::Tail::ParseRest);
        const QByteArray body = "data: {\"a\":1}\n\nevent: last\ndata: {\"b\":2}\n";
        QTest::newRow("availability-drops-rest") << drop << body << QByteArray("{\"event\":\"message\",\"a\":1}\n");
        QTest::newRow("chat-parses-rest")
            << parse << body << QByteArray("{\"event\":\"message\",\"a\":1}\n{\"event\":\"last\",\"b\":2}\n");
        // A remainder of blanks only is not an event, even when the rest is parsed.
        QTest::newRow("chat-blank-rest") << parse << QByteArray("data: {}\n\n \r\n\t") << QByteArray("{\"event\":\"message\"}\n");
        QTest::newRow("chat-comment-rest") << parse << QByteArray(": bye") << QByteArray();
    }
    void finalBlockRule()
    {
        QFETCH(int, tail);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        QCOMPARE(readAll(SseReader::Tail(tail), {body}), expected);
    }

    void malformedUtf8Fails()
    {
        {
            SseReader reader(SseReader::Tail::ParseRest);
            reader.feed("data: {\"a\":1}\n\n");
            // The bytes 0xff and 0xfe cannot occur in UTF-8, so `feed` itself fails without
            // waiting for more. The good block before does not change that.
            QVERIFY_THROWS_EXCEPTION(JsonDecodeError, reader.feed("data: \xff\xfe\n\n"));
        }
        {
            // A character cut off by the end of the body is malformed too.
            SseReader reader(SseReader::Tail::Drop);
            // The two bytes begin a three-byte character that the next piece could complete, so
            // `feed` takes them; only `finish` knows that nothing follows, and it fails even when
            // the rest is to be dropped.
            QVERIFY(reader.feed("data: {}\n\n\xe4\xbd").size() == 1);
            QVERIFY_THROWS_EXCEPTION(JsonDecodeError, reader.finish());
        }
        {
            // An overlong encoding of "/" is not UTF-8.
            SseReader reader(SseReader::Tail::Drop);
            QVERIFY_THROWS_EXCEPTION(JsonDecodeError, reader.feed("data: \xc0\xaf\n\n"));
        }
    }

    void oversizeBlockFails()
    {
        const qsizetype cap = SseReader::kMaxBlockChars;
        {
            // A stream that never sends a blank line, in pieces.
            SseReader reader(SseReader::Tail::ParseRest);
            reader.feed("data: ");
            const QByteArray chunk(1024 * 1024, 'a');
            bool failed = false;
            try {
                // Nine pieces of 1 MiB are enough to pass the cap. The exception ends the loop at
                // the piece that does so, which keeps the buffer from growing with the stream.
                for (int i = 0; i < 9; ++i)
                    reader.feed(chunk);
            } catch (const PlainError &e) {
                failed = true;
                // The message names the limit as a plain number.
                QVERIFY(e.message().contains(QString::number(cap)));
            }
            QVERIFY(failed);
        }
        {
            // One piece holding a complete block over the cap.
            SseReader reader(SseReader::Tail::Drop);
            // The colons make a comment, which would parse to nothing, so the length has to be
            // judged apart from the content. The good block after it does not save the call.
            QVERIFY_THROWS_EXCEPTION(PlainError, reader.feed(QByteArray(cap + 1, ':') + "\n\ndata: {}\n\n"));
        }
        {
            // A block of exactly the cap still passes.
            SseReader reader(SseReader::Tail::Drop);
            // `data: "` has 7 characters and the closing quote is one more, hence the 8 taken off
            // to land exactly on the cap.
            const QByteArray block = "data: \"" + QByteArray(cap - 8, 'b') + "\"";
            QCOMPARE(block.size(), cap);
            QCOMPARE(reader.feed(block + "\n\n").size(), 1);
        }
        {
            // The same block passes when a chunk ends inside its blank line.
            const QByteArray block = "data: \"" + QByteArray(cap - 8, 'b') + "\"";
            // The blank line is cut in three ways. In each the first piece leaves line-end
            // characters behind a block that already fills the cap, so these must not count
            // towards its length while the blank line is incomplete.
            for (const auto &[first, second] : {std::pair<QByteArray, QByteArray>{"\n", "\n"},
                                                {"\r", "\n\r\n"}, {"\r\n\r", "\n"}}) {
                SseReader reader(SseReader::Tail::Drop);
                QVERIFY(reader.feed(block + first).isEmpty());
                QCOMPARE(reader.feed(second).size(), 1);
            }
        }
    }
};

ZLDK_TEST_GUILESS_MAIN(SseTest)
#include "test_sse.moc"
