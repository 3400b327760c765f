#pragma once

#include "services/startup/home_preload_snapshot.h"
#include "services/startup/question_bank_preload_snapshot.h"

#include <QCoroTask>

#include <memory>

namespace zl {

// The first data of the home and question bank tabs, loaded under the launch
// splash and kept for the rest of the process until the signed-in user
// changes. One instance per process.
class BootstrapPreloadStore {
public:
    static BootstrapPreloadStore &instance();

    BootstrapPreloadStore(const BootstrapPreloadStore &) = delete;
    BootstrapPreloadStore &operator=(const BootstrapPreloadStore &) = delete;

    // Never fail; none when the reads failed (nothing is kept then, so a later
    // call tries again). The reads fall back to the packed data whatever the
    // user's setting.
    QCoro::Task<std::shared_ptr<const HomePreloadSnapshot>> preloadHome();
    QCoro::Task<std::shared_ptr<const QuestionBankPreloadSnapshot>> preloadQuestionBank();

    // The kept snapshots, none when absent.
    std::shared_ptr<const HomePreloadSnapshot> homeSnapshot() const { return m_homeSnapshot; }
    std::shared_ptr<const QuestionBankPreloadSnapshot> questionBankSnapshot() const
    {
        return m_questionBankSnapshot;
    }

    // Forgets both snapshots. A load in progress still keeps its own when it ends.
    void clear();
    // Grows with every clear(): a holder of a snapshot taken earlier compares
    // it to tell whether its copy belongs to a sign-in that has gone.
    quint64 clearCount() const { return m_clearCount; }

private:
    BootstrapPreloadStore() = default;

    std::shared_ptr<const HomePreloadSnapshot> m_homeSnapshot;
    std::shared_ptr<const QuestionBankPreloadSnapshot> m_questionBankSnapshot;
    quint64 m_clearCount = 0;
};

} // namespace zl
