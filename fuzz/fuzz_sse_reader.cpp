// The incremental event-stream reader fed the input in pieces. The first byte
// picks the tail rule, a small block cap and how many cuts follow; each of the
// next bytes is the length of one piece; the rest is the stream. The reader
// must read the pieces exactly as the rule reads them when written plainly:
// after every piece, every "\r\n" of the whole buffer becomes "\n" and the
// buffer is cut at each "\n\n". So a stream without "\r\r\n" reads the same
// however it is cut, and one with it may not.

#include "fuzz_support.h"
#include "platform/sse_parser.h"
#include "platform/sse_reader.h"
#include "platform/text.h"

#include <QList>
#include <QStringDecoder>

#include <optional>

using namespace zl;

namespace {

enum class Outcome { Ok, Decode, TooLarge };

struct Run {
    Outcome outcome = Outcome::Ok;
    QByteArray events;   // one compact event map per line
};

void record(Run &run, const QList<Json> &events)
{
    for (const Json &e : events) {
        ZLDK_FUZZ_CHECK(e.is_object() && e.begin().key() == "event", json::dump(e));
        run.events += json::dump(e) + '\n';
    }
}

Run readAll(SseReader::Tail tail, qsizetype cap, const QList<QByteArrayView> &pieces)
{
    SseReader reader(tail, cap);
    Run run;
    QList<Json> events;
    try {
        for (QByteArrayView piece : pieces)
            events += reader.feed(piece);
        events += reader.finish();
        // Nothing comes after the end.
        ZLDK_FUZZ_CHECK(reader.finish().isEmpty() && reader.feed("data: {}\n\n").isEmpty(), QByteArray());
    } catch (const JsonDecodeError &) {
        run.outcome = Outcome::Decode;
    } catch (const PlainError &) {
        run.outcome = Outcome::TooLarge;
    }
    record(run, events);
    return run;
}

// The same rule, plainly: the whole buffer is rewritten after every piece.
Run referenceRead(SseReader::Tail tail, qsizetype cap, const QList<QByteArrayView> &pieces)
{
    struct TooLarge {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    QByteArray bytes;
    QString buffer;
    Run run;
    QList<Json> events;
    try {
        for (QByteArrayView piece : pieces) {
            if (piece.isEmpty())
                continue;
            bytes += piece;
            const QString text = decoder.decode(piece);
            if (decoder.hasError())
                throw JsonDecodeError(QString());
            if (text.isEmpty())
                continue;
            buffer += text;
            buffer.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            QList<Json> out;
            for (qsizetype at; (at = buffer.indexOf(QStringLiteral("\n\n"))) >= 0;) {
                if (at > cap)
                    throw TooLarge();
                if (auto event = parseSseBlock(buffer.left(at)))
                    out.push_back(std::move(*event));
                buffer.remove(0, at + 2);
            }
            // Line ends at the end may still become the blank line.
            qsizetype kept = buffer.size();
            while (kept > 0 && (buffer.at(kept - 1) == u'\n' || buffer.at(kept - 1) == u'\r'))
                --kept;
            if (kept > cap)
                throw TooLarge();
            events += out;
        }
        // A character cut off at the end: one more byte cannot complete it.
        QStringDecoder whole(QStringDecoder::Utf8);
        const QString decoded = whole.decode(bytes + 'x');   // decodes only when taken as text
        if (whole.hasError())
            throw JsonDecodeError(QString());
        if (tail == SseReader::Tail::ParseRest && !isBlank(buffer)) {
            if (auto event = parseSseBlock(buffer))
                events.push_back(std::move(*event));
        }
    } catch (const JsonDecodeError &) {
        run.outcome = Outcome::Decode;
    } catch (const TooLarge &) {
        run.outcome = Outcome::TooLarge;
    }
    record(run, events);
    return run;
}

void compare(const Run &got, const Run &expected)
{
    ZLDK_FUZZ_CHECK(got.outcome == expected.outcome,
                    QByteArray::number(int(got.outcome)) + " vs " + QByteArray::number(int(expected.outcome)));
    ZLDK_FUZZ_CHECK(got.events == expected.events, got.events + "--- vs ---\n" + expected.events);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::InputReader in(data, size);
    const uint8_t head = in.byte();
    const auto tail = (head & 1) ? SseReader::Tail::ParseRest : SseReader::Tail::Drop;
    // Half of the runs use a cap small enough for the inputs to reach it.
    const qsizetype cap = (head & 2) ? 16 + (head >> 4) * 8 : SseReader::kMaxBlockChars;
    const int cuts = (head >> 2) & 3 ? ((head >> 2) & 3) * 4 : 0;
    QList<int> lengths;
    for (int i = 0; i < cuts; ++i)
        lengths.push_back(in.byte());
    const QByteArray stream = in.rest();

    const QList<QByteArrayView> pieces = fuzz::cutPieces(stream, lengths);

    compare(readAll(tail, cap, pieces), referenceRead(tail, cap, pieces));
    if (pieces.size() > 1)
        compare(readAll(tail, cap, {QByteArrayView(stream)}), referenceRead(tail, cap, {QByteArrayView(stream)}));
    return 0;
}
