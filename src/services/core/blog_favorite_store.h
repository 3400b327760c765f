#pragma once

#include "platform/clock.h"
#include "services/core/blog_favorite_entry.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

namespace zl {

// The saved blog articles in "blog_favorites.json", oldest first on disk.
// Stateless: every call reads the file again; reads never fail.
class BlogFavoriteStore {
public:
    explicit BlogFavoriteStore(const Clock &clock = Clock::system()) : m_clock(&clock) {}

    // The saved ids, in file order.
    QCoro::Task<QStringList> loadIds() const;
    QCoro::Task<bool> isFavorite(QString id) const;

    // Saves the article when it is not saved yet (true), removes it otherwise
    // (false); a blank id gives false and changes nothing. Throws PlainError
    // when the file cannot be written.
    QCoro::Task<bool> toggle(ZeltoArticle article) const;

    // Newest saved first.
    QCoro::Task<QList<BlogFavoriteEntry>> loadEntries() const;
    QCoro::Task<> removeById(QString id) const;

private:
    // Insertion-ordered by id; a repeated id keeps the first place and the last value.
    using EntryMap = QList<BlogFavoriteEntry>;

    static QString file();
    static EntryMap loadMap();
    static void saveMap(const EntryMap &map);
    QCoro::Task<bool> toggleEntry(BlogFavoriteEntry candidate) const;
    static qsizetype indexOf(const EntryMap &map, const QString &id);

    const Clock *m_clock;
};

} // namespace zl
