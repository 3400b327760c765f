#pragma once

#include <QDateTime>
#include <QTimeZone>

namespace zl {

// Injectable time for every rule that depends on it (expiries, debounces, caches).
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;          // UTC
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

    static Clock &system();
};

// A clock that only moves when told to; for tests.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000, Qt::UTC))
        : m_now(start) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime &t) { m_now = t.toUTC(); }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};

} // namespace zl
