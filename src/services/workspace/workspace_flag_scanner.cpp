/*
 * Collects text per source, strips terminal escapes, picks out strings shaped like flags and keeps
 * a list of suspects that confirm() and ignore() shrink. ingest() and ingestShellOutput() queue
 * text and call schedule(), whose timer runs scanSlice(); that hands small batches to flush() and
 * cuts a long shell text into pieces scanned one per tick. Both routes end in
 * extractFlagCandidates() and addSuspect(), which drops what is already listed, confirmed or
 * ignored. Shell text is the special case: takeShellText() carries a plain tail and an unfinished
 * escape from scan to scan, so its pieces must be scanned in the order they arrived.
 */
#include "services/workspace/workspace_flag_scanner.h"

#include "platform/text.h"

#include <QRegularExpression>

namespace zl {

namespace {

// The trimming rule's white space as a class body; PCRE's \s knows only ASCII.
#define ZLDK_SPACE_CLASS "\\t-\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"

// \b stays the ASCII word boundary (no Unicode properties), so a flag
// directly after Chinese text starts a word.
const QRegularExpression &bracedPattern()
{
    // At most 24 characters before the braces and 160 inside them make 186 the longest match,
    // which kStreamTail has to exceed. The leading \b pins the prefix to a whole word: 25 letters
    // before the brace give no match rather than their last 24.
    static const QRegularExpression re(QStringLiteral("\\b[a-z0-9_]{2,24}\\{[^" ZLDK_SPACE_CLASS "{}]{1,160}\\}"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &dashedPattern()
{
    // Six characters must follow the separator, so "flag-abc" is passed over. The closing \b gives
    // back a trailing hyphen: "flag-abcdef-" before a blank yields "flag-abcdef".
    static const QRegularExpression re(QStringLiteral("\\bflag[-_][a-z0-9_-]{6,160}\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

#undef ZLDK_SPACE_CLASS

bool joinsPending(const QString &source)
{
    return source != u"wp";
}

const QString &shellSource()
{
    static const QString source = QStringLiteral("shell");
    return source;
}

// Has to agree with what \b takes for a word character in the two patterns.
bool isAsciiWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// The end of `plain` that the next scan of the stream starts with. It begins
// where a match could begin: after white space, which no candidate holds,
// or else after a character that is no word character, so that the cut
// makes no word start of its own.
QString streamTail(const QString &plain)
{
    // With 300 characters `from` is 44 and the first character tested is the one at 43, so the
    // tail can reach 256 characters but not more.
    const qsizetype from = plain.size() - WorkspaceFlagScanner::kStreamTail;
    if (from <= 0)
        return plain;
    const auto cutAfter = [&](auto &&takes) -> qsizetype {
        for (qsizetype p = from; p < plain.size(); ++p) {
            if (takes(plain.at(p - 1)))
                return p;
        }
        return -1;
    };
    qsizetype cut = cutAfter([](QChar c) { return isTrimSpace(c.unicode()); });
    if (cut < 0)
        cut = cutAfter([](QChar c) { return !isAsciiWordChar(c); });
    // Without a cut the end is one long run of word characters; any part of it would begin in the
    // middle of a word, so nothing is kept.
    return cut < 0 ? QString() : plain.mid(cut);
}

} // namespace

WorkspaceFlagScanner::WorkspaceFlagScanner(TimeSource &timers, QString flagFormat,
                                           std::function<void()> refresh)
    : m_timers(timers), m_flagFormat(std::move(flagFormat)), m_refresh(std::move(refresh))
{
}

WorkspaceFlagScanner::~WorkspaceFlagScanner() = default;

void WorkspaceFlagScanner::ingest(const QString &text, const QString &source, bool notify)
{
    if (isBlank(text))
        return;
    if (source == shellSource()) {
        appendShell(text, true);
        // One text that wants a notice is enough for the whole batch.
        m_notify = m_notify || notify;
        schedule();
        return;
    }
    auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const auto &e) { return e.first == source; });
    if (it == m_pending.end()) {
        m_pending.push_back({source, text.right(kPendingLimit)});
    } else if (joinsPending(source)) {
        // A flag printed by `cat` is followed at once by the prompt's frame;
        // keeping only the last text would lose it.
        QString &joined = it->second;
        joined += QLatin1Char('\n');
        joined += text;
        if (joined.size() > kPendingLimit)
            joined.remove(0, joined.size() - kPendingLimit);
    } else {
        it->second = text;
    }
    m_notify = m_notify || notify;
    schedule();
}

void WorkspaceFlagScanner::ingestShellOutput(const QString &data, bool notify)
{
    // Blank frames count: they may sit between the two halves of a flag.
    if (data.isEmpty())
        return;
    appendShell(data, false);
    m_notify = m_notify || notify;
    schedule();
}

void WorkspaceFlagScanner::appendShell(const QString &text, bool line)
{
    auto it = std::find_if(m_pending.begin(), m_pending.end(),
                           [](const auto &e) { return e.first == shellSource(); });
    if (it == m_pending.end()) {
        m_pending.push_back({shellSource(), text.right(kPendingLimit)});
        // Set only when the entry is created, since it describes the front of the pending text;
        // m_shellLastIsLine follows its end.
        m_shellFirstIsLine = line;
    } else {
        // A line of the workspace's own stands apart from the stream around it.
        QString &joined = it->second;
        // Two frames join with nothing between them, so "fla" and "g{x}" become "flag{x}". A line
        // on either side of the joint brings a line feed, which no candidate can span.
        if (line || m_shellLastIsLine)
            joined += QLatin1Char('\n');
        joined += text;
        if (joined.size() > kPendingLimit)
            joined.remove(0, joined.size() - kPendingLimit);
    }
    m_shellLastIsLine = line;
}

QString WorkspaceFlagScanner::takeShellText(const QString &pending, bool firstIsLine, bool lastIsLine)
{
    // An escape sequence cut off by the last scan goes on in the stream,
    // not in a line.
    QString raw = firstIsLine ? pending : m_shellHeldEscape + pending;
    // Used or dropped, the held escape ends here. With ESC "[3" held and "1mflag{x}" pending,
    // `raw` contains the whole colour sequence and then the flag.
    m_shellHeldEscape.clear();
    qsizetype unfinished = -1;
    QString plain = stripEscapes(raw, &unfinished);
    // `unfinished` is an index into `raw`, which includes what was held before, so the limit
    // counts the sequence across scans. Without it a string sequence that never ends would be
    // carried along and grow.
    if (unfinished >= 0 && !lastIsLine && raw.size() - unfinished <= kMaxHeldEscape)
        m_shellHeldEscape = raw.mid(unfinished);
    // The old tail is scanned again in front of the new text, so a candidate can be met twice;
    // addSuspect() drops the repeat.
    QString text = m_shellTail;
    if (firstIsLine && !text.isEmpty())
        text += QLatin1Char('\n');
    text += plain;
    if (lastIsLine)
        text += QLatin1Char('\n');
    // Taken from the joined text, not from `plain` alone, so a flag spread over several short
    // scans keeps growing in the tail.
    m_shellTail = streamTail(text);
    return text;
}

void WorkspaceFlagScanner::schedule()
{
    // The running timer will reach the new text too, whether it is a throttled scan or the next
    // slice.
    if (m_timer)
        return;
    const qint64 since = m_timers.monotonicMs() - m_lastScanAtMs;
    // A scan 500 ms ago leaves a delay of 700; after 1200 ms or more the delay is 0.
    startTimer(since >= kThrottleMs ? 0 : int(kThrottleMs - since));
}

void WorkspaceFlagScanner::startTimer(int delay)
{
    // Moving the handle away leaves m_timer null during the tick, so scanSlice() can start the
    // next timer and schedule() does not take the fired one for a running one.
    m_timer = m_timers.start(delay, false, [this] {
        // A timer is not destroyed inside its own tick: the handle is kept
        // until the next one fires, which frees this one.
        m_firedTimer = std::move(m_timer);
        scanSlice();
    });
}

void WorkspaceFlagScanner::scanSlice()
{
    if (m_shellRest.isEmpty()) {
        // What has come since the last scan; the shell's stream of it is
        // scanned a slice per tick, so a MiB of output does not hold up the
        // thread it runs on.
        auto it = std::find_if(m_pending.begin(), m_pending.end(),
                               [](const auto &e) { return e.first == shellSource(); });
        if (it != m_pending.end() && it->second.size() > kScanSliceChars) {
            m_shellRest = it->second;
            m_shellRestFirstIsLine = m_shellFirstIsLine;
            m_shellRestLastIsLine = m_shellLastIsLine;
            // Saved before scanPending() runs, because that clears m_notify.
            m_shellRestNotify = m_notify;
            m_pending.erase(it);
            // The other sources are scanned now, as before.
            scanPending();
        }
    }
    if (!m_shellRest.isEmpty()) {
        scanShellRest(kScanSliceChars);
        if (!m_shellRest.isEmpty()) {
            // Slices follow each other without the throttle. Text that arrives in between stays in
            // m_pending, behind the rest of the stream.
            startTimer(0);
            return;
        }
        // New text waits for the throttle, counted from the last slice.
        if (!m_pending.isEmpty())
            schedule();
        return;
    }
    flush();
}

void WorkspaceFlagScanner::scanShellRest(qsizetype budget)
{
    qsizetype cut = std::min(budget, m_shellRest.size());
    // A cut inside a surrogate pair moves back by one: if unit 16383 is a high surrogate, the
    // slice takes 16383 units. A cut at 1 stays, as an empty slice would make no progress.
    if (cut < m_shellRest.size() && cut > 1 && m_shellRest.at(cut - 1).isHighSurrogate())
        --cut;
    const bool last = cut == m_shellRest.size();
    const QString piece = m_shellRest.left(cut);
    m_shellRest.remove(0, cut);
    // Only the first slice may begin as a line and only the last may end as one. Line feeds at the
    // cuts between would break a flag that lies across them.
    const bool first = std::exchange(m_shellRestFirstIsLine, false);
    m_lastScanAtMs = m_timers.monotonicMs();
    const qsizetype before = m_suspected.size();
    for (const QString &candidate : extractFlagCandidates(takeShellText(piece, first, last && m_shellRestLastIsLine)))
        addSuspect(candidate, shellSource());
    // Kept until the last slice, so each slice that adds a suspect can call m_refresh.
    const bool notify = last ? std::exchange(m_shellRestNotify, false) : m_shellRestNotify;
    if (m_suspected.size() > before && notify && m_refresh)
        m_refresh();
}

void WorkspaceFlagScanner::cancel()
{
    // Queued text stays in place, and flush() or a later schedule() can still scan it.
    m_timer.reset();
}

void WorkspaceFlagScanner::flush()
{
    // The stream scanned so far goes first.
    if (!m_shellRest.isEmpty())
        scanShellRest(m_shellRest.size());
    scanPending();
}

void WorkspaceFlagScanner::scanPending()
{
    if (m_pending.isEmpty()) {
        // The time of the last scan stays as it was, so an empty flush() does not hold back the
        // next text.
        m_notify = false;
        return;
    }
    // The list is emptied before the scan, and m_notify before the callback, so text queued by
    // m_refresh itself starts a new batch instead of changing the one being walked.
    const QList<std::pair<QString, QString>> entries = std::exchange(m_pending, {});
    m_lastScanAtMs = m_timers.monotonicMs();
    const qsizetype before = m_suspected.size();
    for (const auto &[source, pending] : entries) {
        const QString text =
            source == shellSource() ? takeShellText(pending, m_shellFirstIsLine, m_shellLastIsLine) : pending;
        for (const QString &candidate : extractFlagCandidates(text))
            addSuspect(candidate, source);
    }
    const bool notify = std::exchange(m_notify, false);
    if (m_suspected.size() > before && notify && m_refresh)
        m_refresh();
}

void WorkspaceFlagScanner::addSuspect(const QString &candidate, const QString &source)
{
    if (m_ignored.contains(candidate) || m_confirmed.contains(candidate) || m_suspectedIndex.contains(candidate))
        return;
    const FlagCompareResult r = compareFlag(candidate, m_flagFormat);
    m_suspected.push_back({candidate, source, r.matched, r.note});
    m_suspectedIndex.insert(candidate);
    // The first source stays on record. confirm() and ignore() leave this entry alone, so it
    // outlives the suspect.
    if (!m_sources.contains(candidate))
        m_sources.insert(candidate, source);
}

void WorkspaceFlagScanner::confirm(const QString &flag)
{
    // The list and m_suspectedIndex must change together, as addSuspect() asks only the index. A
    // flag that was never suspected can be confirmed too.
    m_suspected.removeIf([&](const FlagSuspect &s) { return s.flag == flag; });
    m_suspectedIndex.remove(flag);
    if (!m_confirmed.contains(flag))
        m_confirmed.push_back(flag);
}

void WorkspaceFlagScanner::ignore(const QString &flag)
{
    // Entered even when the flag is not listed, which keeps it from being listed later.
    m_ignored.insert(flag);
    m_suspected.removeIf([&](const FlagSuspect &s) { return s.flag == flag; });
    m_suspectedIndex.remove(flag);
}

QList<FlagSuspect> WorkspaceFlagScanner::rankedSuspects(qsizetype limit) const
{
    QList<FlagSuspect> out;
    out.reserve(qMin(limit, m_suspected.size()));
    // One pass per rank, each from the back. With A and C unmatched, B and D matched, added in the
    // order A, B, C, D, a limit of 3 gives D, B, C.
    for (const bool matched : {true, false}) {
        for (qsizetype i = m_suspected.size() - 1; i >= 0 && out.size() < limit; --i) {
            if (m_suspected.at(i).matched == matched)
                out.push_back(m_suspected.at(i));
        }
    }
    return out;
}

QString WorkspaceFlagScanner::stripEscapes(const QString &text, qsizetype *unfinishedAt)
{
    if (unfinishedAt)
        *unfinishedAt = -1;
    const qsizetype esc = text.indexOf(QChar(0x1b));
    if (esc < 0)
        return text;
    QString out;
    out.reserve(text.size());
    out.append(QStringView(text).left(esc));
    const qsizetype n = text.size();
    qsizetype i = esc;
    while (i < n) {
        const char16_t c = text.at(i).unicode();
        if (c != 0x1b) {
            out.append(text.at(i++));
            continue;
        }
        const qsizetype start = i;
        const auto unfinished = [&] {
            if (unfinishedAt)
                *unfinishedAt = start;
        };
        if (i + 1 >= n) {
            unfinished();
            break;
        }
        const char16_t kind = text.at(i + 1).unicode();
        i += 2;
        // In ESC "[31m" the digits lie below 0x40 and are skipped; "m" (0x6d) is the final byte,
        // dropped by the last ++i.
        if (kind == u'[') {
            // Parameters and intermediates up to the final byte.
            while (i < n && !(text.at(i).unicode() >= 0x40 && text.at(i).unicode() <= 0x7e))
                ++i;
            if (i >= n)
                unfinished();
            ++i;
        } else if (kind == u']' || kind == u'P' || kind == u'X' || kind == u'^' || kind == u'_') {
            // A string up to BEL (OSC) or the string terminator ESC \.
            bool ended = false;
            while (i < n) {
                const char16_t s = text.at(i).unicode();
                if (s == 0x07 && kind == u']') {
                    ++i;
                    ended = true;
                    break;
                }
                // An ESC at the very end may be half of the terminator. It leaves the sequence
                // unfinished from its start, so a caller that holds it back sees both halves
                // together next time.
                if (s == 0x1b && i + 1 < n && text.at(i + 1) == u'\\') {
                    i += 2;
                    ended = true;
                    break;
                }
                ++i;
            }
            if (!ended)
                unfinished();
        } else {
            // ESC, intermediates (such as "(" of a charset choice), one final.
            --i;
            // `i` is back on the byte after ESC. In ESC "(B" the loop skips "(" and "B" is the
            // final byte; in a two-byte escape it does not move.
            while (i < n && text.at(i).unicode() >= 0x20 && text.at(i).unicode() <= 0x2f)
                ++i;
            if (i >= n)
                unfinished();
            ++i;
        }
    }
    return out;
}

QStringList WorkspaceFlagScanner::extractFlagCandidates(const QString &text)
{
    if (isBlank(text))
        return {};
    // Text from takeShellText() is plain already and comes back unchanged; other sources are
    // stripped here.
    const QString plain = stripEscapes(text);
    QStringList out;
    QSet<QString> seen;
    // Braced matches come before dashed ones wherever they stand: "flag-abcdef CTF{x}" gives
    // "CTF{x}" first.
    for (const QRegularExpression *re : {&bracedPattern(), &dashedPattern()}) {
        QRegularExpressionMatchIterator it = re->globalMatch(plain);
        while (it.hasNext()) {
            const QString flag = normalizeFlag(it.next().captured(0));
            if (!flag.isEmpty() && !seen.contains(flag)) {
                seen.insert(flag);
                out.push_back(flag);
            }
        }
    }
    return out;
}

QString WorkspaceFlagScanner::normalizeFlag(const QString &text)
{
    // Closing marks go first, then opening ones: "(`flag{a}`)." loses ".", ")" and "`" at the end,
    // then "(" and "`" in front. The length limit applies to what is left.
    QString s = trimText(text);
    static const QString tail = QStringLiteral("`\"'.;,)");
    static const QString head = QStringLiteral("(`\"'");
    while (!s.isEmpty() && tail.contains(s.back()))
        s.chop(1);
    qsizetype start = 0;
    while (start < s.size() && head.contains(s.at(start)))
        ++start;
    s.remove(0, start);
    if (s.size() > kMaxFlagLength)
        s.truncate(kMaxFlagLength);
    return s;
}

FlagCompareResult WorkspaceFlagScanner::compareFlag(const QString &flag, const QString &flagFormat)
{
    const QString format = trimText(flagFormat);
    if (format.isEmpty())
        return {false, QStringLiteral("未配置题目 flag 格式，已加入疑似队列")};
    const QString f = flag.toLower();
    const QString fmt = format.toLower();
    const bool bracedFormat = fmt.contains(u'{') && fmt.contains(u'}');
    const bool bracedFlag = f.contains(u'{') && f.endsWith(u'}');
    if (bracedFormat) {
        // Format "CTF{...}" gives the prefix "ctf", so "ctf{abc}" matches whatever its case. A
        // format with nothing before its brace has no prefix to compare and matches nothing here.
        const QString prefix = trimText(QStringView(fmt).left(fmt.indexOf(u'{')));
        if (!prefix.isEmpty() && bracedFlag && f.startsWith(prefix + u'{'))
            return {true, QStringLiteral("与题目格式匹配（") + format + QStringLiteral("）")};
        // Reached when the format's own prefix is longer, as in "my-flag{...}": a plain
        // "flag{abc}" still counts as close.
        if (fmt.contains(QStringLiteral("flag{")) && bracedFlag && f.startsWith(QStringLiteral("flag{")))
            return {true, QStringLiteral("与题目格式接近（") + format + QStringLiteral("）")};
    } else if (f.contains(fmt)) {
        return {true, QStringLiteral("与题目格式接近（") + format + QStringLiteral("）")};
    }
    return {false, QStringLiteral("疑似命中，格式待比对（期望：") + format + QStringLiteral("）")};
}

QString WorkspaceFlagScanner::flagSourceLabel(const QString &source)
{
    const QString s = source.toLower();
    if (s == u"ai")
        return QStringLiteral("AI");
    if (s == u"shell")
        return QStringLiteral("SHELL");
    if (s == u"wp")
        return QStringLiteral("WP");
    // A source without a label of its own is shown in capitals.
    return source.toUpper();
}

} // namespace zl
