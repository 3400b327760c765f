#pragma once

#include <QString>

#include <optional>

namespace zl {

// The kind of a search hit, in the order the kinds are listed.
enum class SearchKind { page, question, article, project, topic, profile };

// "page", "question", ... for logs and tests.
QString searchKindName(SearchKind kind);

// One result of the global search: what the field and the right panel show
// and what the shell needs to open the item.
struct SearchHit {
    QString id;
    SearchKind kind = SearchKind::page;
    QString title;
    QString subtitle;
    int tab = 0;                            // 0 home, 1 question bank, 2 chat, 3 profile
    std::optional<QString> questionId{};    // set for question hits only

    bool operator==(const SearchHit &) const = default;
};

} // namespace zl
