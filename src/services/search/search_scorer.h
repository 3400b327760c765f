#pragma once

#include "services/search/search_index_entry.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace zl {

// The pure rules of the global search: normalising, tokens and the score of
// one index entry against a query. Lengths and comparisons are in UTF-16
// code units and exact. Stateless; no instances.
class SearchScorer {
public:
    SearchScorer() = delete;

    // Trimmed, then lower-cased (Unicode case mapping, never the locale's).
    static QString _normalize(QStringView text);
    // Pieces between runs of separators (white space and - _ . / | , ; : ( ) { } [ ] < >),
    // empty pieces dropped.
    static QStringList _tokens(QStringView text);
    static bool isTokenSeparator(char16_t c);

    // `query` is normalised and `queryTokens` are its tokens. Scoring
    // allocates only the two rows of the edit distance, and those only for
    // long tokens: the search runs at every keystroke over every entry.
    static int _scoreEntry(const SearchIndexEntry &entry, QStringView query, const QStringList &queryTokens);

    // Edit distance bounded at 3: gives up (answering 3) when the lengths
    // differ by more than 2 or a whole row exceeds 2.
    static int _levenshtein(QStringView a, QStringView b);
    // True when the characters of `needle` occur in `haystack` in order.
    static bool _isSubsequence(QStringView needle, QStringView haystack);

    // The score weights.
    static constexpr int wholeTextEqual = 10000;
    static constexpr int textStartsWith = 2500;
    static constexpr int textContains = 1800;
    static constexpr int textSubsequence = 1100;
    static constexpr int tokenEqual = 3500;
    static constexpr int tokenStartsWith = 1500;
    static constexpr int tokenContains = 900;
    static constexpr int tokenSubsequence = 700;
    static constexpr int tokenNear = 500;
    static constexpr int queryTokenPrefix = 300;
    static constexpr int queryTokenNear = 120;
};

} // namespace zl
