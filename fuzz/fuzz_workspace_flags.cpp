// The flag extractor on arbitrary text: the first byte picks how the rest
// becomes text (UTF-8, or raw UTF-16 with lone surrogates) and how much of it
// is the flag format the candidates are compared with. The text is also fed
// to a scanner as the shell's output in two frames, cut where the second
// byte says, with a scan after each: every candidate of the whole text is
// found.

#include "fuzz_support.h"
#include "platform/text.h"
#include "services/core/manual_time_source.h"
#include "services/workspace/workspace_flag_scanner.h"

#include <QSet>
#include <QString>


using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::InputReader in(data, size);
    const uint8_t mode = in.byte();
    const uint8_t formatByte = in.byte();
    const uint8_t formatLength = formatByte & 0x1f;
    const QByteArray payload = in.rest();
    const QString text = fuzz::textOf(mode, payload);
    const QString format = text.left(formatLength);

    const QStringList candidates = WorkspaceFlagScanner::extractFlagCandidates(text);
    QSet<QString> seen;
    for (const QString &flag : candidates) {
        const QByteArray detail = flag.toUtf8();
        ZLDK_FUZZ_CHECK(!flag.isEmpty() && flag.size() <= WorkspaceFlagScanner::kMaxFlagLength, detail);
        ZLDK_FUZZ_CHECK(!seen.contains(flag), detail);
        seen.insert(flag);
        // Escape sequences never glue to a flag.
        ZLDK_FUZZ_CHECK(!flag.contains(QChar(0x1b)), detail);
        // A candidate is already in its normal form.
        ZLDK_FUZZ_CHECK(WorkspaceFlagScanner::normalizeFlag(flag) == flag, detail);
        const FlagCompareResult r = WorkspaceFlagScanner::compareFlag(flag, format);
        ZLDK_FUZZ_CHECK(!r.note.isEmpty(), detail);
        ZLDK_FUZZ_CHECK(!isBlank(format) || !r.matched, detail);
    }
    const QString plain = WorkspaceFlagScanner::stripEscapes(text);
    ZLDK_FUZZ_CHECK(!plain.contains(QChar(0x1b)) && plain.size() <= text.size(), payload);

    ManualTimeSource timers;
    WorkspaceFlagScanner scanner(timers, format, {});
    const qsizetype cut = qsizetype(formatByte) * 131 % (text.size() + 1);
    scanner.ingestShellOutput(text.left(cut), true);
    timers.advanceMs(WorkspaceFlagScanner::kThrottleMs);
    scanner.ingestShellOutput(text.mid(cut), true);
    timers.advanceMs(WorkspaceFlagScanner::kThrottleMs);
    QSet<QString> found;
    for (const FlagSuspect &s : scanner.suspected())
        found.insert(s.flag);
    for (const QString &flag : candidates)
        ZLDK_FUZZ_CHECK(found.contains(flag), flag.toUtf8() + " cut at " + QByteArray::number(cut));
    return 0;
}
