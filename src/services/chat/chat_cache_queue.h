#pragma once

#include "services/chat/chat_session.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

namespace zl {

// The chat cache's file work (reading, encoding, the atomic write) on one
// worker thread, so that the drawing thread only hands over a snapshot and
// takes the records back. Jobs run one at a time in the order they are
// asked for, so a load sees every write asked for before it; of several
// saves of one scope still waiting, only the newest is written. Every job
// names its scope: one account's snapshot never reaches another's entry.
class ChatCacheQueue {
public:
    // The records of `scope`; every read problem gives an empty list.
    static QCoro::Task<QList<ChatSession>> load(QString scope);
    // Replaces the entry of `scope`, stamped `now`; `signedInScope` (the
    // account signed in when it was asked for) is kept when old entries are
    // dropped. False when a newer save of the scope replaced it or the file
    // was left alone.
    static QCoro::Task<bool> save(QString scope, QList<ChatSession> sessions, QDateTime now, QString signedInScope);
    // Takes the saved sessions of `id` out of the entry of `scope`.
    static QCoro::Task<bool> remove(QString scope, QString id, QDateTime now);
    // Waits until every job asked for so far has ended (the end of the
    // process, tests).
    static void drain();
};

} // namespace zl
