// "history.json" as the input, read by HistoryStore. Reads never fail and keep
// only entries with an id; a visit recorded on top leaves a file that reads
// back with the new entry first and at most 200 entries.

#include "fuzz_support.h"
#include "platform/text.h"
#include "services/core/history_store.h"

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const auto &dir = fuzz::FuzzDataDir::instance();
    dir.reset();
    fuzz::FuzzDataDir::write(dir.dataFile(QStringLiteral("history.json")), fuzz::bytesOf(data, size));

    const HistoryStore store;
    const QList<HistoryEntry> entries = fuzz::settle(store.load());
    for (const HistoryEntry &e : entries)
        ZLDK_FUZZ_CHECK(!isBlank(e.id), e.id.toUtf8());

    fuzz::settle(store.record(HistoryKind::question, QStringLiteral("题目"), QString(), QStringLiteral("q-fuzz")));
    const QList<HistoryEntry> after = fuzz::settle(store.load());
    ZLDK_FUZZ_CHECK(!after.isEmpty() && after.size() <= HistoryStore::kMaxEntries,
                    QByteArray::number(after.size()));
    ZLDK_FUZZ_CHECK(after.first().targetId == u"q-fuzz" && after.first().kind == HistoryKind::question,
                    after.first().targetId.toUtf8());
    for (qsizetype i = 1; i < after.size(); ++i)
        ZLDK_FUZZ_CHECK(!(after[i].kind == HistoryKind::question && after[i].targetId == u"q-fuzz"),
                        QByteArray("the recorded target is kept twice"));
    return 0;
}
