#pragma once

#include "services/core/app_config.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zl {

// Keeps AppConfig in "config.json" of the per-user folder. Stateless: every
// call reads the file again.
class AppConfigStore {
public:
    // Never fails: a missing or damaged file gives the defaults. When the
    // per-user file gives nothing, a copy at the older location is moved here.
    QCoro::Task<AppConfig> load() const;
    // Throws PlainError when the folder or the file cannot be written.
    QCoro::Task<> save(AppConfig config) const;

private:
    static QString configFile(bool legacyPath = false);
    // None when the file is missing or does not hold an object; throws when it
    // cannot be read or decoded or holds a value of the wrong type.
    static std::optional<AppConfig> readConfigFromFile(const QString &path);
    static void writeConfig(const AppConfig &config);
};

} // namespace zl
