#pragma once

#include "api/pub/forum/zelto_forum_post.h"
#include "platform/json.h"

#include <QList>

namespace zl {

// The posts of one forum thread.
struct ZeltoForumPostPage {
    QList<ZeltoForumPost> items;

    static ZeltoForumPostPage fromJson(const Json &json);
};

} // namespace zl
