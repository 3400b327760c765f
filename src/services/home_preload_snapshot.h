#pragma once

#include "zeltopub/zelto_about.h"
#include "zeltopub/zelto_article.h"
#include "zeltopub/zelto_forum_thread_page.h"
#include "zeltopub/zelto_hero.h"
#include "zeltopub/zelto_project_update.h"
#include "zeltopub/zelto_pub_list.h"
#include "zeltopub/zelto_topic.h"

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
