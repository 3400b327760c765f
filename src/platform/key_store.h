#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>

namespace zl {

// A store for the token's sealing key outside the user's files, such as the
// desktop's secret service: a copy of the home folder does not carry what it
// keeps. Asynchronous, as it asks another process. Used on the GUI thread.
class KeyStore {
public:
    enum class Status {
        found,        // read: the entry's bytes are in `data`; write: stored
        missing,      // read: the store answers and has no such entry
        unavailable,  // no store answers, or it refused; `error` says why
    };
    struct Result {
        Status status = Status::unavailable;
        QByteArray data;
        QString error;
    };

    KeyStore() = default;
    virtual ~KeyStore();
    KeyStore(const KeyStore &) = delete;
    KeyStore &operator=(const KeyStore &) = delete;

    // What the store is, in the error log's words.
    virtual QString description() const = 0;
    virtual QCoro::Task<Result> read(QString name) = 0;
    virtual QCoro::Task<Result> write(QString name, QByteArray data) = 0;

    // The desktop's secret service when this build has a client for it;
    // none otherwise. One per process.
    static std::shared_ptr<KeyStore> system();
};

} // namespace zl
