#pragma once

#include "platform/key_store.h"

#include <chrono>

namespace zl {

// The desktop's secret service (GNOME Keyring, KWallet) through QtKeychain,
// in builds that have it. Never falls back to a file of its own: where no
// service answers, every call gives `unavailable`. A call the service does
// not answer in time (a locked keyring waiting for a prompt that cannot
// show) is given up as unavailable.
class SecretServiceKeyStore : public KeyStore {
public:
    explicit SecretServiceKeyStore(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    QString description() const override;
    QCoro::Task<Result> read(QString name) override;
    QCoro::Task<Result> write(QString name, QByteArray data) override;

private:
    std::chrono::milliseconds m_timeout;
};

} // namespace zl
