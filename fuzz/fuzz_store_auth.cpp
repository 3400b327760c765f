// "auth.json" as the input, read by AuthStore under a fixed sealing key (the
// corpus holds files sealed with it). Reads never fail; a token that was read
// is not left in the clear on disk; a second read gives the same sign-in; and
// what was read saves and reads back unchanged.

#include "fuzz_support.h"
#include "services/core/auth_store.h"

using namespace zl;

namespace {

QByteArray describe(const AuthState &s)
{
    return "token=" + (s.token ? s.token->toUtf8() : QByteArray("<none>")) +
           " username=" + (s.username ? s.username->toUtf8() : QByteArray("<none>"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const auto &dir = fuzz::FuzzDataDir::instance();
    static const bool keyed = (dir.installFixedKey(), true);
    (void)keyed;
    dir.reset();
    const QString file = dir.dataFile(QStringLiteral("auth.json"));
    fuzz::FuzzDataDir::write(file, fuzz::bytesOf(data, size));

    const AuthStore store;
    const AuthState state = fuzz::settle(store.load());
    if (state.token) {
        const auto onDisk = json::tryParse(fuzz::FuzzDataDir::read(file));
        ZLDK_FUZZ_CHECK(!onDisk || !json::member(*onDisk, "token").is_string(), describe(state));
    }
    const AuthState again = fuzz::settle(store.load());
    ZLDK_FUZZ_CHECK(again == state, describe(state) + "\n" + describe(again));

    fuzz::settle(store.save(state));
    const AuthState saved = fuzz::settle(store.load());
    ZLDK_FUZZ_CHECK(saved == state, describe(state) + "\n" + describe(saved));
    return 0;
}
