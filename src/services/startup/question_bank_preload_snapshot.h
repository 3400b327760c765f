#pragma once

#include "api/pub/content/zelto_question.h"
#include "api/pub/content/zelto_resource.h"
#include "api/pub/content/zelto_topic.h"
#include "api/pub/zelto_pub_meta.h"
#include "services/question_bank/runtime_availability_index.h"

#include <QList>

namespace zl {

// What the question bank shows at once when the launch preload got it first.
// Fixed at creation.
struct QuestionBankPreloadSnapshot {
    QList<ZeltoQuestion> questions;              // first page, 50 a page
    QList<ZeltoTopic> topics;
    RuntimeAvailabilityIndex runtimeByQuestionId;
    QList<ZeltoResource> resources;              // first resource page
    ZeltoPubMeta resourcesMeta;                  // paging of that page
};

} // namespace zl
