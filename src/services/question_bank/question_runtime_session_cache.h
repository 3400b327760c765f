#pragma once

#include "platform/clock.h"
#include "services/question_bank/question_runtime_active_session.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>
#include <optional>

namespace zl {

// The live private environments per signed-in user and question id
// (trimmed), so that a sheet opened again shows the running environment and
// its countdown at once. An environment belongs to the user who opened it:
// the user key (SignInScope) is part of every lookup, and the shared cache
// forgets everything when the sign-in changes. Blank question ids are never
// stored, read or removed; an entry whose time has run out is dropped when it
// is read.
class QuestionRuntimeSessionCache {
public:
    explicit QuestionRuntimeSessionCache(const Clock &clock = Clock::system()) : m_clock(&clock) {}

    // The one cache of the process: the question bank page is built anew on
    // every visit of its tab, and an environment outlives those visits.
    // Cleared on every change of sign-in.
    static QuestionRuntimeSessionCache &shared();

    std::optional<QuestionRuntimeActiveSession> activeEnvForQuestion(const QString &userKey,
                                                                     const QString &questionId);
    void cacheActiveEnv(const QString &userKey, const QDateTime &expireAt, const QString &questionId,
                        const ZeltoQuestionRuntimeSessionOpen &session);
    void clearActiveEnv(const QString &userKey, const QString &questionId);
    bool contains(const QString &userKey, const QString &questionId) const;
    void clear() { m_entries.clear(); }

    // Time left until `expireAt` on the given clock; never negative.
    static std::chrono::milliseconds computeEnvRemaining(const QDateTime &expireAt, const Clock &clock);

private:
    const Clock *m_clock;
    QHash<QString, QuestionRuntimeActiveSession> m_entries;
};

} // namespace zl
