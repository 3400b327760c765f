/*
 * Reads and writes named secrets through QtKeychain jobs, or answers each call with an error text
 * in builds without ZLDK_HAVE_QTKEYCHAIN. A call sets up a job and awaits runJob(), whose answer
 * also decides who owns the job. After a timely end the caller takes the result and deletes the
 * job; after a timeout the job deletes itself, and the caller must not touch it again.
 */
#include "platform/secret_service_key_store.h"

#ifdef ZLDK_HAVE_QTKEYCHAIN

#include <QCoroSignal>
#include <QPointer>

#include <qt6keychain/keychain.h>

namespace zl {

namespace {

const QString kService = QStringLiteral("ZeltoLabDesk");

// Starts `job` and waits for its end; false when it did not end in time. A
// job given up on deletes itself whenever it ends.
QCoro::Task<bool> runJob(QKeychain::Job *job, std::chrono::milliseconds timeout)
{
    // A job may end inside start(), before anything waits for its signal.
    auto ended = std::make_shared<bool>(false);
    // Connected before start(), or an end inside start() would be missed and the wait below would
    // run to its timeout. The flag is shared so the lambda stays valid if this coroutine has
    // returned by then.
    QObject::connect(job, &QKeychain::Job::finished, job, [ended] { *ended = true; });
    job->start();
    if (!*ended) {
        const auto finished = co_await qCoro(job, &QKeychain::Job::finished, timeout);
        // The flag is looked at again because the job may have ended just as the wait timed out;
        // it then counts as ended and stays with the caller.
        if (!finished && !*ended) {
            job->setAutoDelete(true);
            co_return false;
        }
    }
    co_return true;
}

KeyStore::Result unavailable(const QString &why)
{
    return KeyStore::Result{KeyStore::Status::unavailable, {}, why};
}

} // namespace

SecretServiceKeyStore::SecretServiceKeyStore(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

QString SecretServiceKeyStore::description() const
{
    return QStringLiteral("the desktop's secret service");
}

QCoro::Task<KeyStore::Result> SecretServiceKeyStore::read(QString name)
{
    auto *job = new QKeychain::ReadPasswordJob(kService);
    // With automatic deletion the job could be gone before its error and data are read below.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(name);
    const bool ended = co_await runJob(job, m_timeout);
    Result result;
    if (!ended) {
        // The job now belongs to itself, so neither its error text nor deleteLater() may be used
        // here.
        result = unavailable(QStringLiteral("no answer"));
        co_return result;
    }
    switch (job->error()) {
    case QKeychain::NoError:
        result = Result{Status::found, job->binaryData(), {}};
        break;
    // An absent entry is kept apart from a service failure, so callers can tell a missing key from
    // one that could not be read.
    case QKeychain::EntryNotFound:
        result = Result{Status::missing, {}, {}};
        break;
    default:
        result = unavailable(job->errorString());
        break;
    }
    job->deleteLater();
    co_return result;
}

QCoro::Task<KeyStore::Result> SecretServiceKeyStore::write(QString name, QByteArray data)
{
    auto *job = new QKeychain::WritePasswordJob(kService);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(name);
    job->setBinaryData(data);
    const bool ended = co_await runJob(job, m_timeout);
    if (!ended) {
        const Result none = unavailable(QStringLiteral("no answer"));
        co_return none;
    }
    // For a write, found means stored, and no data is returned.
    const Result result = job->error() == QKeychain::NoError ? Result{Status::found, {}, {}}
                                                             : unavailable(job->errorString());
    job->deleteLater();
    co_return result;
}

} // namespace zl

#else

namespace zl {

SecretServiceKeyStore::SecretServiceKeyStore(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

QString SecretServiceKeyStore::description() const
{
    return QStringLiteral("the desktop's secret service");
}

QCoro::Task<KeyStore::Result> SecretServiceKeyStore::read(QString)
{
    // Only the error text is set; the status keeps the default that Result gives it.
    Result result;
    result.error = QStringLiteral("this build has no secret service client");
    co_return result;
}

QCoro::Task<KeyStore::Result> SecretServiceKeyStore::write(QString, QByteArray)
{
    Result result;
    result.error = QStringLiteral("this build has no secret service client");
    co_return result;
}

} // namespace zl

#endif
