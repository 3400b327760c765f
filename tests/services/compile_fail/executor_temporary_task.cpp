// Must not compile: a lambda built inside the co_await holds heap data that
// GCC 12 frees before the task is done with it. The test that builds this file
// expects the executor's static_assert message.
#include "services/core/pub_api_executor.h"

namespace {

QCoro::Task<int> countTopics(QString prefix)
{
    const auto list = co_await zl::PubApiExecutor::runWithOptionalLocalFallback(
        [prefix](zl::ZeltoPubApi &api) { return api.listTopics(); }, false);
    co_return int(list.items.size()) + int(prefix.size());
}

} // namespace

int main()
{
    countTopics(QStringLiteral("unused"));
    return 0;
}
