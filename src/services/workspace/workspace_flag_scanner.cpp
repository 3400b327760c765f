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
    static const QRegularExpression re(QStringLiteral("\\b[a-z0-9_]{2,24}\\{[^" ZLDK_SPACE_CLASS "{}]{1,160}\\}"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &dashedPattern()
{
    static const QRegularExpression re(QStringLiteral("\\bflag[-_][a-z0-9_-]{6,160}\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

#undef ZLDK_SPACE_CLASS

bool joinsPending(const QString &source)
{
    return source != u"wp";
}

} // namespace

WorkspaceFlagScanner::WorkspaceFlagScanner(WorkspaceTimers &timers, QString flagFormat,
                                           std::function<void()> refresh)
    : m_timers(timers), m_flagFormat(std::move(flagFormat)), m_refresh(std::move(refresh))
{
}

WorkspaceFlagScanner::~WorkspaceFlagScanner() = default;

void WorkspaceFlagScanner::ingest(const QString &text, const QString &source, bool notify)
{
    if (isBlank(text))
        return;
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

void WorkspaceFlagScanner::schedule()
{
    if (m_timer)
        return;
    const qint64 since = m_timers.clock().nowMs() - m_lastScanAtMs;
    const int delay = since >= kThrottleMs ? 0 : int(kThrottleMs - since);
    m_timer = m_timers.start(delay, false, [this] {
        // A timer is not destroyed inside its own tick: the handle is kept
        // until the next one fires, which frees this one.
        m_firedTimer = std::move(m_timer);
        flush();
    });
}

void WorkspaceFlagScanner::cancel()
{
    m_timer.reset();
}

void WorkspaceFlagScanner::flush()
{
    if (m_pending.isEmpty()) {
        m_notify = false;
        return;
    }
    const QList<std::pair<QString, QString>> entries = std::exchange(m_pending, {});
    m_lastScanAtMs = m_timers.clock().nowMs();
    const qsizetype before = m_suspected.size();
    for (const auto &[source, text] : entries) {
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
    if (!m_sources.contains(candidate))
        m_sources.insert(candidate, source);
}

void WorkspaceFlagScanner::confirm(const QString &flag)
{
    m_suspected.removeIf([&](const FlagSuspect &s) { return s.flag == flag; });
    m_suspectedIndex.remove(flag);
    if (!m_confirmed.contains(flag))
        m_confirmed.push_back(flag);
}

void WorkspaceFlagScanner::ignore(const QString &flag)
{
    m_ignored.insert(flag);
    m_suspected.removeIf([&](const FlagSuspect &s) { return s.flag == flag; });
    m_suspectedIndex.remove(flag);
}

QString WorkspaceFlagScanner::stripEscapes(const QString &text)
{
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
        if (i + 1 >= n)
            break;
        const char16_t kind = text.at(i + 1).unicode();
        i += 2;
        if (kind == u'[') {
            // Parameters and intermediates up to the final byte.
            while (i < n && !(text.at(i).unicode() >= 0x40 && text.at(i).unicode() <= 0x7e))
                ++i;
            ++i;
        } else if (kind == u']' || kind == u'P' || kind == u'X' || kind == u'^' || kind == u'_') {
            // A string up to BEL (OSC) or the string terminator ESC \.
            while (i < n) {
                const char16_t s = text.at(i).unicode();
                if (s == 0x07 && kind == u']') {
                    ++i;
                    break;
                }
                if (s == 0x1b && i + 1 < n && text.at(i + 1) == u'\\') {
                    i += 2;
                    break;
                }
                ++i;
            }
        } else {
            // ESC, intermediates (such as "(" of a charset choice), one final.
            --i;
            while (i < n && text.at(i).unicode() >= 0x20 && text.at(i).unicode() <= 0x2f)
                ++i;
            ++i;
        }
    }
    return out;
}

QStringList WorkspaceFlagScanner::extractFlagCandidates(const QString &text)
{
    if (isBlank(text))
        return {};
    const QString plain = stripEscapes(text);
    QStringList out;
    QSet<QString> seen;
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
        const QString prefix = trimText(QStringView(fmt).left(fmt.indexOf(u'{')));
        if (!prefix.isEmpty() && bracedFlag && f.startsWith(prefix + u'{'))
            return {true, QStringLiteral("与题目格式匹配（") + format + QStringLiteral("）")};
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
    return source.toUpper();
}

} // namespace zl
