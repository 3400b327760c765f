#pragma once

#include "services/search/search_hit.h"

#include <QString>
#include <QStringList>

namespace zl {

// One entry of the global search index: the hit it answers, its normalised
// search text and the tokens of that text, both computed once at build time
// so that a search allocates nothing per entry.
struct SearchIndexEntry {
    SearchHit hit;
    QString text;
    QStringList tokens;

    // The entry of a hit whose raw search text is `searchText`.
    static SearchIndexEntry make(SearchHit hit, const QString &searchText);
};

} // namespace zl
