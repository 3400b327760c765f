/*
 * Drives one opening of a question's sheet: it holds the form texts, the state of the private
 * environment and its countdown, and derives the labels and button states from them. The
 * constructor takes over a cached session, start() then looks up the platform's own view, and
 * opening or closing changes both the cache and the members. The syncing, opening and closing
 * flags keep these calls from overlapping on the buttons. Each coroutine checks after its wait
 * that the controller still exists and is shown before it touches a member. Changes end in
 * _notify(), which may also start the countdown.
 */
#include "services/question_bank/question_sheet_controller.h"

#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/http_client.h"
#include "platform/text.h"
#include "platform/timestamps.h"
#include "services/core/history_store.h"
#include "services/core/pub_api_executor.h"
#include "services/core/sign_in_scope.h"
#include "services/question_bank/question_bank_controller.h"
#include "services/question_bank/question_progress_service.h"
#include "services/question_bank/question_runtime_error_name.h"

#include <QTimer>

#include <algorithm>

namespace zl {

namespace {

const QString kRunning = QStringLiteral("running");
const QString kUnhealthy = QStringLiteral("unhealthy");

// Rethrowing is the only way to look inside an exception_ptr. The error is copied into the
// caller's holder because the caught reference ends with the handler, so the result is valid only
// as long as that holder. A null failure or another type of exception gives null.
const HttpError *httpErrorIn(const std::exception_ptr &failure, std::optional<HttpError> &holder)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const HttpError &error) {
        holder.emplace(error);
        return &*holder;
    } catch (...) {
    }
    return nullptr;
}

QString twoDigits(qint64 value)
{
    // 7 becomes "07"; a value with more than two digits is not cut.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Host "h" with ports 80 and 443 gives "h:80 , h:443".
QString joinedAddresses(const QString &host, const QList<qint64> &ports)
{
    QStringList parts;
    for (const qint64 port : ports)
        parts << host + QLatin1Char(':') + QString::number(port);
    return parts.join(QStringLiteral(" , "));
}

// The history's outcome is of no concern to the sheet.
QCoro::Task<> recordVisit(ZeltoQuestion question)
{
    try {
        co_await HistoryStore().record(HistoryKind::question, question.title, question.track, question.id);
    } catch (...) {
    }
}

} // namespace

// The cached session is read here so that the first layout can already show it, but no timer runs
// yet: that waits for start() or the first _notify(). The user key is taken once and used for
// every cache access of this sheet.
QuestionSheetController::QuestionSheetController(ZeltoQuestion question, QuestionBankController *bank,
                                                 QuestionRuntimeSessionCache &cache, const Clock &clock,
                                                 QObject *parent)
    : QObject(parent), m_question(std::move(question)), m_bank(bank), m_cache(&cache), m_clock(&clock)
    , m_userKey(SignInScope::instance().userKey())
{
    if (m_bank)
        m_runtimeItem = m_bank->runtimeForQuestion(m_question.id);
    if (const auto cached = m_cache->activeEnvForQuestion(m_userKey, m_question.id)) {
        m_activeSession = cached->session;
        m_expireAt = cached->expireAt;
        m_remaining = QuestionRuntimeSessionCache::computeEnvRemaining(cached->expireAt, *m_clock);
    }
    // The coroutine gets its own copy of the question, so the sheet may go away while the visit is
    // being recorded.
    runDetached(recordVisit(m_question), QStringLiteral("question sheet history"));
    // Fixed for this opening: pressing the button closes the sheet.
    const QuestionProgressService *progress = m_bank ? m_bank->progress() : nullptr;
    m_done = m_bank ? m_bank->isDone(m_question) : m_question.status == QLatin1String("done");
    // Locked when the question itself arrives as done but the local progress set does not hold it:
    // there is no local mark to take back. With the id in that set, the button still offers to
    // unmark.
    m_lockedDone = m_question.status == QLatin1String("done") && !(progress && progress->isDone(m_question.id));
}

