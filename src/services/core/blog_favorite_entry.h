#pragma once

#include "api/pub/content/zelto_article.h"
#include "platform/clock.h"
#include "platform/json.h"

#include <QString>

namespace zl {

// One saved blog article in "blog_favorites.json".
struct BlogFavoriteEntry {
    QString id{};
    QString title{};
    QString excerpt{};
    QString author{};
    QString topicId{};
    qint64 readTimeMin = 0;
    QString link{};
    QString coverImage{};
    QString savedAt{};   // UTC ISO-8601

    // Texts must be JSON strings or null, "read_time_min" an integer or null;
    // throws JsonTypeError otherwise.
    static BlogFavoriteEntry fromJson(const Json &json);
    Json toJson() const;

    // Copies the article's fields (id as given) and stamps savedAt with now.
    static BlogFavoriteEntry fromArticle(const ZeltoArticle &article, const Clock &clock = Clock::system());

    bool operator==(const BlogFavoriteEntry &) const = default;
};

} // namespace zl
