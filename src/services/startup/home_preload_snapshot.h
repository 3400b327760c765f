#pragma once

#include "api/pub/content/zelto_about.h"
#include "api/pub/content/zelto_article.h"
#include "api/pub/content/zelto_hero.h"
#include "api/pub/content/zelto_project_update.h"
#include "api/pub/content/zelto_topic.h"
#include "api/pub/forum/zelto_forum_thread_page.h"
#include "api/pub/zelto_pub_list.h"

namespace zl {

// What the home tab shows at once when the launch preload got it first.
// Fixed at creation.
struct HomePreloadSnapshot {
    ZeltoHero hero;
    ZeltoAbout about;
    ZeltoPubList<ZeltoProjectUpdate> projects;   // first page, 6 a page
    ZeltoPubList<ZeltoArticle> blogPosts;        // first page, 6 a page
    ZeltoPubList<ZeltoTopic> blogTopics;
    ZeltoForumThreadPage forumThreads;           // first page, 6 a page, latest reply first
    bool isForumAdmin = false;                   // false when unknown
};

} // namespace zl
