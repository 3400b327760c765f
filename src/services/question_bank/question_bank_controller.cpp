/*
 * Holds the question bank's data in memory, fetches it through short coroutine reads and announces
 * changes through one gate that falls silent after disposal. A full reload fetches questions
 * first, then runtime availability, then one page of resources, and only a failure of the first
 * step becomes the visible error. Question filters work on the list in memory, while resource
 * filters and paging trigger new reads. Each kind of read takes a sequence number before it waits
 * and compares it afterwards, so an overtaken answer changes nothing. Solved marks live in a
 * separate progress service, which is replaced as a whole when the configuration changes.
 */
#include "services/question_bank/question_bank_controller.h"

#include "api/pub/zelto_pub_api.h"
#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "services/core/pub_api_executor.h"
#include "services/question_bank/question_progress_service.h"

#include <algorithm>
#include <exception>

namespace zl {

namespace {

// Stands for "no filter" in both the track and the resource type. It must stay equal to the
// header's initial values of m_track and m_resourceType, which are written there as separate
// literals.
const QString kAll = QStringLiteral("All");

// Both reads start at once and both are awaited before anything fails, so no
// read is left running on a client the executor is about to close.
QCoro::Task<QList<ZeltoQuestion>> readQuestionsAndTopics(ZeltoPubApi &api)
{
    QCoro::Task<ZeltoPubList<ZeltoQuestion>> questions =
        api.listQuestions(QuestionBankController::kQuestionPageSize);
    QCoro::Task<ZeltoPubList<ZeltoTopic>> topics = api.listTopics();
    // The first failure is kept while the second task is still awaited. If both reads fail, the
    // questions' error is the one rethrown.
    std::exception_ptr failure;
    QList<ZeltoQuestion> items;
    try {
        items = (co_await questions).items;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        // The topics are not kept, but they must arrive as a topic list.
        (void)co_await topics;
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return items;
}

// Turns raw values into filter choices: "b", "", "a", "b" becomes "All", "a", "b". The entry for
// no filter is prepended after sorting so that it stays first.
QStringList allFollowedBySorted(QStringList values)
{
    values.removeAll(QString());
    values.removeDuplicates();
    std::sort(values.begin(), values.end());   // by UTF-16 code unit
    values.prepend(kAll);
    return values;
}

} // namespace

QuestionBankController::QuestionBankController(bool allowLocalFallback,
                                               std::shared_ptr<const QuestionBankPreloadSnapshot> preload,
                                               QObject *parent)
    : QObject(parent), m_allowLocalFallback(allowLocalFallback), m_preload(std::move(preload))
{
}

QuestionBankController::~QuestionBankController()
{
    // After dispose() this finds no service and does nothing; it matters when the controller is
    // destroyed without having been disposed.
    _releaseProgressService();
}

// ---- derived values ----

bool QuestionBankController::passesFilters(const ZeltoQuestion &question) const
{
    // The track must match exactly, including case, whereas the keyword below ignores case and
    // outer blanks.
    if (m_track != kAll && question.track != m_track)
        return false;
    const QString needle = trimText(m_keyword).toLower();
    if (needle.isEmpty())
        return true;
    // One text joined with single spaces: a keyword may run across fields.
    const QString haystack = QStringList{question.id, question.title, question.track,
                                         question.tags.join(QLatin1Char(' ')), question.description}
                                 .join(QLatin1Char(' '))
                                 .toLower();
    // With the tags "graph" and "dp", the keyword " Graph DP " is reduced to "graph dp" and
    // matches across the two tags.
    return haystack.contains(needle);
}

QList<ZeltoQuestion> QuestionBankController::filteredQuestions() const
{
    QList<ZeltoQuestion> out;
    for (const ZeltoQuestion &q : m_questions) {
        if (passesFilters(q))
            out.push_back(q);
    }
    return out;
}

// Built from the whole list rather than the filtered one, so choosing a track does not remove the
// other tracks from the choices.
QStringList QuestionBankController::tracks() const
{
    QStringList values;
    for (const ZeltoQuestion &q : m_questions)
        values.push_back(q.track);
    return allFollowedBySorted(values);
}

// Knows only the resource page in memory, so the choices can change when another page is loaded.
QStringList QuestionBankController::resourceTypes() const
{
    QStringList values;
    for (const ZeltoResource &r : m_resources)
        values.push_back(r.type);
    return allFollowedBySorted(values);
}

int QuestionBankController::total() const
{
    return int(m_questions.size());
}

// Looks at the question's status alone. An open question that also carries a solved mark counts
// here and in done(), so the two need not add up to total().
int QuestionBankController::open() const
{
    return int(std::count_if(m_questions.cbegin(), m_questions.cend(),
                             [](const ZeltoQuestion &q) { return q.status == QLatin1String("open"); }));
}

int QuestionBankController::done() const
{
    return int(std::count_if(m_questions.cbegin(), m_questions.cend(),
                             [this](const ZeltoQuestion &q) { return isDone(q); }));
}

// Returns a copy, so the result stays valid when a later availability read replaces the index. A
// blank id gives none without a lookup.
std::optional<ZeltoQuestionRuntimeItem> QuestionBankController::runtimeForQuestion(const QString &questionId) const
{
    const QString key = trimText(questionId);
    if (key.isEmpty())
        return std::nullopt;
    if (const ZeltoQuestionRuntimeItem *item = m_runtimeByQuestionId.find(key))
        return *item;
    return std::nullopt;
}

// Either source is enough: the status that came with the question or the progress service's mark.
// Clearing the mark therefore leaves a question with status "done" solved.
bool QuestionBankController::isDone(const ZeltoQuestion &question) const
{
    if (question.status == QLatin1String("done"))
        return true;
    return m_progress && m_progress->isDone(question.id);
}

// ---- loading ----

QCoro::Task<> QuestionBankController::initialize()
{
    if (m_disposed)
        co_return;
    // The controller may be deleted while a coroutine waits. The guard is tested before m_disposed
    // after each wait, because reading a member of a deleted object would be undefined behaviour.
    QPointer<QuestionBankController> self(this);
    // The solved marks, the platform's included, are in before the first load.
    co_await _resetProgressService();
    if (!self || m_disposed)
        co_return;
    co_await reload();
}

QCoro::Task<> QuestionBankController::updateConfig(bool allowLocalFallback)
{
    if (m_disposed || allowLocalFallback == m_allowLocalFallback)
        co_return;
    // Set before the first wait, so the reload below already reads with the new value.
    m_allowLocalFallback = allowLocalFallback;
    QPointer<QuestionBankController> self(this);
    co_await _resetProgressService();
    if (!self || m_disposed)
        co_return;
    co_await reload();
}

QCoro::Task<> QuestionBankController::reload()
{
    if (m_disposed)
        co_return;
    QPointer<QuestionBankController> self(this);
    // If a second reload starts while the first waits, the numbers are 1 and 2. The first then
    // sees that 1 is no longer current and leaves without touching the error or the loading flag,
    // which belong to the second.
    const quint64 seq = ++m_reloadSeq;

    if (m_preload) {
        // The snapshot is moved out before use, so it serves one reload and the next one goes to
        // the API. This path never waits, so its results are in place when the call returns.
        const std::shared_ptr<const QuestionBankPreloadSnapshot> snapshot = std::move(m_preload);
        m_preload.reset();
        _applyPreload(*snapshot);
        m_loading = false;
        m_error.reset();
        m_loaded = true;
        _safeNotify();
        co_return;
    }

    m_loading = true;
    m_error.reset();
    _safeNotify();

    // Kept until after the check below, so the failure of an overtaken reload is not shown.
    std::exception_ptr failure;
    try {
        const PubApiTask<QList<ZeltoQuestion>> read(&readQuestionsAndTopics);
        QList<ZeltoQuestion> questions =
            co_await PubApiExecutor::runWithOptionalLocalFallback(read, m_allowLocalFallback);
        if (!self || m_disposed || seq != m_reloadSeq)
            co_return;
        _setQuestions(std::move(questions));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_disposed || seq != m_reloadSeq)
        co_return;

    if (failure) {
        // Earlier data stays; the page shows the error view over it.
        m_error = QStringLiteral("题库加载失败：") + describeError(failure);
    } else {
        // This step and the resource step catch their own read failures. The question list
        // therefore stays usable, without an error, when either of them fails.
        co_await _loadRuntimeAvailability(false);
        if (!self || m_disposed)
            co_return;
        co_await _loadResources();
        if (!self || m_disposed || seq != m_reloadSeq)
            co_return;
        m_error.reset();
        m_loaded = true;
    }
    // Reached after success and failure alike. A failure leaves m_loaded as it was, so it still
    // tells whether an earlier load succeeded.
    m_loading = false;
    _safeNotify();
}

QCoro::Task<> QuestionBankController::refreshRuntimeAvailability()
{
    if (m_disposed)
        co_return;
    QPointer<QuestionBankController> self(this);
    co_await _loadRuntimeAvailability(true);
    if (self)
        _safeNotify();
}

QCoro::Task<> QuestionBankController::_loadRuntimeAvailability(bool force)
{
    if (m_disposed)
        co_return;
    QPointer<QuestionBankController> self(this);
    // Counted apart from reloads, so a forced refresh overtakes an older availability read without
    // discarding a question list still on its way.
    const quint64 seq = ++m_availabilitySeq;
    std::optional<RuntimeAvailabilityIndex> index;
    try {
        // A runtime never comes from packed data.
        const auto read = [force](ZeltoPubApi &api) { return api.getQuestionRuntimeAvailability(force); };
        const ZeltoQuestionRuntimeAvailability availability =
            co_await PubApiExecutor::runWithOptionalLocalFallback(read, false);
        index = RuntimeAvailabilityIndex::build(availability.items);
    } catch (...) {
        index.reset();
    }
    if (!self || m_disposed || seq != m_availabilitySeq)
        co_return;
    // A failure drops the earlier index: no environment is shown as ready.
    if (index)
        m_runtimeByQuestionId = std::move(*index);
    else
        m_runtimeByQuestionId = RuntimeAvailabilityIndex();
}

QCoro::Task<> QuestionBankController::_loadResources()
{
    if (m_disposed)
        co_return;
    QPointer<QuestionBankController> self(this);
    const quint64 seq = ++m_resourceSeq;
    // Page, type and keyword are copied before the wait, so the request keeps one consistent set
    // of values even if the user changes a filter meanwhile.
    const int page = m_resourcePage;
    std::optional<QString> type;
    if (m_resourceType != kAll)
        type = m_resourceType;
    std::optional<QString> query;
    if (const QString trimmed = trimText(m_resourceKeyword); !trimmed.isEmpty())
        query = trimmed;

    std::optional<ZeltoPubList<ZeltoResource>> answer;
    try {
        // The task is built in statements of its own: GCC 12 copies a
        // temporary of a co_await expression into the frame without its copy
        // constructor, which breaks the shared texts the lambda holds.
        PubApiTask<ZeltoPubList<ZeltoResource>> read = [page, type, query](ZeltoPubApi &api) {
            return api.listResources(page, type, query);
        };
        QCoro::Task<ZeltoPubList<ZeltoResource>> pending =
            PubApiExecutor::runWithOptionalLocalFallback(read, m_allowLocalFallback);
        answer = co_await std::move(pending);
    } catch (...) {
        answer.reset();
    }
    // When the keyword goes from "gr" to "gra", the answer for "gr" carries the older number and
    // is dropped, even if it arrives last.
    if (!self || m_disposed || seq != m_resourceSeq)
        co_return;
    if (answer) {
        _setResources(std::move(answer->items), answer->meta);
    } else {
        // Nothing is reported; the page stays where it was, with no entries.
        _setResources({}, ZeltoPubMeta{1, kResourcePageSize, 0, false});
    }
}

QCoro::Task<> QuestionBankController::_loadResourcesThenNotify()
{
    QPointer<QuestionBankController> self(this);
    co_await _loadResources();
    if (self)
        _safeNotify();
}

QCoro::Task<> QuestionBankController::_resetProgressService()
{
    if (m_disposed)
        co_return;
    _releaseProgressService();
    // The service sets the stored token on its client itself.
    auto *service = new QuestionProgressService(std::make_unique<ZeltoPubApi>(ZeltoPubMode::network), this);
    // Stored and connected before initialize() runs, so changes announced during initialization
    // already reach the page.
    m_progress = service;
    connect(service, &QuestionProgressService::changed, this, &QuestionBankController::_onProgressChanged);
    // Awaited through the local pointer, since another reset may replace m_progress in the
    // meantime.
    co_await service->initialize();
}

void QuestionBankController::_releaseProgressService()
{
    if (!m_progress)
        return;
    QuestionProgressService *old = m_progress;
    // Cleared and disconnected before dispose(), so nothing the old service emits while closing
    // comes back to this controller.
    m_progress = nullptr;
    disconnect(old, nullptr, this, nullptr);
    old->dispose();
    // Later: a toggle or initialize of the old service may still be on the stack.
    old->deleteLater();
}

void QuestionBankController::_applyPreload(const QuestionBankPreloadSnapshot &snapshot)
{
    // The snapshot's topics are not used.
    _setQuestions(snapshot.questions);
    m_runtimeByQuestionId = snapshot.runtimeByQuestionId;
    _setResources(snapshot.resources, snapshot.resourcesMeta);
}

void QuestionBankController::_setQuestions(QList<ZeltoQuestion> questions)
{
    m_questions = std::move(questions);
    // Grows even when the new list equals the old one: it marks a replacement, not a difference.
    ++m_questionsGeneration;
}

void QuestionBankController::_setResources(QList<ZeltoResource> resources, ZeltoPubMeta meta)
{
    m_resources = std::move(resources);
    m_resourcesMeta = meta;
    ++m_resourcesGeneration;
}

void QuestionBankController::_safeNotify()
{
    if (!m_disposed)
        emit changed();
}

void QuestionBankController::_onProgressChanged()
{
    _safeNotify();
}

// ---- solved marks ----

QString QuestionBankController::failureNoticeText(const QString &errorText)
{
    return QStringLiteral("完成标记未能保存：") + errorText;
}

QCoro::Task<> QuestionBankController::toggleDone(QString questionId)
{
    if (m_disposed || !m_progress)
        co_return;
    QPointer<QuestionBankController> self(this);
    // Held separately from m_progress, because a configuration change during the wait can install
    // another service. The rollback must go to the service that received the mark.
    QPointer<QuestionProgressService> service = m_progress;
    // The service's own mark decides; the question's status is not consulted.
    const bool target = !service->isDone(questionId);
    std::exception_ptr failure;
    try {
        co_await service->setDone(questionId, target);
    } catch (...) {
        failure = std::current_exception();
    }
    // Success needs no signal here; the service's own changed() is forwarded by
    // _onProgressChanged().
    if (!failure)
        co_return;
    // The mark is already in memory but not on disk (and was not sent): take
    // it back so the screen never shows a mark that would be lost.
    if (service && !service->isDisposed()) {
        try {
            co_await service->setDone(questionId, !target);
        } catch (...) {
            // The set is back as it was either way; the file never changed.
        }
    }
    if (self && !m_disposed)
        emit notice(failureNoticeText(describeError(failure)));
}

// ---- filters and paging ----

void QuestionBankController::applySearchSeed(const QString &seed)
{
    if (m_disposed)
        return;
    const QString trimmed = trimText(seed);
    if (trimmed.isEmpty())
        return;
    // Tab, track and keyword change together under one notification. The track is reset so that an
    // earlier choice cannot hide matches for the seed.
    m_tab = QStringLiteral("bank");
    m_track = kAll;
    m_keyword = trimmed;
    _safeNotify();
}

void QuestionBankController::setTab(const QString &tab)
{
    if (m_disposed || tab == m_tab)
        return;
    m_tab = tab;
    _safeNotify();
}

void QuestionBankController::setTrack(const QString &track)
{
    if (m_disposed || track == m_track)
        return;
    // Needs no read, as the filtered list is derived from memory on the next call.
    m_track = track;
    _safeNotify();
}

void QuestionBankController::setKeyword(const QString &keyword)
{
    if (m_disposed || keyword == m_keyword)
        return;
    m_keyword = keyword;
    _safeNotify();
}

void QuestionBankController::setResourceType(const QString &type)
{
    if (m_disposed || type == m_resourceType)
        return;
    m_resourceType = type;
    // Reset before the read starts: a QCoro task runs at once up to its first suspension, and by
    // then it has copied the page number.
    m_resourcePage = 1;
    runDetached(_loadResourcesThenNotify(), QStringLiteral("question bank resources"));
    _safeNotify();
}

void QuestionBankController::setResourceKeyword(const QString &keyword)
{
    // Compared untrimmed: a trailing blank starts a new read.
    if (m_disposed || keyword == m_resourceKeyword)
        return;
    m_resourceKeyword = keyword;
    m_resourcePage = 1;
    runDetached(_loadResourcesThenNotify(), QStringLiteral("question bank resources"));
    _safeNotify();
}

qint64 QuestionBankController::_resourcePageCount() const
{
    const qint64 total = m_resourcesMeta.total;
    // Rounds up: 16 entries give 2 pages and 17 give (17 + 7) / 8 = 3. After a failed read the
    // total is 0, so there are 0 pages.
    return total <= 0 ? 0 : (total + kResourcePageSize - 1) / kResourcePageSize;
}

QCoro::Task<> QuestionBankController::jumpResourcePage(int page)
{
    if (m_disposed)
        co_return;
    // The lower bound of 1 keeps the range below valid for an empty list. With 17 entries, page 9
    // becomes 3 and page 0 becomes 1.
    const int pages = int(qBound(qint64(1), _resourcePageCount(), qint64(99999)));
    const int target = qBound(1, page, pages);
    if (target == m_resourcePage)
        co_return;
    QPointer<QuestionBankController> self(this);
    m_resourcePage = target;
    co_await _loadResources();
    if (self)
        _safeNotify();
}

QCoro::Task<> QuestionBankController::nextResourcePage()
{
    // Against the whole count: the clamp to 99999 is the pager's and the jump's.
    if (m_disposed || m_resourcePage >= _resourcePageCount())
        co_return;
    QPointer<QuestionBankController> self(this);
    ++m_resourcePage;
    co_await _loadResources();
    if (self)
        _safeNotify();
}

QCoro::Task<> QuestionBankController::prevResourcePage()
{
    if (m_disposed || m_resourcePage <= 1)
        co_return;
    QPointer<QuestionBankController> self(this);
    // Does not consult the page count, so going back still works after a failed read has set the
    // total to 0.
    --m_resourcePage;
    co_await _loadResources();
    if (self)
        _safeNotify();
}

void QuestionBankController::dispose()
{
    if (m_disposed)
        return;
    // Set first, so waiting coroutines stop at their next check and no further changed() is
    // emitted. Later calls return early.
    m_disposed = true;
    _releaseProgressService();
}

} // namespace zl
