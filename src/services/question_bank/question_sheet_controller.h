#pragma once

#include "api/pub/content/zelto_question.h"
#include "api/pub/runtime/zelto_question_runtime_item.h"
#include "api/pub/runtime/zelto_question_runtime_session_open.h"
#include "platform/clock.h"
#include "services/question_bank/question_runtime_session_cache.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <optional>

class QTimer;

namespace zl {

class QuestionBankController;

// The state of one opening of a question's sheet: the question, its runtime
// container, the user's private environment (look-up, open, close and the
// countdown to its end) and the done mark. Widget-free; the sheet draws the
// getters after every changed() and forwards the user's actions here.
//
// Every platform call runs without the packed-data fall-back: an environment
// never comes from packed data. A result that arrives after dispose() (the
// sheet is gone) changes nothing.
class QuestionSheetController : public QObject {
    Q_OBJECT
public:
    // How the runtime status is coloured; the view maps Muted to the
    // theme's on-surface-variant colour.
    enum class StatusTone { Muted, Green, Red };

    static constexpr int kCountdownIntervalMs = 1000;
    // An expiry that cannot be read counts as this long from now.
    static constexpr qint64 kFallbackLifetimeMs = 30LL * 60 * 1000;
    // The countdown shows at most 99 hours.
    static constexpr qint64 kMaxCountdownSeconds = 99LL * 3600;

    // Takes the cached environment of the question, if any, and records the
    // visit in the history (not awaited). Starts nothing else: see start().
    QuestionSheetController(ZeltoQuestion question, QuestionBankController *bank,
                            QuestionRuntimeSessionCache &cache = QuestionRuntimeSessionCache::shared(),
                            const Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~QuestionSheetController() override;

    // ---- state ----
    const ZeltoQuestion &question() const { return m_question; }
    const std::optional<ZeltoQuestionRuntimeItem> &runtimeItem() const { return m_runtimeItem; }
    bool loadingRuntime() const { return m_loadingRuntime; }
    bool refreshStarted() const { return m_refreshStarted; }
    bool syncStarted() const { return m_syncStarted; }
    bool syncing() const { return m_syncing; }
    bool opening() const { return m_opening; }
    bool closing() const { return m_closing; }
    const std::optional<ZeltoQuestionRuntimeSessionOpen> &activeSession() const { return m_activeSession; }
    const std::optional<QDateTime> &expireAt() const { return m_expireAt; }
    std::chrono::milliseconds remaining() const { return m_remaining; }
    bool countdownStarted() const { return m_countdownStarted; }
    bool countdownRunning() const { return m_countdownTimer != nullptr; }
    bool done() const { return m_done; }
    bool lockedDone() const { return m_lockedDone; }
    bool isShown() const { return m_shown; }
    // A session is live while one is set and at least one whole second is left.
    bool sessionLive() const;

    // State of the submission form inside the environment card, kept here so
    // that it survives while no session is live.
    const QString &flagText() const { return m_flagText; }
    const QString &wpText() const { return m_wpText; }
    bool submitting() const { return m_submitting; }
    bool showPreview() const { return m_showPreview; }
    void setFlagText(const QString &text);
    void setWpText(const QString &text);
    void setSubmitting(bool submitting);
    void setShowPreview(bool show);
    // A pair picked from the submission history: both texts are taken, the
    // view fills its fields (draftApplied) and the user is told.
    void applyHistoryDraft(const QString &flag, const QString &wpMarkdown);

    // ---- what the sheet shows ----
    QString headingText() const;
    QString statusText() const;
    StatusTone statusTone() const;
    // Below the status while a runtime item is known; empty otherwise.
    QString runtimeIntroText() const;
    QString runtimeResourceText() const;
    QString flagFormatText() const;
    QStringList stepLines() const;
    QString openButtonText() const;
    bool openEnabled() const;
    QString closeButtonText() const;
    bool closeEnabled() const;
    // "开始训练" replaces "下载题目信息" while a runtime item is known.
    bool showsStartTraining() const { return m_runtimeItem.has_value(); }
    bool startTrainingEnabled() const;
    QString doneButtonText() const;
    bool doneEnabled() const { return !m_lockedDone; }
    // The environment card, shown while a session is live.
    QString envCardTitle() const;
    QString accessLine() const;
    // Empty when the session gives no hint.
    QString accessHintLine() const;

    // ---- actions ----
    // The first build of the sheet: starts the countdown of a cached session
    // and schedules the availability refresh and the session look-up (once).
    void start();
    QCoro::Task<> refreshAvailability();
    QCoro::Task<> syncSession();
    // No-ops while another environment request runs or a session is live.
    QCoro::Task<> openEnvironment();
    QCoro::Task<> closeEnvironment();
    // One second of the countdown; the timer calls it.
    void tickCountdown();
    void cancelEnvCountdown();
    // Flips the done mark through the question bank (not awaited).
    void toggleDone();
    // "下载题目信息": nothing is downloaded; returns the text for the clipboard
    // and tells the user.
    QString downloadQuestionInfoPlaceholder();
    // The sheet is gone: the countdown stops and late answers are dropped.
    void dispose();

    // ---- rules ----
    static QString formatCountdown(std::chrono::milliseconds duration);
    static QDateTime resolveEnvExpireAt(const QString &expiresAt, const Clock &clock);
    static QString runtimeStatusLabel(const std::optional<ZeltoQuestionRuntimeItem> &item);
    static StatusTone runtimeStatusTone(const std::optional<ZeltoQuestionRuntimeItem> &item);
    static QString runtimeAccessTitle(const ZeltoQuestionRuntimeSessionOpen &session);
    static QString runtimePublicAccessLabel(const ZeltoQuestionRuntimeSessionOpen &session);
    static QString runtimeAccessHint(const ZeltoQuestionRuntimeSessionOpen &session);
    static QString questionInfoText(const ZeltoQuestion &question);
    static QString openFailureMessage(const std::exception_ptr &failure);
    // A 404 "session_not_found" of a close: the environment is gone already.
    static bool closeCountsAsClosed(const std::exception_ptr &failure);
    static QString closeFailureMessage(const std::exception_ptr &failure);
    // None: the look-up fails silently.
    static std::optional<QString> lookupFailureMessage(const std::exception_ptr &failure);

signals:
    void changed();
    // A transient message for the user (a snack bar).
    void message(const QString &text);
    void draftApplied(const QString &flag, const QString &wpMarkdown);

private:
    void startEnvCountdown();
    void _maybeStartCountdown();
    void _dropSession();
    void _notify();

    ZeltoQuestion m_question;
    QPointer<QuestionBankController> m_bank;
    QuestionRuntimeSessionCache *m_cache;
    const Clock *m_clock;
    // The signed-in user this sheet was opened for: its environments are
    // cached and read under this user only.
    QString m_userKey;

    std::optional<ZeltoQuestionRuntimeItem> m_runtimeItem;
    bool m_loadingRuntime = true;
    bool m_refreshStarted = false;
    bool m_syncStarted = false;
    bool m_syncing = false;
    std::optional<ZeltoQuestionRuntimeSessionOpen> m_activeSession;
    std::optional<QDateTime> m_expireAt;
    std::chrono::milliseconds m_remaining{0};
    QTimer *m_countdownTimer = nullptr;
    bool m_countdownStarted = false;
    bool m_opening = false;
    bool m_closing = false;
    bool m_submitting = false;
    bool m_showPreview = false;
    QString m_flagText;
    QString m_wpText;
    bool m_done = false;
    bool m_lockedDone = false;
    bool m_shown = true;
};

} // namespace zl
