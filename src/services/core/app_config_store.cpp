/*
 * Reads and writes the settings as one JSON object, trying the per-user path before the legacy
 * one. A load that finds settings only at the legacy path writes them to the per-user path and
 * then removes the old copy, so the next load ends at its first read. A save writes the whole
 * object from the given value and merges nothing.
 */
#include "services/core/app_config_store.h"

#include "platform/atomic_file.h"
#include "platform/json_file.h"
#include "platform/user_paths.h"

namespace zl {

namespace {
const QString kFileName = QStringLiteral("config.json");
}

QString AppConfigStore::configFile(bool legacyPath)
{
    return legacyPath ? paths::legacyFile(kFileName) : paths::userFile(kFileName);
}

std::optional<AppConfig> AppConfigStore::readConfigFromFile(const QString &path)
{
    const auto value = files::readJsonStrict(path);
    if (!value || !value->is_object())
        return std::nullopt;
    return AppConfig::fromJson(*value);
}

void AppConfigStore::writeConfig(const AppConfig &config)
{
    files::writeJson(configFile(), config.toJson());
}

QCoro::Task<AppConfig> AppConfigStore::load() const
{
    try {
        if (auto config = readConfigFromFile(configFile()))
            co_return *config;
        const QString legacy = configFile(true);
        if (auto config = readConfigFromFile(legacy)) {
            writeConfig(*config);
            // Comes after the write on purpose: if writeConfig throws, the legacy copy is still
            // there for the next load.
            files::remove(legacy);
            co_return *config;
        }
    } catch (...) {
        // A damaged file, or a failed move of the legacy copy, reads as the defaults.
    }
    co_return AppConfig{};
}

QCoro::Task<> AppConfigStore::save(AppConfig config) const
{
    writeConfig(config);
    co_return;
}

} // namespace zl
