// "blog_favorites.json" as the input, read by BlogFavoriteStore. Reads never
// fail and agree with each other; toggling an article on and off again
// leaves the saved ids as they were.

#include "fuzz_support.h"
#include "services/core/blog_favorite_store.h"

#include <QSet>

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const auto &dir = fuzz::FuzzDataDir::instance();
    dir.reset();
    fuzz::FuzzDataDir::write(dir.dataFile(QStringLiteral("blog_favorites.json")), fuzz::bytesOf(data, size));

    const BlogFavoriteStore store;
    const QStringList ids = fuzz::settle(store.loadIds());
    const QList<BlogFavoriteEntry> entries = fuzz::settle(store.loadEntries());
    ZLDK_FUZZ_CHECK(entries.size() == ids.size(), QByteArray::number(entries.size()) + " vs " +
                                                      QByteArray::number(ids.size()));
    const QSet<QString> unique(ids.cbegin(), ids.cend());
    ZLDK_FUZZ_CHECK(unique.size() == ids.size(), ids.join(u',').toUtf8());
    for (const BlogFavoriteEntry &e : entries)
        ZLDK_FUZZ_CHECK(unique.contains(e.id), e.id.toUtf8());
    if (!ids.isEmpty())
        ZLDK_FUZZ_CHECK(fuzz::settle(store.isFavorite(ids.first())), ids.first().toUtf8());

    ZeltoArticle article;
    article.id = QStringLiteral("a-fuzz");
    article.title = QStringLiteral("文章");
    const bool wasSaved = unique.contains(article.id);
    ZLDK_FUZZ_CHECK(fuzz::settle(store.toggle(article)) == !wasSaved, QByteArray());
    ZLDK_FUZZ_CHECK(fuzz::settle(store.isFavorite(article.id)) == !wasSaved, QByteArray());
    fuzz::settle(store.toggle(article));
    QStringList after = fuzz::settle(store.loadIds());
    QStringList before = ids;
    // Taking it out and putting it back may move it; the set stays.
    before.sort();
    after.sort();
    ZLDK_FUZZ_CHECK(after == before, before.join(u',').toUtf8() + "\n" + after.join(u',').toUtf8());
    return 0;
}
