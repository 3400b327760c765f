/*
 * Keeps open environments in a hash under one text key made of user and question. Each access
 * builds its key through the same helper, so a blank id ends the call before the hash is touched.
 * Expiry is not watched by a timer: it is worked out from the clock when an entry is read, and
 * contains() does not look at it.
 */
#include "services/question_bank/question_runtime_session_cache.h"

#include "platform/text.h"
#include "services/core/sign_in_scope.h"

namespace zl {

namespace {

// The entry key: the user and the trimmed question id; empty for a blank id.
QString entryKey(const QString &userKey, const QString &questionId)
{
    const QString id = trimText(questionId);
    if (id.isEmpty())
        return QString();
    // User "u1" and id " 7 " give "u1\n7", so spaces around an id make no second entry.
    return userKey + QLatin1Char('\n') + id;
}

} // namespace

QuestionRuntimeSessionCache &QuestionRuntimeSessionCache::shared()
{
    // Made on first use and not deleted, so the pointer captured below stays valid for every later
    // sign-in change.
    static QuestionRuntimeSessionCache *cache = [] {
        auto *made = new QuestionRuntimeSessionCache;
        QObject::connect(&SignInScope::instance(), &SignInScope::changed, &SignInScope::instance(),
                         [made] { made->clear(); });
        return made;
    }();
    return *cache;
}

std::optional<QuestionRuntimeActiveSession> QuestionRuntimeSessionCache::activeEnvForQuestion(const QString &userKey,
                                                                                             const QString &questionId)
{
    const QString key = entryKey(userKey, questionId);
    if (key.isEmpty())
        return std::nullopt;
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        return std::nullopt;
    // Exactly zero left already counts as expired.
    if (computeEnvRemaining(it->expireAt, *m_clock).count() > 0)
        return *it;
    m_entries.erase(it);
    return std::nullopt;
}

void QuestionRuntimeSessionCache::cacheActiveEnv(const QString &userKey, const QDateTime &expireAt,
                                                 const QString &questionId,
                                                 const ZeltoQuestionRuntimeSessionOpen &session)
{
    const QString key = entryKey(userKey, questionId);
    if (key.isEmpty())
        return;
    m_entries.insert(key, QuestionRuntimeActiveSession{session, expireAt});
}

void QuestionRuntimeSessionCache::clearActiveEnv(const QString &userKey, const QString &questionId)
{
    const QString key = entryKey(userKey, questionId);
    if (key.isEmpty())
        return;
    m_entries.remove(key);
}

bool QuestionRuntimeSessionCache::contains(const QString &userKey, const QString &questionId) const
{
    const QString key = entryKey(userKey, questionId);
    return !key.isEmpty() && m_entries.contains(key);
}

std::chrono::milliseconds QuestionRuntimeSessionCache::computeEnvRemaining(const QDateTime &expireAt,
                                                                           const Clock &clock)
{
    // An invalid time has no distance to now; zero makes such an entry count as expired on its
    // next read.
    if (!expireAt.isValid())
        return std::chrono::milliseconds(0);
    const qint64 left = clock.now().msecsTo(expireAt);
    return std::chrono::milliseconds(left > 0 ? left : 0);
}

} // namespace zl
