#include "platform/key_store.h"

#include "platform/secret_service_key_store.h"

namespace zl {

KeyStore::~KeyStore() = default;

std::shared_ptr<KeyStore> KeyStore::system()
{
#if defined(ZLDK_HAVE_QTKEYCHAIN) && !defined(Q_OS_WIN)
    static const std::shared_ptr<KeyStore> store = std::make_shared<SecretServiceKeyStore>();
    return store;
#else
    // Windows seals with DPAPI and needs no key of its own.
    return nullptr;
#endif
}

} // namespace zl
