#pragma once

#include "api/pub/forum/zelto_forum_thread.h"
#include "platform/json.h"

#include <QList>

namespace zl {

// One page of the forum's thread list.
struct ZeltoForumThreadPage {
    QList<ZeltoForumThread> items;
    qint64 page = 1;
    qint64 pageSize = 0;   // the number of items when the answer has none
    qint64 total = 0;      // likewise
    bool hasNext = false;

    static ZeltoForumThreadPage fromJson(const Json &json);
};

} // namespace zl
