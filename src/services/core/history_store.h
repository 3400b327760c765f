#pragma once

#include "platform/clock.h"
#include "services/core/history_entry.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace zl {

// The browsing history in "history.json": newest first, at most 200 entries,
// one per kind and target. Stateless: every call reads the file again, on a
// worker (calls run in the order they were made).
class HistoryStore {
public:
    static constexpr int kMaxEntries = 200;

    explicit HistoryStore(const Clock &clock = Clock::system()) : m_clock(&clock) {}

    // Never fails: a missing or damaged file reads as empty.
    QCoro::Task<QList<HistoryEntry>> load() const;
    // Does nothing when the trimmed title or target is empty. Throws
    // PlainError when the file cannot be written.
    QCoro::Task<> record(HistoryKind kind, QString title, QString subtitle, QString targetId) const;

private:
    static QString file();
    static QList<HistoryEntry> readEntries(const QString &path);

    const Clock *m_clock;
};

} // namespace zl