QuestionSheetController::~QuestionSheetController()
{
    m_shown = false;
}

bool QuestionSheetController::sessionLive() const
{
    // The countdown shows whole seconds, so with 999 ms left it would read 00:00; such a session
    // no longer counts as live, although its data stays until a tick finds no time left.
    return m_activeSession.has_value() && m_remaining >= std::chrono::seconds(1);
}

// ---- form state ----

void QuestionSheetController::setFlagText(const QString &text)
{
    // Setting the same text again emits nothing, so a field that writes its text back on changed()
    // does not start an endless round.
    if (text == m_flagText)
        return;
    m_flagText = text;
    _notify();
}

void QuestionSheetController::setWpText(const QString &text)
{
    if (text == m_wpText)
        return;
    m_wpText = text;
    _notify();
}

void QuestionSheetController::setSubmitting(bool submitting)
{
    if (submitting == m_submitting)
        return;
    m_submitting = submitting;
    _notify();
}

void QuestionSheetController::setShowPreview(bool show)
{
    if (show == m_showPreview)
        return;
    m_showPreview = show;
    _notify();
}

void QuestionSheetController::applyHistoryDraft(const QString &flag, const QString &wpMarkdown)
{
    if (!m_shown)
        return;
    // Both texts are stored before the first signal, so a slot that reads them back gets the new
    // draft.
    m_flagText = flag;
    m_wpText = wpMarkdown;
    emit draftApplied(flag, wpMarkdown);
    emit message(QStringLiteral("已填入历史 WP / Flag"));
    _notify();
}

// ---- texts ----

QString QuestionSheetController::headingText() const
{
    return m_question.title + QStringLiteral(" (") + m_question.id + QLatin1Char(')');
}

QString QuestionSheetController::statusText() const
{
    return QStringLiteral("环境状态：") + runtimeStatusLabel(m_runtimeItem);
}

QuestionSheetController::StatusTone QuestionSheetController::statusTone() const
{
    return runtimeStatusTone(m_runtimeItem);
}

QString QuestionSheetController::runtimeIntroText() const
{
    if (!m_runtimeItem)
        return {};
    if (!m_runtimeItem->intro.isEmpty())
        return m_runtimeItem->intro;
    return m_question.id + QStringLiteral(" 靶场环境");
}

QString QuestionSheetController::runtimeResourceText() const
{
    if (!m_runtimeItem || m_runtimeItem->resourceName.isEmpty())
        return {};
    return QStringLiteral("资源: ") + m_runtimeItem->resourceName;
}

QString QuestionSheetController::flagFormatText() const
{
    return QStringLiteral("Flag 格式：") + m_question.flagFormat;
}

QStringList QuestionSheetController::stepLines() const
{
    QStringList lines;
    for (const QString &step : m_question.steps)
        lines << QStringLiteral("•  ") + step;
    return lines;
}

QString QuestionSheetController::openButtonText() const
{
    // The running call wins over the countdown: while the look-up runs, a cached live session
    // still shows the syncing text. After it, 61 seconds left gives "开启环境（01:01）".
    if (m_syncing)
        return QStringLiteral("同步中...");
    if (m_opening)
        return QStringLiteral("开启中...");
    if (!sessionLive())
        return QStringLiteral("开启环境");
    return QStringLiteral("开启环境（") + formatCountdown(m_remaining) + QStringLiteral("）");
}

bool QuestionSheetController::openEnabled() const
{
    return !m_syncing && !m_opening && !m_closing && !sessionLive();
}

QString QuestionSheetController::closeButtonText() const
{
    return m_closing ? QStringLiteral("关闭中...") : QStringLiteral("关闭环境");
}

bool QuestionSheetController::closeEnabled() const
{
    // Does not ask for a live session, unlike openEnabled(): closing without one just clears what
    // is left locally.
    return !m_syncing && !m_opening && !m_closing;
}

