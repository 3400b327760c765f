/*
 * Loads the first data of the home and question bank tabs and keeps one finished snapshot of each
 * in a process-wide store. A preload returns the kept snapshot if there is one; otherwise it gives
 * PubApiExecutor a read function that starts its requests together, waits for them to end and then
 * fills one record or fails as a whole. The preload turns such a failure into a null pointer and
 * stores nothing. A snapshot is complete before it is stored and is shared as const from then on.
 */
#include "services/startup/bootstrap_preload_store.h"

#include "api/pub/runtime/zelto_question_runtime_availability.h"
#include "services/core/pub_api_executor.h"

#include <exception>
#include <optional>

namespace zl {

namespace {

// Of several reads started together, the failure of the one that failed
// first. Every read is awaited to its end before the task fails, so no read
// is left running on a client that the executor is about to close.
class FirstFailure {
public:
    void note(std::exception_ptr failure)
    {
        if (!m_first)
            m_first = std::move(failure);
    }
    void rethrowIfAny() const
    {
        if (m_first)
            std::rethrow_exception(m_first);
    }

private:
    // Null until a read fails, which is what rethrowIfAny() tests.
    std::exception_ptr m_first;
};

// Turns a failed read into an empty optional and a note in the shared record. A QCoro task runs as
// soon as it is created, so calling this several times before the first co_await makes the reads
// overlap. The read is taken by value because it must live in this frame until it ends.
template<typename T>
QCoro::Task<std::optional<T>> settle(QCoro::Task<T> read, std::shared_ptr<FirstFailure> failures)
{
    try {
        co_return co_await read;
    } catch (...) {
        failures->note(std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<HomePreloadSnapshot> readHome(ZeltoPubApi &api)
{
    auto failures = std::make_shared<FirstFailure>();
    auto hero = settle(api.getHero(), failures);
    auto about = settle(api.getAbout(), failures);
    auto projects = settle(api.listProjectUpdates(1, 6), failures);
    auto blogPosts = settle(api.listBlogPosts(1, 6), failures);
    auto blogTopics = settle(api.listBlogTopics(), failures);
    auto forumThreads = settle(api.listForumThreads(1, 6, QStringLiteral("latest_reply")), failures);

    // The order of these awaits does not decide which failure is reported: if blogPosts fails
    // before hero does, its failure was noted first and is the one rethrown.
    auto heroResult = co_await hero;
    auto aboutResult = co_await about;
    auto projectsResult = co_await projects;
    auto blogPostsResult = co_await blogPosts;
    auto blogTopicsResult = co_await blogTopics;
    auto forumThreadsResult = co_await forumThreads;
    failures->rethrowIfAny();

    // From here on each optional holds a value, since an empty one implies a noted failure and
    // that has been rethrown.
    HomePreloadSnapshot snapshot;
    snapshot.hero = std::move(*heroResult);
    snapshot.about = std::move(*aboutResult);
    snapshot.projects = std::move(*projectsResult);
    snapshot.blogPosts = std::move(*blogPostsResult);
    snapshot.blogTopics = std::move(*blogTopicsResult);
    snapshot.forumThreads = std::move(*forumThreadsResult);
    co_return snapshot;
}

// The answers of the four reads in one value, as the read function returns a single result;
// preloadQuestionBank() reshapes them into the snapshot.
struct QuestionBankReads {
    ZeltoPubList<ZeltoQuestion> questions;
    ZeltoPubList<ZeltoTopic> topics;
    ZeltoQuestionRuntimeAvailability availability;
    ZeltoPubList<ZeltoResource> resources;
};

QCoro::Task<QuestionBankReads> readQuestionBank(ZeltoPubApi &api)
{
    auto failures = std::make_shared<FirstFailure>();
    auto questions = settle(api.listQuestions(50), failures);
    auto topics = settle(api.listTopics(), failures);
    auto availability = settle(api.getQuestionRuntimeAvailability(), failures);
    auto resources = settle(api.listResources(1), failures);

    auto questionsResult = co_await questions;
    auto topicsResult = co_await topics;
    auto availabilityResult = co_await availability;
    auto resourcesResult = co_await resources;
    failures->rethrowIfAny();

    co_return QuestionBankReads{std::move(*questionsResult), std::move(*topicsResult),
                                std::move(*availabilityResult), std::move(*resourcesResult)};
}

// Not a coroutine: it passes on the task of the single call, so there is nothing to settle.
QCoro::Task<ZeltoPubAuthInfo> readAuthInfo(ZeltoPubApi &api)
{
    return api.getAuthInfo();
}

} // namespace

BootstrapPreloadStore &BootstrapPreloadStore::instance()
{
    static BootstrapPreloadStore store;
    return store;
}

void BootstrapPreloadStore::clear()
{
    m_homeSnapshot.reset();
    m_questionBankSnapshot.reset();
    // Grows even when nothing was kept, because a holder compares counts and not snapshots.
    ++m_clearCount;
}

// Calls that overlap while nothing is kept each do their own read, and the one that ends last is
// the one kept.
QCoro::Task<std::shared_ptr<const HomePreloadSnapshot>> BootstrapPreloadStore::preloadHome()
{
    // Copies: QCoro moves out of a non-const lvalue handed to co_return,
    // which would empty the kept snapshot.
    if (m_homeSnapshot)
        co_return std::shared_ptr<const HomePreloadSnapshot>(m_homeSnapshot);

    std::shared_ptr<HomePreloadSnapshot> snapshot;
    try {
        // The preload always allows the packed data: a splash that ends on
        // empty tabs helps nobody.
        snapshot = std::make_shared<HomePreloadSnapshot>(
            co_await PubApiExecutor::runWithOptionalLocalFallback<HomePreloadSnapshot>(readHome, true));
    } catch (...) {
        co_return std::shared_ptr<const HomePreloadSnapshot>();
    }

    // Packed data knows no administrators, so this one never falls back.
    try {
        const ZeltoPubAuthInfo info =
            co_await PubApiExecutor::runWithOptionalLocalFallback<ZeltoPubAuthInfo>(readAuthInfo, false);
        // An answer that is not valid counts as no administrator. A failure of this read costs
        // only the flag; the home data is still kept and returned.
        snapshot->isForumAdmin = info.valid && info.isAdmin;
    } catch (...) {
        snapshot->isForumAdmin = false;
    }

    // Stored only after the flag is set, because holders see the record through a const pointer.
    m_homeSnapshot = snapshot;
    co_return std::shared_ptr<const HomePreloadSnapshot>(std::move(snapshot));
}

QCoro::Task<std::shared_ptr<const QuestionBankPreloadSnapshot>> BootstrapPreloadStore::preloadQuestionBank()
{
    if (m_questionBankSnapshot)
        co_return std::shared_ptr<const QuestionBankPreloadSnapshot>(m_questionBankSnapshot);

    std::optional<QuestionBankReads> reads;
    try {
        reads = co_await PubApiExecutor::runWithOptionalLocalFallback<QuestionBankReads>(readQuestionBank, true);
    } catch (...) {
        co_return std::shared_ptr<const QuestionBankPreloadSnapshot>();
    }

    auto snapshot = std::make_shared<QuestionBankPreloadSnapshot>();
    snapshot->questions = std::move(reads->questions.items);
    snapshot->topics = std::move(reads->topics.items);
    // Only the index goes into the snapshot; the raw availability list goes away with reads.
    snapshot->runtimeByQuestionId = RuntimeAvailabilityIndex::build(reads->availability.items);
    snapshot->resources = std::move(reads->resources.items);
    snapshot->resourcesMeta = reads->resources.meta;

    m_questionBankSnapshot = snapshot;
    co_return std::shared_ptr<const QuestionBankPreloadSnapshot>(std::move(snapshot));
}

} // namespace zl
