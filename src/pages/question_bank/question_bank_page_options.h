#pragma once

#include "services/startup/question_bank_preload_snapshot.h"

#include <QString>

#include <memory>

namespace zl {

// What the shell hands the question bank page each time it builds it.
struct QuestionBankPageOptions {
    // Mobile layout at any window width.
    bool forceMobile = false;
    // Handed to the controller for its question, topic and resource reads.
    bool allowLocalFallback = false;
    // Whether an accepted WriteUp is published as a blog post.
    bool autoPublishPublicWriteup = false;
    // Question id that the global search or the history asked to show (the
    // shell hands each request to one page only), and the counter the shell
    // raises each time it sets it.
    QString searchSeed;
    int searchSeedVersion = 0;
    // The shell's bottom bar is shown over the page.
    bool bottomBarVisible = true;
    // Launch snapshot, handed over once.
    std::shared_ptr<const QuestionBankPreloadSnapshot> preload;
};

} // namespace zl
