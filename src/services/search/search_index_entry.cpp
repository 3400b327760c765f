/*
 * Builds an index entry from a hit and its raw search text.
 */
#include "services/search/search_index_entry.h"

#include "services/search/search_scorer.h"

namespace zl {

SearchIndexEntry SearchIndexEntry::make(SearchHit hit, const QString &searchText)
{
    SearchIndexEntry entry;
    entry.hit = std::move(hit);
    entry.text = SearchScorer::_normalize(searchText);
    // Cut from the normalised text, as ranking does with the query, so both sides' tokens compare
    // alike.
    entry.tokens = SearchScorer::_tokens(entry.text);
    return entry;
}

} // namespace zl
