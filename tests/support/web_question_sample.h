#pragma once

#include "api/pub/content/zelto_question.h"
#include "api/pub/runtime/zelto_question_runtime_item.h"

namespace zl::test {

// The stand-in's web-01 question as the workspace opens it: a description
// with markup that must stay literal, and its running container.
ZeltoQuestion webQuestion();
ZeltoQuestionRuntimeItem webRuntimeItem();

} // namespace zl::test
