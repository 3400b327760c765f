/*
 * Reads one page of threads. The items are parsed first because their number stands in for an
 * absent size or total: three items without "total" give 3.
 */
#include "api/pub/forum/zelto_forum_thread_page.h"

#include "api/pub/zelto_pub_list.h"

namespace zl {

ZeltoForumThreadPage ZeltoForumThreadPage::fromJson(const Json &json)
{
    ZeltoForumThreadPage m;
    m.items = modelList<ZeltoForumThread>(json::member(json, "items"));
    const qint64 count = m.items.size();
    m.page = json::integer(json, "page", 1);
    m.pageSize = json::integer(json, "page_size", count);
    m.total = json::integer(json, "total", count);
    m.hasNext = json::boolean(json, "has_next");
    return m;
}

} // namespace zl
