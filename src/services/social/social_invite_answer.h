#pragma once

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>

namespace zl::social {

// One answer to an invitation, as friends and groups give it: the invitation
// is busy while `call` runs (a second press sends nothing), `changed` tells
// the page either way, and a failure goes to `failed`. True only when the
// answer went through and `owner` is still there, so the caller's reloads run
// only then.
QCoro::Task<bool> answerInvite(QObject *owner, QSet<QString> *busy, QString inviteId, std::function<QCoro::Task<>()> call,
                               std::function<void()> changed, std::function<void(const std::exception_ptr &)> failed);

} // namespace zl::social
