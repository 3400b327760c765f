#pragma once

#include "platform/json.h"
#include "platform/sse_parser.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>

namespace zl {

// Cuts the body of a server-sent event stream into blocks, fed one network
// chunk at a time, and turns each block into an event map (parseSseBlock).
// - UTF-8 is decoded across chunk boundaries; malformed or unfinished UTF-8
//   throws JsonDecodeError.
// - After each chunk every "\r\n" in the buffer becomes "\n" (one pass), a
//   pair split between chunks too; so "\n\r\r\n" ends a block only once a
//   later chunk has arrived.
// - Blocks end only at "\n\n"; lone "\r" line ends never cut a block.
// - A block longer than maxBlockChars throws PlainError: a stream that never
//   sends a blank line must not grow memory without bound.
class SseReader {
public:
    // What happens at the end of the body to text after the last blank line.
    enum class Tail {
        Drop,        // dropped (live availability)
        ParseRest,   // parsed as one last block when not blank (assistant replies)
    };

    static constexpr qsizetype kMaxBlockChars = 8 * 1024 * 1024;

    explicit SseReader(Tail tail, qsizetype maxBlockChars = kMaxBlockChars);
    SseReader(Tail tail, SseBlockParser parser, qsizetype maxBlockChars = kMaxBlockChars);

    // The event maps of the blocks completed by this chunk, in order.
    QList<Json> feed(QByteArrayView bytes);
    // End of the body: the event map of the tail block, if the rule keeps one.
    QList<Json> finish();

private:
    class Utf8Decoder : public QStringDecoder {
    public:
        Utf8Decoder() : QStringDecoder(QStringDecoder::Utf8) {}
        // Bytes of a character still waiting for the rest of it.
        bool hasPartialCharacter() const { return state.remainingChars != 0; }
    };

    void cutBlocks(QList<Json> &out);
    void checkSize(qsizetype chars) const;

    Tail m_tail;
    SseBlockParser m_parser;
    qsizetype m_maxBlockChars;
    Utf8Decoder m_decoder;
    QString m_buffer;
    qsizetype m_scanFrom = 0;   // "\n\n" cannot start before this index
    qsizetype m_crlfAt = -1;    // first "\r\n" left in the buffer, or -1
    bool m_finished = false;
};

} // namespace zl
