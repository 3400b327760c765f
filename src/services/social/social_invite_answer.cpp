/*
 * Runs one invitation answer at a time per id: the id sits in the owner's busy set while the call
 * is awaited, and the result says whether the caller may go on.
 */
#include "services/social/social_invite_answer.h"

#include <QPointer>

namespace zl::social {

QCoro::Task<bool> answerInvite(QObject *owner, QSet<QString> *busy, QString inviteId, std::function<QCoro::Task<>()> call,
                               std::function<void()> changed, std::function<void(const std::exception_ptr &)> failed)
{
    if (busy->contains(inviteId))
        co_return false;
    QPointer<QObject> alive(owner);
    busy->insert(inviteId);
    changed();
    std::exception_ptr failure;
    try {
        // Called inside the try, so a throw before the first wait counts as a failure too.
        QCoro::Task<> answering = call();
        co_await std::move(answering);
    } catch (...) {
        failure = std::current_exception();
    }
    // The busy set and the callbacks belong to the owner.
    if (!alive)
        co_return false;
    busy->remove(inviteId);
    changed();
    if (failure) {
        failed(failure);
        co_return false;
    }
    co_return true;
}

} // namespace zl::social
