#pragma once

#include "api/pub/zelto_pub_api.h"
#include "platform/clock.h"
#include "services/search/search_hit.h"
#include "services/search/search_index_entry.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>

namespace zl {

// The in-memory index of the global search over the fixed pages, questions,
// articles and blog posts, project updates, topics and the user's groups,
// read from the platform (or the packed data) and kept for `indexTtl`.
//
// The index belongs to the sign-in it was read with: it is rebuilt when the
// stored token differs from the one it was built with, and invalidate()
// (which the shell calls after every sign-in change) also discards builds
// still running, so one user's groups never reach another user's results.
//
// Running work holds the service's state, not the service: destroying or
// disposing the service while a build runs is safe.
class GlobalSearchService {
public:
    static constexpr std::chrono::milliseconds defaultIndexTtl{45'000};
    static constexpr int defaultLimit = 24;

    // What one build reads, in the order the index lists it.
    struct ReadResults {
        QList<ZeltoQuestion> questions;
        QList<ZeltoArticle> blogPosts;
        QList<ZeltoArticle> articles;
        QList<ZeltoProjectUpdate> projects;
        QList<ZeltoTopic> topics;
        QList<ZeltoSocialGroup> groups;
    };

    // `api` is a network-mode client; the service sets the stored token on it
    // before each build and closes it in dispose().
    GlobalSearchService(std::unique_ptr<ZeltoPubApi> api, bool allowLocalFallback,
                        std::chrono::milliseconds indexTtl = defaultIndexTtl,
                        const Clock &clock = Clock::system());
    ~GlobalSearchService();
    GlobalSearchService(const GlobalSearchService &) = delete;
    GlobalSearchService &operator=(const GlobalSearchService &) = delete;

    bool allowLocalFallback() const;
    std::chrono::milliseconds indexTtl() const;

    // Makes sure a fresh index exists. Fails when the platform reads fail with
    // anything but 401/403 while the fall-back is not allowed, or when the
    // packed reads fail; the previous index then stays.
    QCoro::Task<> warmup(bool force = false);
    // The same, started and not awaited: a failure goes to the error log.
    void warmupDetached(bool force = false);

    // The hits for `query`: an empty query gives the first ten entries
    // unscored; otherwise the best `limit` entries with a positive score.
    QCoro::Task<QList<SearchHit>> search(QString query, int limit = defaultLimit);

    // Forgets the index and its time; builds running now are discarded.
    void invalidate();
    // Closes the client. Running builds end without effect.
    void dispose();

    // The hits of `query` over `entries`, as search() answers them; pure,
    // so it runs on a worker.
    static QList<SearchHit> _rank(const QList<SearchIndexEntry> &entries, const QString &query, int limit);

    // The index as built from one set of read results.
    static QList<SearchIndexEntry> _consumeResults(const ReadResults &results);

    // Shared with running builds and searches; defined in the source file.
    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace zl
