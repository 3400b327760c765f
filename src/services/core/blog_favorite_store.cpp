/*
 * Keeps the favorites as a JSON array and treats each change as a full read, an edit in memory and
 * a full write. Ids are trimmed both when loaded and when looked up, so that the exact comparison
 * in indexOf is enough. toggle turns an article into an entry and leaves the decision to
 * toggleEntry, while the queries work on a fresh loadMap result.
 */
#include "services/core/blog_favorite_store.h"

#include "platform/json_file.h"
#include "platform/text.h"
#include "platform/user_paths.h"

#include <algorithm>

namespace zl {

QString BlogFavoriteStore::file()
{
    return paths::userFile(QStringLiteral("blog_favorites.json"));
}

// Linear search by exact id; -1 means not found, which callers test before using the index.
qsizetype BlogFavoriteStore::indexOf(const EntryMap &map, const QString &id)
{
    for (qsizetype i = 0; i < map.size(); ++i) {
        if (map[i].id == id)
            return i;
    }
    return -1;
}

BlogFavoriteStore::EntryMap BlogFavoriteStore::loadMap()
{
    try {
        const auto value = files::readJsonStrict(file());
        if (!value || !value->is_array())
            return {};
        EntryMap map;
        for (const Json &element : *value) {
            // An element that is not an object is passed over, but a field of the wrong type
            // throws out of fromJson and the whole list then reads as empty.
            if (!element.is_object())
                continue;
            BlogFavoriteEntry entry = BlogFavoriteEntry::fromJson(element);
            // Kept under the trimmed id, which every lookup uses: an id stored
            // with blanks could otherwise never be found or removed.
            entry.id = trimText(entry.id);
            if (entry.id.isEmpty())
                continue;
            // Ids "a", "b", " a " load as two entries: the third replaces the first in place,
            // giving the later "a" and then "b".
            const qsizetype at = indexOf(map, entry.id);
            if (at >= 0)
                map[at] = std::move(entry);
            else
                map.push_back(std::move(entry));
        }
        return map;
    } catch (...) {
        return {};
    }
}

void BlogFavoriteStore::saveMap(const EntryMap &map)
{
    Json list = Json::array();
    for (const BlogFavoriteEntry &e : map)
        list.push_back(e.toJson());
    files::writeJson(file(), list);
}

QCoro::Task<QStringList> BlogFavoriteStore::loadIds() const
{
    QStringList ids;
    for (const BlogFavoriteEntry &e : loadMap())
        ids.push_back(e.id);
    co_return ids;
}

QCoro::Task<bool> BlogFavoriteStore::isFavorite(QString id) const
{
    const QString key = trimText(id);
    if (key.isEmpty())
        co_return false;
    co_return indexOf(loadMap(), key) >= 0;
}

QCoro::Task<bool> BlogFavoriteStore::toggle(ZeltoArticle article) const
{
    // The time is stamped before it is known whether the article gets added; on a removal the
    // candidate and its stamp are dropped.
    co_return co_await toggleEntry(BlogFavoriteEntry::fromArticle(article, *m_clock));
}

QCoro::Task<bool> BlogFavoriteStore::toggleEntry(BlogFavoriteEntry candidate) const
{
    const QString key = trimText(candidate.id);
    if (key.isEmpty())
        co_return false;
    EntryMap map = loadMap();
    const qsizetype at = indexOf(map, key);
    if (at < 0) {
        // The entry keeps the trimmed id: a stored id with blanks could never
        // be found or removed again by the trimmed lookups.
        candidate.id = key;
        // Appending keeps the file in the order of saving, which loadIds returns unchanged.
        map.push_back(std::move(candidate));
        saveMap(map);
        co_return true;
    }
    map.removeAt(at);
    saveMap(map);
    co_return false;
}

QCoro::Task<QList<BlogFavoriteEntry>> BlogFavoriteStore::loadEntries() const
{
    EntryMap entries = loadMap();
    // Compares the saved_at texts, not parsed times; entries with equal texts stay in file order
    // because the sort is stable.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BlogFavoriteEntry &a, const BlogFavoriteEntry &b) { return a.savedAt > b.savedAt; });
    co_return entries;
}

QCoro::Task<> BlogFavoriteStore::removeById(QString id) const
{
    const QString key = trimText(id);
    if (key.isEmpty())
        co_return;
    EntryMap map = loadMap();
    const qsizetype at = indexOf(map, key);
    // An unknown id returns before saveMap, so the file is not rewritten for nothing.
    if (at < 0)
        co_return;
    map.removeAt(at);
    saveMap(map);
}

} // namespace zl
