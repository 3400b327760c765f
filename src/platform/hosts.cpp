/*
 * Picks each host at call time: the environment variable wins unless trimming leaves it empty,
 * else the compiled-in default; nothing is cached between calls.
 */
#include "platform/hosts.h"

#include "platform/text.h"

#include <QtGlobal>

namespace zl::hosts {

namespace {
QString pick(const char *env, const char *builtIn)
{
    const QString v = trimText(qEnvironmentVariable(env));
    return v.isEmpty() ? QString::fromUtf8(builtIn) : v;
}
} // namespace

QString apiHost() { return pick("ZLDK_API_HOST", ZLDK_DEFAULT_API_HOST); }
QString secondApiHost() { return pick("ZLDK_SECOND_API_HOST", ZLDK_DEFAULT_SECOND_API_HOST); }
QString webHost() { return pick("ZLDK_WEB_HOST", ZLDK_DEFAULT_WEB_HOST); }

} // namespace zl::hosts
