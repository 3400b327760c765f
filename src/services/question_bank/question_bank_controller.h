#pragma once

#include "api/pub/content/zelto_question.h"
#include "api/pub/content/zelto_resource.h"
#include "api/pub/runtime/zelto_question_runtime_item.h"
#include "api/pub/zelto_pub_meta.h"
#include "services/question_bank/question_progress_service.h"
#include "services/question_bank/runtime_availability_index.h"
#include "services/startup/question_bank_preload_snapshot.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zl {

// The state behind the question bank tab: the question list with its
// filters and solved marks, the runtime availability index and one page of
// learning resources. Every change is announced with changed(); the page
// rebuilds from the getters. Created and disposed by the question bank page.
class QuestionBankController : public QObject {
    Q_OBJECT
public:
    static constexpr int kQuestionPageSize = 200;
    static constexpr int kResourcePageSize = 8;

    // Starts no work; the snapshot is applied by the first reload, then dropped.
    explicit QuestionBankController(bool allowLocalFallback,
                                    std::shared_ptr<const QuestionBankPreloadSnapshot> preload = nullptr,
                                    QObject *parent = nullptr);
    ~QuestionBankController() override;

    bool allowLocalFallback() const { return m_allowLocalFallback; }
    bool hasPreload() const { return m_preload != nullptr; }
    QuestionProgressService *progress() const { return m_progress; }
    bool loading() const { return m_loading; }
    bool loaded() const { return m_loaded; }
    const std::optional<QString> &error() const { return m_error; }
    const QList<ZeltoQuestion> &questions() const { return m_questions; }
    const RuntimeAvailabilityIndex &runtimeByQuestionId() const { return m_runtimeByQuestionId; }
    const QList<ZeltoResource> &resources() const { return m_resources; }
    const ZeltoPubMeta &resourcesMeta() const { return m_resourcesMeta; }
    const QString &tab() const { return m_tab; }
    const QString &track() const { return m_track; }
    const QString &keyword() const { return m_keyword; }
    const QString &resourceType() const { return m_resourceType; }
    const QString &resourceKeyword() const { return m_resourceKeyword; }
    int resourcePage() const { return m_resourcePage; }
    bool disposed() const { return m_disposed; }
    // Grow each time the question list (resource page) is replaced, so a view
    // can tell a new list from a changed filter.
    quint64 questionsGeneration() const { return m_questionsGeneration; }
    quint64 resourcesGeneration() const { return m_resourcesGeneration; }

    // Derived on every call from the lists in memory.
    bool passesFilters(const ZeltoQuestion &question) const;
    QList<ZeltoQuestion> filteredQuestions() const;
    QStringList tracks() const;
    QStringList resourceTypes() const;
    int total() const;
    int open() const;
    int done() const;

    QCoro::Task<> initialize();
    QCoro::Task<> updateConfig(bool allowLocalFallback);
    QCoro::Task<> reload();
    QCoro::Task<> refreshRuntimeAvailability();
    std::optional<ZeltoQuestionRuntimeItem> runtimeForQuestion(const QString &questionId) const;
    bool isDone(const ZeltoQuestion &question) const;
    // Flips the progress service's own mark. When the mark cannot be saved it
    // is taken back and notice() explains why, so no unsaved mark is shown.
    QCoro::Task<> toggleDone(QString questionId);
    void applySearchSeed(const QString &seed);
    void setTab(const QString &tab);
    void setTrack(const QString &track);
    void setKeyword(const QString &keyword);
    void setResourceType(const QString &type);
    void setResourceKeyword(const QString &keyword);
    QCoro::Task<> jumpResourcePage(int page);
    QCoro::Task<> nextResourcePage();
    QCoro::Task<> prevResourcePage();
    void dispose();

    static QString failureNoticeText(const QString &errorText);

signals:
    void changed();
    // A message for the user that is not part of the state (a transient notice).
    void notice(const QString &text);

private:
    void _applyPreload(const QuestionBankPreloadSnapshot &snapshot);
    QCoro::Task<> _resetProgressService();
    QCoro::Task<> _loadRuntimeAvailability(bool force = false);
    QCoro::Task<> _loadResources();
    QCoro::Task<> _loadResourcesThenNotify();
    // Total divided by the page size, rounded up; not clamped.
    qint64 _resourcePageCount() const;
    void _safeNotify();
    void _onProgressChanged();
    void _releaseProgressService();
    void _setQuestions(QList<ZeltoQuestion> questions);
    void _setResources(QList<ZeltoResource> resources, ZeltoPubMeta meta);

    bool m_allowLocalFallback;
    std::shared_ptr<const QuestionBankPreloadSnapshot> m_preload;
    QPointer<QuestionProgressService> m_progress;
    bool m_loading = true;
    bool m_loaded = false;
    std::optional<QString> m_error;
    QList<ZeltoQuestion> m_questions;
    RuntimeAvailabilityIndex m_runtimeByQuestionId;
    QList<ZeltoResource> m_resources;
    ZeltoPubMeta m_resourcesMeta{1, 10, 0, false};
    QString m_tab = QStringLiteral("bank");
    QString m_track = QStringLiteral("All");
    QString m_keyword;
    QString m_resourceType = QStringLiteral("All");
    QString m_resourceKeyword;
    int m_resourcePage = 1;
    bool m_disposed = false;

    quint64 m_questionsGeneration = 0;
    quint64 m_resourcesGeneration = 0;
    // Each kind of read carries a number; an answer whose number is no longer
    // the latest of its kind is dropped, so the state always matches the
    // newest request (keyword, type and page shown).
    quint64 m_reloadSeq = 0;
    quint64 m_availabilitySeq = 0;
    quint64 m_resourceSeq = 0;
};

} // namespace zl
