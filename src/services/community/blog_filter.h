#pragma once

#include "platform/text.h"

#include <QString>

namespace zl {

// The page, topic and search text of a blog list, with the rules both the
// home section and the full list follow. Each setter says whether the list
// must load again.
struct BlogFilter {
    int page = 1;
    QString topicId;   // "" = all
    QString query;     // trimmed, "" = none

    // A new text, trimmed, starts again at page 1.
    bool setQuery(const QString &text)
    {
        const QString trimmed = trimText(text);
        if (trimmed == query)
            return false;
        query = trimmed;
        page = 1;
        return true;
    }
    // Another topic starts again at page 1.
    bool setTopicId(const QString &id)
    {
        if (id == topicId)
            return false;
        topicId = id;
        page = 1;
        return true;
    }
    // Only a page above 0 that differs from the current one.
    bool setPage(int value)
    {
        if (value <= 0 || value == page)
            return false;
        page = value;
        return true;
    }
};

} // namespace zl
