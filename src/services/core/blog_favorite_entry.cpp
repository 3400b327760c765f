/*
 * Carries a saved article between the blog article it is made from, the entry in memory and the
 * JSON object on disk. fromJson and toJson share the same nine keys, so a key renamed in only one
 * of them would no longer carry its value through a save and a reload.
 */
#include "services/core/blog_favorite_entry.h"

#include "platform/timestamps.h"

namespace zl {

BlogFavoriteEntry BlogFavoriteEntry::fromJson(const Json &o)
{
    BlogFavoriteEntry e;
    e.id = json::string(o, "id");
    e.title = json::string(o, "title");
    e.excerpt = json::string(o, "excerpt");
    e.author = json::string(o, "author");
    e.topicId = json::string(o, "topic_id");
    e.readTimeMin = json::integer(o, "read_time_min");
    e.link = json::string(o, "link");
    e.coverImage = json::string(o, "cover_image");
    e.savedAt = json::string(o, "saved_at");
    return e;
}

BlogFavoriteEntry BlogFavoriteEntry::fromArticle(const ZeltoArticle &article, const Clock &clock)
{
    BlogFavoriteEntry e;
    e.id = article.id;
    e.title = article.title;
    e.excerpt = article.excerpt;
    e.author = article.author;
    e.topicId = article.topicId;
    e.readTimeMin = article.readTimeMin;
    e.link = article.link;
    e.coverImage = article.coverImage;
    // BlogFavoriteStore::loadEntries sorts by comparing these texts, so the newest-first order
    // relies on every entry having the same UTC format.
    e.savedAt = timestamps::utcIso(timestamps::nowMicros(clock));
    return e;
}

Json BlogFavoriteEntry::toJson() const
{
    Json o = Json::object();
    o["id"] = json::toStd(id);
    o["title"] = json::toStd(title);
    o["excerpt"] = json::toStd(excerpt);
    o["author"] = json::toStd(author);
    o["topic_id"] = json::toStd(topicId);
    o["read_time_min"] = readTimeMin;
    o["link"] = json::toStd(link);
    o["cover_image"] = json::toStd(coverImage);
    o["saved_at"] = json::toStd(savedAt);
    return o;
}

} // namespace zl
