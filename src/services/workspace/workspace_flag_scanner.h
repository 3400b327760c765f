#pragma once

#include "services/core/time_source.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

namespace zl {

struct FlagSuspect {
    QString flag;
    QString source;
    bool matched = false;
    QString note;
};

struct FlagCompareResult {
    bool matched = false;
    QString note;
};

// Watches the texts that pass through a workspace for strings that look like
// a challenge flag. Texts are collected per source and scanned at most once
// every 1.2 s; every new candidate is compared with the question's flag
// format and listed as suspected until the trainee confirms or ignores it.
class WorkspaceFlagScanner {
public:
    static constexpr int kThrottleMs = 1200;
    // Per source, the pending text keeps its last MiB (in UTF-16 units).
    static constexpr qsizetype kPendingLimit = qsizetype(1) << 20;
    static constexpr qsizetype kMaxFlagLength = 220;
    // Longer than the longest match of the patterns (186 characters).
    static constexpr qsizetype kStreamTail = 256;
    // An escape sequence cut off at the end of a scan waits for the rest of
    // it up to this length; a longer one is dropped as garbage.
    static constexpr qsizetype kMaxHeldEscape = 4096;
    // A scheduled scan takes the shell's stream in slices of this many
    // characters, one per tick; flush() takes it whole.
    static constexpr qsizetype kScanSliceChars = 16 * 1024;

    // `refresh` is called after a scan that found something worth showing.
    WorkspaceFlagScanner(TimeSource &timers, QString flagFormat, std::function<void()> refresh);
    ~WorkspaceFlagScanner();

    // Queues a text. Shell and assistant texts that arrive between two scans
    // are all scanned, joined with line feeds; a WriteUp text replaces the
    // pending one, since each is the whole WriteUp. A shell text given here
    // is a line of its own.
    void ingest(const QString &text, const QString &source, bool notify);
    // Queues output of the shell (source "shell"). The shell's output is one
    // stream, cut into frames anywhere: it is scanned as one text, each scan
    // going on from the last kStreamTail characters of the one before, so a
    // flag split between two frames (or two scans) is found whole.
    void ingestShellOutput(const QString &data, bool notify);
    void schedule();
    void flush();
    // Stops a scheduled scan (the page has gone).
    void cancel();

    void confirm(const QString &flag);
    void ignore(const QString &flag);

    // Candidates of a text in order, normalised, without repeats. Escape
    // sequences are removed first, so colours do not glue to a flag.
    static QStringList extractFlagCandidates(const QString &text);
    static QString normalizeFlag(const QString &text);
    static FlagCompareResult compareFlag(const QString &flag, const QString &flagFormat);
    static QString flagSourceLabel(const QString &source);
    // CSI, OSC, DCS, SOS, PM, APC and two-byte (or intermediate) escapes
    // removed. When the text ends inside a sequence, `unfinishedAt` (if
    // given) gets the index of its ESC, else -1; the rest is removed too.
    static QString stripEscapes(const QString &text, qsizetype *unfinishedAt = nullptr);

    // The suspects most likely to be the flag, at most `limit`: those that
    // match the question's format first, then the others, the newest first
    // within each, so that a page of brace words cannot hide a real flag.
    QList<FlagSuspect> rankedSuspects(qsizetype limit) const;

    const QList<FlagSuspect> &suspected() const { return m_suspected; }
    const QStringList &confirmed() const { return m_confirmed; }
    const QHash<QString, QString> &sources() const { return m_sources; }
    const QSet<QString> &ignored() const { return m_ignored; }
    bool scanScheduled() const { return m_timer != nullptr; }
    // A sliced scan of the shell's stream has not finished.
    bool scanning() const { return !m_shellRest.isEmpty(); }
    // On the timers' monotonic clock.
    qint64 lastScanAtMs() const { return m_lastScanAtMs; }
    // Pending texts in the order their sources entered, for tests and the page.
    const QList<std::pair<QString, QString>> &pending() const { return m_pending; }

private:
    void addSuspect(const QString &candidate, const QString &source);
    void appendShell(const QString &text, bool line);
    // The shell's pending text as one plain text, after the tail of the scan before.
    QString takeShellText(const QString &pending, bool firstIsLine, bool lastIsLine);
    void startTimer(int delay);
    void scanSlice();
    void scanPending();
    // Scans up to `budget` characters of what a sliced scan has left.
    void scanShellRest(qsizetype budget);

    TimeSource &m_timers;
    QString m_flagFormat;
    std::function<void()> m_refresh;

    QList<std::pair<QString, QString>> m_pending;
    std::unique_ptr<RunningTimer> m_timer;
    std::unique_ptr<RunningTimer> m_firedTimer;
    // Far enough back that the first text is scanned at once.
    qint64 m_lastScanAtMs = -kThrottleMs;
    bool m_notify = false;

    // The shell's stream between scans: whether its pending text begins and
    // ends with a line of the workspace's own; what the last scan left over.
    bool m_shellFirstIsLine = false;
    bool m_shellLastIsLine = false;
    QString m_shellTail;
    QString m_shellHeldEscape;
    // The shell's stream a sliced scan has not reached yet, scanned before
    // anything pending, and whether it begins and ends with a line of its own.
    QString m_shellRest;
    bool m_shellRestFirstIsLine = false;
    bool m_shellRestLastIsLine = false;
    bool m_shellRestNotify = false;

    QList<FlagSuspect> m_suspected;
    QSet<QString> m_suspectedIndex;
    QStringList m_confirmed;
    QHash<QString, QString> m_sources;
    QSet<QString> m_ignored;
};

} // namespace zl
