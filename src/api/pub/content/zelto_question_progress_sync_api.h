#pragma once

#include "api/pub/zelto_pub_api.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

namespace zl {

// The question progress service's narrow view of the platform: the solved set
// and one mark at a time, forwarded unchanged to its client.
class ZeltoQuestionProgressSyncApi {
public:
    explicit ZeltoQuestionProgressSyncApi(ZeltoPubApi &api) : m_api(&api) {}

    ZeltoPubApi &api() const { return *m_api; }
    QCoro::Task<QSet<QString>> fetchDoneIds();
    QCoro::Task<> setDone(QString questionId, bool done);

private:
    ZeltoPubApi *m_api;
};

} // namespace zl