bool QuestionSheetController::startTrainingEnabled() const
{
    // Health plays no part here: a running but unhealthy container still allows training.
    return m_runtimeItem && m_runtimeItem->status == kRunning;
}

QString QuestionSheetController::doneButtonText() const
{
    if (m_lockedDone)
        return QStringLiteral("已完成");
    return m_done ? QStringLiteral("取消标记") : QStringLiteral("标记完成");
}

QString QuestionSheetController::envCardTitle() const
{
    return QStringLiteral("环境已开启（剩余 ") + formatCountdown(m_remaining) + QStringLiteral("）");
}

QString QuestionSheetController::accessLine() const
{
    if (!m_activeSession)
        return {};
    return runtimeAccessTitle(*m_activeSession) + QStringLiteral("：") + runtimePublicAccessLabel(*m_activeSession);
}

QString QuestionSheetController::accessHintLine() const
{
    if (!m_activeSession)
        return {};
    const QString hint = runtimeAccessHint(*m_activeSession);
    return hint.isEmpty() ? QString() : QStringLiteral("连接提示：") + hint;
}

// ---- actions ----

void QuestionSheetController::start()
{
    // May be called again: the flags below let each request go out once per controller, and the
    // countdown start has its own guard.
    _maybeStartCountdown();
    if (!m_refreshStarted) {
        m_refreshStarted = true;
        runDetached(refreshAvailability(), QStringLiteral("question sheet availability"));
    }
    if (!m_syncStarted) {
        m_syncStarted = true;
        runDetached(syncSession(), QStringLiteral("question sheet session look-up"));
    }
}

QCoro::Task<> QuestionSheetController::refreshAvailability()
{
    // The controller can be deleted while the coroutine waits, so the later test goes through this
    // pointer and not through a member. The bank has its own pointer for the same reason.
    QPointer<QuestionSheetController> self(this);
    QPointer<QuestionBankController> bank = m_bank;
    if (bank) {
        try {
            co_await bank->refreshRuntimeAvailability();
        } catch (...) {
            // The refresh leaves an empty index when it fails; nothing to show.
        }
    }
    if (!self || !m_shown)
        co_return;
    if (bank)
        m_runtimeItem = bank->runtimeForQuestion(m_question.id);
    // Reached with a failed refresh or without a bank as well, so the loading state ends in those
    // cases too.
    m_loadingRuntime = false;
    _notify();
}

// Replaces what the cache suggested with the platform's answer. There are three ends: a failed
// call keeps the present session, no usable session drops it, and a live one is cached and shown.
// Each of them clears m_syncing before notifying, as both environment buttons stay disabled while
// it is set.
QCoro::Task<> QuestionSheetController::syncSession()
{
    if (!m_shown)
        co_return;
    QPointer<QuestionSheetController> self(this);
    m_syncing = true;
    _notify();

    // Copied into the coroutine and then into the lambda, so neither needs the sheet's question
    // after the wait.
    const QString questionId = m_question.id;
    std::optional<ZeltoQuestionRuntimeSessionOpen> answer;
    std::exception_ptr failure;
    try {
        // Built in statements of their own: GCC 12 mishandles lambdas with
        // captured texts inside a co_await expression.
        PubApiTask<std::optional<ZeltoQuestionRuntimeSessionOpen>> read = [questionId](ZeltoPubApi &api) {
            return api.getPrivateQuestionRuntimeSession(questionId);
        };
        auto pending = PubApiExecutor::runWithOptionalLocalFallback(read, false);
        answer = co_await std::move(pending);
    } catch (...) {
        // Only stored here, because the check that the sheet still exists has to come before any
        // handling of the failure.
        failure = std::current_exception();
    }
    if (!self || !m_shown)
        co_return;

    if (failure) {
        // The sheet keeps what it showed.
        m_syncing = false;
        // Just a 401 yields a text; other look-up failures pass without a message.
        if (const auto text = lookupFailureMessage(failure))
            emit message(*text);
        _notify();
        co_return;
    }
    // An answer without a session id names no environment that could be
    // closed or used: it counts as none.
    if (answer && isBlank(answer->sessionId))
        answer.reset();
    std::optional<QDateTime> expireAt;
    std::chrono::milliseconds remaining{0};
    if (answer) {
        expireAt = resolveEnvExpireAt(answer->expiresAt, *m_clock);
        remaining = QuestionRuntimeSessionCache::computeEnvRemaining(*expireAt, *m_clock);
    }
    // Also removes a session that the constructor took from the cache, so an environment that
    // ended elsewhere disappears from the sheet.
    if (!answer || remaining.count() <= 0) {
        _dropSession();
        m_syncing = false;
        _notify();
        co_return;
    }
    // The key is the user of this sheet's construction. An answer arriving after a change of
    // sign-in is therefore filed under the earlier user's key.
    m_cache->cacheActiveEnv(m_userKey, *expireAt, questionId, *answer);
    m_activeSession = std::move(answer);
    m_expireAt = expireAt;
    m_remaining = remaining;
    // The next build starts the countdown for this session.
    m_countdownStarted = false;
    m_syncing = false;
    // With m_countdownStarted false again, this call sets up a timer for the new session if at
    // least one second is left; startEnvCountdown() first removes the one that ran for the cached
    // session.
    _notify();
}

