/*
 * Copies ten keys of one JSON object into the struct, readTimeMin as an integer and the rest as
 * strings. Article lists, blog post lists and single blog posts share this reader.
 */
#include "api/pub/content/zelto_article.h"

namespace zl {

ZeltoArticle ZeltoArticle::fromJson(const Json &json)
{
    ZeltoArticle m;
    m.id = json::string(json, "id");
    m.title = json::string(json, "title");
    m.excerpt = json::string(json, "excerpt");
    m.contentMd = json::string(json, "content_md");
    m.author = json::string(json, "author");
    m.topicId = json::string(json, "topic_id");
    m.coverImage = json::string(json, "cover_image");
    m.publishedAt = json::string(json, "published_at");
    m.readTimeMin = json::integer(json, "read_time_min");
    m.link = json::string(json, "link");
    return m;
}

} // namespace zl
