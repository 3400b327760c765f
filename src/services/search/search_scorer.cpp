/*
 * Scores one index entry against a query by adding points for each way the two match. Normalising
 * and splitting prepare the texts; scoring then compares the whole text with the query, each entry
 * token with the whole query, and finally the query's tokens with the entry's. The subsequence and
 * edit-distance helpers supply the weaker matches. No state is kept between calls.
 */
#include "services/search/search_scorer.h"

#include "platform/text.h"

#include <QVarLengthArray>

#include <algorithm>

namespace zl {

namespace {

// Edit-distance points need at least this many code units on both sides:
// two-letter words are too short for a typo to be told from another word.
constexpr qsizetype nearMinLength = 3;
// Must stay below giveUp in _levenshtein, or a distance that was given up would count as near.
constexpr int nearMaxDistance = 2;

bool near(QStringView a, QStringView b)
{
    return a.size() >= nearMinLength && b.size() >= nearMinLength
            && SearchScorer::_levenshtein(a, b) <= nearMaxDistance;
}

} // namespace

QString SearchScorer::_normalize(QStringView text)
{
    return trimText(text).toLower();
}

bool SearchScorer::isTokenSeparator(char16_t c)
{
    switch (c) {
    case u'-': case u'_': case u'.': case u'/': case u'|': case u',': case u';': case u':':
    case u'(': case u')': case u'{': case u'}': case u'[': case u']': case u'<': case u'>':
        return true;
    default:
        return isTrimSpace(c);
    }
}

// `start` is where the current piece began, or -1 between pieces, so "a--b" gives only "a" and
// "b".
QStringList SearchScorer::_tokens(QStringView text)
{
    QStringList out;
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isTokenSeparator(text[i].unicode())) {
            if (start >= 0)
                out.push_back(text.mid(start, i - start).toString());
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    if (start >= 0)
        out.push_back(text.mid(start).toString());
    return out;
}

// Greedy scan: each match moves on to the next needle character. An empty needle matches at once.
bool SearchScorer::_isSubsequence(QStringView needle, QStringView haystack)
{
    qsizetype at = 0;
    for (qsizetype i = 0; i < haystack.size() && at < needle.size(); ++i) {
        if (haystack[i] == needle[at])
            ++at;
    }
    return at == needle.size();
}

int SearchScorer::_levenshtein(QStringView a, QStringView b)
{
    constexpr int giveUp = 3;
    if (std::abs(a.size() - b.size()) > nearMaxDistance)
        return giveUp;
    if (a.isEmpty())
        return int(b.size());
    if (b.isEmpty())
        return int(a.size());

    const qsizetype width = b.size() + 1;
    QVarLengthArray<int, 64> rowA(width);
    QVarLengthArray<int, 64> rowB(width);
    // The rows trade places by pointer: swapping the arrays copies them.
    int *previous = rowA.data();
    int *current = rowB.data();
    for (qsizetype j = 0; j < width; ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        int rowMin = current[0];
        for (qsizetype j = 1; j < width; ++j) {
            const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
            rowMin = std::min(rowMin, current[j]);
        }
        // The smallest value of a row never falls in later rows, so the final distance would be
        // above the limit too.
        if (rowMin > nearMaxDistance)
            return giveUp;
        std::swap(previous, current);
    }
    // After the swap `previous` is the last finished row; its last cell can still exceed 3 and is
    // capped.
    return std::min(previous[width - 1], giveUp);
}

// Example: text "binary tree", query "tree": contains 1800, subsequence 1100, equal token 3500 and
// query-token prefix 300 make 6700.
int SearchScorer::_scoreEntry(const SearchIndexEntry &entry, QStringView query, const QStringList &queryTokens)
{
    const QStringView text(entry.text);
    if (text == query)
        return wholeTextEqual;

    int score = 0;
    if (text.startsWith(query))
        score += textStartsWith;
    if (text.contains(query))
        score += textContains;
    if (_isSubsequence(query, text))
        score += textSubsequence;

    for (const QString &token : entry.tokens) {
        const QStringView t(token);
        if (t == query) {
            score += tokenEqual;
            // An equal token earns its 3500 alone. The checks below add up: a prefix match also
            // earns the contains and subsequence points, 1500 + 900 + 700.
            continue;
        }
        if (t.startsWith(query))
            score += tokenStartsWith;
        if (t.contains(query))
            score += tokenContains;
        if (_isSubsequence(query, t))
            score += tokenSubsequence;
        if (near(query, t))
            score += tokenNear;
    }

    // Each query token scores at most once, through the first entry token that matches either way.
    for (const QString &queryToken : queryTokens) {
        const QStringView u(queryToken);
        for (const QString &token : entry.tokens) {
            const QStringView t(token);
            if (t.startsWith(u)) {
                score += queryTokenPrefix;
                break;
            }
            if (near(u, t)) {
                score += queryTokenNear;
                break;
            }
        }
    }
    return score;
}

} // namespace zl