// Asks the platform for an environment and, on success, caches it, shows it and starts its
// countdown. The test of openEnabled() makes a second press during a running call, or one beside a
// live session, do nothing. A failure leaves the cache and the session members as they were.
QCoro::Task<> QuestionSheetController::openEnvironment()
{
    if (!m_shown || !openEnabled())
        co_return;
    QPointer<QuestionSheetController> self(this);
    m_opening = true;
    _notify();

    const QString questionId = m_question.id;
    ZeltoQuestionRuntimeSessionOpen session;
    std::exception_ptr failure;
    try {
        PubApiTask<ZeltoQuestionRuntimeSessionOpen> open = [questionId](ZeltoPubApi &api) {
            return api.openPrivateQuestionRuntimeSession(questionId);
        };
        auto pending = PubApiExecutor::runWithOptionalLocalFallback(open, false);
        session = co_await std::move(pending);
    } catch (...) {
        failure = std::current_exception();
    }
    // Closed before the answer: the environment is neither cached nor shown;
    // the next opening's look-up finds it.
    if (!self || !m_shown)
        co_return;
    // Without an id the environment could never be closed or used.
    if (!failure && isBlank(session.sessionId))
        failure = std::make_exception_ptr(PlainError(QStringLiteral("平台未返回环境会话 ID")));
    if (failure) {
        m_opening = false;
        emit message(openFailureMessage(failure));
        _notify();
        co_return;
    }

    const QDateTime expireAt = resolveEnvExpireAt(session.expiresAt, *m_clock);
    m_cache->cacheActiveEnv(m_userKey, expireAt, questionId, session);
    cancelEnvCountdown();
    m_activeSession = std::move(session);
    m_expireAt = expireAt;
    // If the given expiry has already passed this is zero, and the first tick of the timer started
    // below removes the session again.
    m_remaining = QuestionRuntimeSessionCache::computeEnvRemaining(expireAt, *m_clock);
    // Set before _notify(), which would otherwise start the countdown a second time.
    m_countdownStarted = true;
    m_opening = false;
    startEnvCountdown();
    emit message(QStringLiteral("环境已开启，限时 30 分钟"));
    _notify();
}

