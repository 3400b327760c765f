/*
 * Forwards both calls to the platform client and hands back its task, without caching or retrying.
 */
#include "api/pub/content/zelto_question_progress_sync_api.h"

namespace zl {

QCoro::Task<QSet<QString>> ZeltoQuestionProgressSyncApi::fetchDoneIds()
{
    return m_api->getQuestionDoneIds();
}

QCoro::Task<> ZeltoQuestionProgressSyncApi::setDone(QString questionId, bool done)
{
    return m_api->setQuestionDone(std::move(questionId), done);
}

} // namespace zl
