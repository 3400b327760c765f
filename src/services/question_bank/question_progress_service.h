#pragma once

#include "api/pub/zelto_pub_api.h"
#include "platform/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace zl {

// The set of solved question ids: kept in "question_progress.json" of the
// per-user folder, brought in line with the platform's set once at start,
// and every change sent to the platform. The question bank controller owns
// one at a time and replaces it when its fall-back setting changes.
class QuestionProgressService : public QObject {
    Q_OBJECT
public:
    // The service owns the client and sets the stored token on it.
    explicit QuestionProgressService(std::unique_ptr<ZeltoPubApi> api, QObject *parent = nullptr,
                                     const Clock &clock = Clock::system());
    ~QuestionProgressService() override;

    // Local file (or its legacy copy), then the platform's set. Completes
    // normally in every case; a second call after the first ended does nothing.
    QCoro::Task<> initialize();
    bool isInitialized() const { return m_initialized; }

    // Exact text, no trimming.
    bool isDone(const QString &questionId) const { return m_lookup.contains(questionId); }
    // The solved ids in the order they entered the set.
    QStringList doneIds() const { return m_doneIds; }

    // Marks or unmarks one question: notifies, saves (a failed save fails the
    // call) and sends the mark without waiting for it. No change, no effect.
    QCoro::Task<> setDone(QString questionId, bool done);

    // After this the service notifies no one, and a running initialize ends
    // without effect. Marks already sent are allowed to reach the platform.
    void dispose();
    bool isDisposed() const { return *m_disposed; }

    // The per-user or the legacy path of the progress file.
    static QString progressFile(bool legacyPath = false);

signals:
    void changed();

private:
    using IdList = QStringList;

    static IdList readProgress(const QString &file);
    IdList loadLocal();
    void saveLocal() const;
    void replaceAll(const IdList &ids);
    void notify();

    std::shared_ptr<ZeltoPubApi> m_api;
    const Clock &m_clock;
    QStringList m_doneIds;
    QSet<QString> m_lookup;
    bool m_initialized = false;
    // Shared with running coroutines, which outlive neither the answer they
    // wait for nor this flag.
    std::shared_ptr<bool> m_disposed = std::make_shared<bool>(false);
};

} // namespace zl