// Ends the environment on the platform first and drops the local copy only once the platform has
// closed it or no longer knows it.
QCoro::Task<> QuestionSheetController::closeEnvironment()
{
    if (!m_shown || !closeEnabled())
        co_return;
    const QString sessionId = m_activeSession ? trimText(m_activeSession->sessionId) : QString();
    // Without an id there is nothing to name to the platform, so only the local state is cleared,
    // with no call and no message.
    if (sessionId.isEmpty()) {
        _dropSession();
        _notify();
        co_return;
    }
    QPointer<QuestionSheetController> self(this);
    m_closing = true;
    _notify();

    std::exception_ptr failure;
    try {
        PubApiTask<bool> close = [sessionId](ZeltoPubApi &api) { return api.closeQuestionRuntimeSession(sessionId); };
        auto pending = PubApiExecutor::runWithOptionalLocalFallback(close, false);
        co_await std::move(pending);
    } catch (...) {
        failure = std::current_exception();
    }
    // Gone before the answer: the cache entry stays; the next opening's
    // look-up removes it.
    if (!self || !m_shown)
        co_return;
    // A session the platform does not know is as good as closed; only the message tells the two
    // cases apart.
    if (!failure || closeCountsAsClosed(failure)) {
        _dropSession();
        m_closing = false;
        emit message(failure ? QStringLiteral("环境已失效，已清理本地状态") : QStringLiteral("环境已关闭"));
        _notify();
        co_return;
    }
    // After other failures the session, its cache entry and the countdown stay, so the user can
    // try to close it again.
    m_closing = false;
    emit message(closeFailureMessage(failure));
    _notify();
}

void QuestionSheetController::startEnvCountdown()
{
    // Removing the old timer first keeps at most one running, however often this is called.
    cancelEnvCountdown();
    if (!m_expireAt)
        return;
    m_countdownTimer = new QTimer(this);
    m_countdownTimer->setInterval(kCountdownIntervalMs);
    connect(m_countdownTimer, &QTimer::timeout, this, &QuestionSheetController::tickCountdown);
    m_countdownTimer->start();
}

void QuestionSheetController::cancelEnvCountdown()
{
    if (!m_countdownTimer)
        return;
    m_countdownTimer->stop();
    // The tick handler calls this from the timer's own timeout signal. Deleting the timer directly
    // would destroy the sender while it is still emitting.
    m_countdownTimer->deleteLater();
    m_countdownTimer = nullptr;
}

void QuestionSheetController::tickCountdown()
{
    if (!m_shown || !m_expireAt) {
        cancelEnvCountdown();
        return;
    }
    // Worked out from the expiry and the clock each time, not counted down by the interval, so
    // late or skipped ticks add no error.
    const auto left = QuestionRuntimeSessionCache::computeEnvRemaining(*m_expireAt, *m_clock);
    if (left.count() > 0) {
        m_remaining = left;
        _notify();
        return;
    }
    // Time is up: nothing is sent to the platform, only the cache entry and the members are
    // cleared. m_countdownStarted stays as it is, which does no harm to a later opening because
    // openEnvironment() starts its timer itself.
    cancelEnvCountdown();
    m_cache->clearActiveEnv(m_userKey, m_question.id);
    m_activeSession.reset();
    m_expireAt.reset();
    m_remaining = std::chrono::milliseconds(0);
    _notify();
}

// Hands the change to the bank and leaves m_done alone, so the button text of this opening does
// not flip.
void QuestionSheetController::toggleDone()
{
    if (!m_bank || m_lockedDone)
        return;
    runDetached(m_bank->toggleDone(m_question.id), QStringLiteral("question sheet done mark"));
}

QString QuestionSheetController::downloadQuestionInfoPlaceholder()
{
    const QString text = questionInfoText(m_question);
    // Only the message depends on the sheet being shown; the caller gets the text in either case.
    if (m_shown)
        emit message(QStringLiteral("下载占位：题目信息已复制到剪贴板"));
    return text;
}

void QuestionSheetController::dispose()
{
    // The object may live on after this. Coroutines still waiting see the flag and stop without
    // touching the state, and _maybeStartCountdown() starts no new timer.
    m_shown = false;
    cancelEnvCountdown();
}

