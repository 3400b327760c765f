// The chat's event-stream reading: the block parser of the chat backend
// inside the incremental reader. The first byte picks how many cuts follow;
// each of the next bytes is the length of one piece; the rest is the stream.
// Every event map starts with "event"; data that is no JSON is kept under
// "raw", other JSON that is no object under "data". A stream without "\r"
// reads the same however it is cut (when it reads to its end).

#include "api/chat/chat_http_service.h"
#include "fuzz_support.h"
#include "platform/sse_reader.h"

#include <QList>

using namespace zl;

namespace {

struct Run {
    bool failed = false;
    QByteArray events;
};

Run readAll(const QList<QByteArrayView> &pieces, qsizetype cap)
{
    SseReader reader(SseReader::Tail::ParseRest, &ChatHttpService::_parseSseBlock, cap);
    Run run;
    QList<Json> events;
    try {
        for (QByteArrayView piece : pieces)
            events += reader.feed(piece);
        events += reader.finish();
    } catch (const JsonDecodeError &) {
        run.failed = true;
    } catch (const PlainError &) {
        run.failed = true;
    }
    for (const Json &e : events) {
        ZLDK_FUZZ_CHECK(e.is_object() && !e.empty() && e.begin().key() == "event", json::dump(e));
        ZLDK_FUZZ_CHECK(e.begin().value().is_string() || e.size() > 1, json::dump(e));
        run.events += json::dump(e) + '\n';
    }
    return run;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::InputReader in(data, size);
    const uint8_t head = in.byte();
    const qsizetype cap = (head & 1) ? 32 + (head >> 4) * 8 : SseReader::kMaxBlockChars;
    const int cuts = (head >> 1) & 7;
    QList<int> lengths;
    for (int i = 0; i < cuts; ++i)
        lengths.push_back(in.byte());
    const QByteArray stream = in.rest();

    const QList<QByteArrayView> pieces = fuzz::cutPieces(stream, lengths);

    const Run cutRun = readAll(pieces, cap);
    if (!stream.contains('\r')) {
        const Run whole = readAll({QByteArrayView(stream)}, cap);
        // A failure drops what its own chunk held, so only the outcome is
        // compared then.
        ZLDK_FUZZ_CHECK(cutRun.failed == whole.failed, QByteArray::number(cutRun.failed));
        if (!whole.failed)
            ZLDK_FUZZ_CHECK(cutRun.events == whole.events, cutRun.events + "--- vs ---\n" + whole.events);
    }

    // One block alone: the parser never throws and names its event first.
    if (const auto event = ChatHttpService::_parseSseBlock(QString::fromUtf8(stream)))
        ZLDK_FUZZ_CHECK(event->begin().key() == "event", json::dump(*event));
    return 0;
}
