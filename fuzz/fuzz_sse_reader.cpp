// The incremental event-stream reader fed the input in pieces. The first byte
// picks the tail rule, a small block cap and how many cuts follow; each of the
// next bytes is the length of one piece; the rest is the stream. Any cut of
// the stream must read the same events as the stream fed whole, or fail as
// it does.

#include "fuzz_support.h"
#include "platform/sse_reader.h"

#include <QList>

#include <optional>

using namespace zl;

namespace {

enum class Outcome { Ok, Decode, TooLarge };

struct Run {
    Outcome outcome = Outcome::Ok;
    QByteArray events;   // one compact event map per line
};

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
    for (const Json &e : events) {
        ZLDK_FUZZ_CHECK(e.is_object() && e.begin().key() == "event", json::dump(e));
        run.events += json::dump(e) + '\n';
    }
    return run;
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

    QList<QByteArrayView> pieces;
    qsizetype at = 0;
    for (int length : lengths) {
        const qsizetype n = qMin<qsizetype>(length, stream.size() - at);
        pieces.push_back(QByteArrayView(stream).sliced(at, n));
        at += n;
    }
    pieces.push_back(QByteArrayView(stream).sliced(at));

    const Run whole = readAll(tail, cap, {QByteArrayView(stream)});
    const Run cut = readAll(tail, cap, pieces);
    // Both fail or neither does; which check trips first may depend on the cuts
    // (a cap reached in an early piece before bad UTF-8 in a later one).
    ZLDK_FUZZ_CHECK((whole.outcome == Outcome::Ok) == (cut.outcome == Outcome::Ok),
                    QByteArray::number(int(whole.outcome)) + " vs " + QByteArray::number(int(cut.outcome)));
    if (whole.outcome == Outcome::Ok)
        ZLDK_FUZZ_CHECK(whole.events == cut.events, whole.events + "--- vs ---\n" + cut.events);
    return 0;
}