// Runs on every _notify(), so it has to be cheap and harmless when repeated: it does something
// only for a shown sheet with a session, a known expiry and at least one second left, and only
// until the flag is set.
void QuestionSheetController::_maybeStartCountdown()
{
    if (!m_shown || m_countdownStarted || !m_activeSession || !m_expireAt || m_remaining < std::chrono::seconds(1))
        return;
    m_countdownStarted = true;
    startEnvCountdown();
}

// Clears cache and members together so that the next opening does not bring the session back. It
// does not notify: callers first reset their own busy flag and then notify once with the final
// state.
void QuestionSheetController::_dropSession()
{
    cancelEnvCountdown();
    m_cache->clearActiveEnv(m_userKey, m_question.id);
    m_activeSession.reset();
    m_expireAt.reset();
    m_remaining = std::chrono::milliseconds(0);
    m_countdownStarted = false;
}

void QuestionSheetController::_notify()
{
    // What a rebuild of the sheet does before laying out.
    _maybeStartCountdown();
    emit changed();
}

// ---- rules ----

QString QuestionSheetController::formatCountdown(std::chrono::milliseconds duration)
{
    // The cast cuts off part seconds: 3725900 ms gives 3725 s, that is 1 h, 2 min and 5 s, shown
    // as "01:02:05". Below one hour the hours are left out, so 65 s is "01:05".
    qint64 total = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    total = std::clamp<qint64>(total, 0, kMaxCountdownSeconds);
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const qint64 seconds = total % 60;
    if (hours == 0)
        return twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
}

// A missing or unreadable time does not fail the opening: the session then gets the fallback
// lifetime, counted from now. Both branches return local time, which changes the display but not
// the instant.
QDateTime QuestionSheetController::resolveEnvExpireAt(const QString &expiresAt, const Clock &clock)
{
    if (const auto parsed = timestamps::parseIso(expiresAt); parsed && parsed->isValid())
        return parsed->toLocalTime();
    return clock.now().addMSecs(kFallbackLifetimeMs).toLocalTime();
}

QString QuestionSheetController::runtimeStatusLabel(const std::optional<ZeltoQuestionRuntimeItem> &item)
{
    if (!item)
        return QStringLiteral("未发现运行容器");
    if (item->status == kRunning) {
        if (item->health == QLatin1String("healthy"))
            return QStringLiteral("运行中（健康）");
        if (item->health == kUnhealthy)
            return QStringLiteral("运行中（异常）");
        // A running container with any other health text, or none, gets the plain label.
        return QStringLiteral("运行中");
    }
    if (item->status == QLatin1String("stopped"))
        return QStringLiteral("已停止");
    return QStringLiteral("状态未知");
}

QuestionSheetController::StatusTone
QuestionSheetController::runtimeStatusTone(const std::optional<ZeltoQuestionRuntimeItem> &item)
{
    if (!item)
        return StatusTone::Muted;
    // Only "unhealthy" is red; unknown health on a running container still shows green.
    if (item->status == kRunning)
        return item->health == kUnhealthy ? StatusTone::Red : StatusTone::Green;
    // An unhealthy container that is not running is red too, although its label does not mention
    // health.
    return item->health == kUnhealthy ? StatusTone::Red : StatusTone::Muted;
}

QString QuestionSheetController::runtimeAccessTitle(const ZeltoQuestionRuntimeSessionOpen &session)
{
    // The same condition as in runtimePublicAccessLabel(); change both together, or the title
    // could say public above an internal address.
    if (!trimText(session.publicHost).isEmpty() && !session.publicPorts.isEmpty())
        return QStringLiteral("公网入口");
    return QStringLiteral("内网入口");
}

