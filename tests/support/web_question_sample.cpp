/*
 * Builds the fixed sample data for a web question: the question itself and a running container
 * item, tied together by the same question id, web-01. Each call returns a fresh copy.
 */
#include "web_question_sample.h"

namespace zl::test {

ZeltoQuestion webQuestion()
{
    ZeltoQuestion q;
    q.id = QStringLiteral("web-01");
    q.title = QStringLiteral("登录绕过");
    q.description = QStringLiteral("<b>not bold</b>");
    q.flagFormat = QStringLiteral("flag{...}");
    return q;
}

ZeltoQuestionRuntimeItem webRuntimeItem()
{
    ZeltoQuestionRuntimeItem item;
    item.questionId = QStringLiteral("web-01");
    item.resourceKind = QStringLiteral("container");
    item.resourceId = QStringLiteral("rt-web-01");
    item.status = QStringLiteral("running");
    return item;
}

} // namespace zl::test
