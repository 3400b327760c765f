// "config.json" as the input, read by AppConfigStore. The first byte picks
// where it lies: the per-user folder, the older location, or both (the older
// copy then holds a valid file that a damaged new one must hide). Reads never
// fail, and what was read saves and reads back unchanged.

#include "fuzz_support.h"
#include "services/core/app_config_store.h"

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const auto &dir = fuzz::FuzzDataDir::instance();
    dir.reset();
    fuzz::InputReader in(data, size);
    const uint8_t where = in.byte() % 3;
    const QByteArray bytes = in.rest();
    const QString fresh = dir.dataFile(QStringLiteral("config.json"));
    const QString legacy = dir.legacyFile(QStringLiteral("config.json"));
    if (where == 0 || where == 2)
        fuzz::FuzzDataDir::write(fresh, bytes);
    if (where == 1)
        fuzz::FuzzDataDir::write(legacy, bytes);
    if (where == 2)
        fuzz::FuzzDataDir::write(legacy, R"({"theme_mode": "dark"})");

    const AppConfigStore store;
    const AppConfig config = fuzz::settle(store.load());
    ZLDK_FUZZ_CHECK(config.themeMode == u"light" || config.themeMode == u"dark" || config.themeMode == u"system",
                    config.themeMode.toUtf8());
    fuzz::settle(store.save(config));
    const AppConfig again = fuzz::settle(store.load());
    ZLDK_FUZZ_CHECK(again == config, json::dump(config.toJson()) + "\n" + json::dump(again.toJson()));
    return 0;
}
