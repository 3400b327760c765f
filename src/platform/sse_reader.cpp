#include "platform/sse_reader.h"

#include "platform/errors.h"
#include "platform/sse_parser.h"
#include "platform/text.h"

#include <utility>

namespace zl {

namespace {

[[noreturn]] void malformed()
{
    throw JsonDecodeError(QStringLiteral("FormatException: Malformed UTF-8 in event stream"));
}

} // namespace

SseReader::SseReader(Tail tail, qsizetype maxBlockChars)
    : SseReader(tail, &parseSseBlock, maxBlockChars)
{
}

SseReader::SseReader(Tail tail, SseBlockParser parser, qsizetype maxBlockChars)
    : m_tail(tail), m_parser(parser), m_maxBlockChars(maxBlockChars)
{
}

QList<Json> SseReader::feed(QByteArrayView bytes)
{
    QList<Json> out;
    if (m_finished || bytes.isEmpty())
        return out;
    const QString piece = m_decoder.decode(bytes);
    if (m_decoder.hasError())
        malformed();
    if (piece.isEmpty())
        return out;

    // Every piece replaces each "\r\n" of the whole buffer by "\n", once:
    // "\r\r\n" leaves a "\r\n" that the next piece replaces in turn. Only the
    // new text, the character before it and such leftovers can hold one.
    qsizetype from = qMax<qsizetype>(0, m_buffer.size() - 1);
    if (m_crlfAt >= 0)
        from = qMin(from, m_crlfAt);
    m_buffer.append(piece);
    m_crlfAt = -1;
    qsizetype w = from;
    const qsizetype n = m_buffer.size();
    QChar *d = m_buffer.data();
    for (qsizetype r = from; r < n; ++r) {
        if (d[r] == u'\r' && r + 1 < n && d[r + 1] == u'\n')
            continue;   // the "\n" that follows is kept
        if (d[r] == u'\n' && w > 0 && d[w - 1] == u'\r' && m_crlfAt < 0)
            m_crlfAt = w - 1;
        d[w++] = d[r];
    }
    m_buffer.truncate(w);
    m_scanFrom = qMin(m_scanFrom, qMax<qsizetype>(0, from - 1));

    cutBlocks(out);
    return out;
}

void SseReader::cutBlocks(QList<Json> &out)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = m_buffer.indexOf(u"\n\n", qMax(start, m_scanFrom));
        if (at < 0)
            break;
        checkSize(at - start);
        if (auto event = m_parser(QStringView(m_buffer).mid(start, at - start)))
            out.push_back(std::move(*event));
        start = at + 2;
        m_scanFrom = start;
    }
    if (start > 0) {
        m_buffer.remove(0, start);
        if (m_crlfAt >= start)
            m_crlfAt -= start;
        else if (m_crlfAt >= 0)
            m_crlfAt = m_buffer.indexOf(u"\r\n");   // the first one left the buffer with its block
    }
    // Line ends at the end may become the blank line that ends the block, so
    // they do not count: where a chunk ends must not decide whether a block fits.
    qsizetype pending = 0;
    while (pending < m_buffer.size()
           && (m_buffer.at(m_buffer.size() - 1 - pending) == u'\n'
               || m_buffer.at(m_buffer.size() - 1 - pending) == u'\r'))
        ++pending;
    checkSize(m_buffer.size() - pending);
    // The next "\n\n" may start at the last character kept.
    m_scanFrom = qMax<qsizetype>(0, m_buffer.size() - 1);
}

void SseReader::checkSize(qsizetype chars) const
{
    if (chars > m_maxBlockChars)
        throw PlainError(QStringLiteral("Event-stream block larger than %1 characters; stream ended")
                             .arg(m_maxBlockChars));
}

QList<Json> SseReader::finish()
{
    QList<Json> out;
    if (m_finished)
        return out;
    m_finished = true;
    if (m_decoder.hasPartialCharacter())
        malformed();
    const QString rest = std::exchange(m_buffer, QString());
    if (m_tail == Tail::ParseRest && !isBlank(rest)) {
        if (auto event = m_parser(rest))
            out.push_back(std::move(*event));
    }
    return out;
}

} // namespace zl