QString QuestionSheetController::runtimePublicAccessLabel(const ZeltoQuestionRuntimeSessionOpen &session)
{
    const QString publicHost = trimText(session.publicHost);
    if (!publicHost.isEmpty() && !session.publicPorts.isEmpty())
        return joinedAddresses(publicHost, session.publicPorts);
    // The internal host name comes before the IP. With neither, the label says that the address is
    // still to be assigned; with a host but no ports, the host stands alone.
    QString host = trimText(session.targetHost);
    if (host.isEmpty())
        host = trimText(session.targetIp);
    if (host.isEmpty())
        return QStringLiteral("待分配");
    if (session.targetPorts.isEmpty())
        return host;
    return joinedAddresses(host, session.targetPorts);
}

QString QuestionSheetController::runtimeAccessHint(const ZeltoQuestionRuntimeSessionOpen &session)
{
    // The public hint wins whenever it is not blank, even if the address line shows the internal
    // entry.
    const QString publicHint = trimText(session.publicAccessHint);
    if (!publicHint.isEmpty())
        return publicHint;
    return trimText(session.accessHint);
}

QString QuestionSheetController::questionInfoText(const ZeltoQuestion &question)
{
    const QStringList lines{
        QStringLiteral("id: ") + question.id,
        QStringLiteral("title: ") + question.title,
        QStringLiteral("track: ") + question.track,
        QStringLiteral("difficulty: ") + question.difficulty,
        QStringLiteral("points: ") + QString::number(question.points),
        QStringLiteral("flag_format: ") + question.flagFormat,
        QStringLiteral("tags: ") + question.tags.join(QStringLiteral(", ")),
    };
    return lines.join(QLatin1Char('\n'));
}

// Picks the text from the most specific case to the most general. A 500 whose body has no error
// name ends in "server_error(500)"; a failure that is not an HTTP error is described by its own
// text.
QString QuestionSheetController::openFailureMessage(const std::exception_ptr &failure)
{
    std::optional<HttpError> holder;
    if (const HttpError *error = httpErrorIn(failure, holder)) {
        const int status = apiErrorStatus(*error);
        if (status == 401)
            return QStringLiteral("登录已失效，请重新登录后再开启环境");
        // A 409 with another name falls through to the general text, which then carries that name.
        if (status == 409 && apiErrorName(*error) == QLatin1String("runtime_not_ready"))
            return QStringLiteral("环境尚未就绪，请稍后再试");
        return QStringLiteral("开启 Private 环境失败：") + apiErrorNameOrStatus(*error);
    }
    return QStringLiteral("开启 Private 环境失败：") + describeError(failure);
}

bool QuestionSheetController::closeCountsAsClosed(const std::exception_ptr &failure)
{
    std::optional<HttpError> holder;
    const HttpError *error = httpErrorIn(failure, holder);
    // Status and name must both match: a 404 without this name may mean something other than a
    // vanished session, so the local state is then kept.
    return error && apiErrorStatus(*error) == 404 && apiErrorName(*error) == QLatin1String("session_not_found");
}

QString QuestionSheetController::closeFailureMessage(const std::exception_ptr &failure)
{
    std::optional<HttpError> holder;
    if (const HttpError *error = httpErrorIn(failure, holder)) {
        // closeEnvironment() treats this case as closed before it asks for a failure text. The
        // same wording stands there, so a change belongs in both places.
        if (closeCountsAsClosed(failure))
            return QStringLiteral("环境已失效，已清理本地状态");
        if (apiErrorStatus(*error) == 401)
            return QStringLiteral("登录已失效，请重新登录后再关闭环境");
        return QStringLiteral("关闭环境失败：") + apiErrorNameOrStatus(*error);
    }
    return QStringLiteral("关闭环境失败：") + describeError(failure);
}

// An empty result tells the caller to stay silent, as the look-up was not started by the user and
// the sheet keeps its state.
std::optional<QString> QuestionSheetController::lookupFailureMessage(const std::exception_ptr &failure)
{
    if (httpStatusOf(failure) == 401)
        return QStringLiteral("登录状态已过期，请重新登录");
    return std::nullopt;
}

} // namespace zl
