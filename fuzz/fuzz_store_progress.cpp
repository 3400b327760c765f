// "question_progress.json" as the input, read by QuestionProgressService
// (with a packed-data client, so no request leaves the process). The first
// byte picks the per-user folder or the older location. Initialising never
// fails; the set holds no id twice; a mark set on top survives a new read.

#include "fuzz_support.h"
#include "services/question_bank/question_progress_service.h"

#include <QSet>

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const auto &dir = fuzz::FuzzDataDir::instance();
    dir.reset();
    fuzz::InputReader in(data, size);
    const bool legacy = in.byte() & 1;
    const QString name = QStringLiteral("question_progress.json");
    fuzz::FuzzDataDir::write(legacy ? dir.legacyFile(name) : dir.dataFile(name), in.rest());

    QStringList ids;
    {
        QuestionProgressService service(ZeltoPubApi::staticAssets());
        fuzz::settle(service.initialize());
        ZLDK_FUZZ_CHECK(service.isInitialized(), QByteArray());
        ids = service.doneIds();
        const QSet<QString> unique(ids.cbegin(), ids.cend());
        ZLDK_FUZZ_CHECK(unique.size() == ids.size(), ids.join(u',').toUtf8());
        for (const QString &id : ids)
            ZLDK_FUZZ_CHECK(service.isDone(id), id.toUtf8());
        fuzz::settle(service.setDone(QStringLiteral("q-fuzz"), true));
    }
    QuestionProgressService reread(ZeltoPubApi::staticAssets());
    fuzz::settle(reread.initialize());
    ZLDK_FUZZ_CHECK(reread.isDone(QStringLiteral("q-fuzz")), reread.doneIds().join(u',').toUtf8());
    for (const QString &id : ids)
        ZLDK_FUZZ_CHECK(reread.isDone(id), id.toUtf8());
    return 0;
}
