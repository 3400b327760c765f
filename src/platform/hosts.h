#pragma once

#include <QString>

namespace zl::hosts {

// host[:port] values; build configuration, overridable by the environment
// variables of the same names for development and tests.
QString apiHost();        // ZLDK_API_HOST
QString secondApiHost();  // ZLDK_SECOND_API_HOST
QString webHost();        // ZLDK_WEB_HOST

inline QString apiBaseUrl() { return QStringLiteral("https://") + apiHost() + QStringLiteral("/"); }
inline QString secondApiBaseUrl() { return QStringLiteral("https://") + secondApiHost() + QStringLiteral("/"); }
inline QString webBaseUrl() { return QStringLiteral("https://") + webHost() + QStringLiteral("/"); }

} // namespace zl::hosts
