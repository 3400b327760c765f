#include "services/question_bank/question_progress_service.h"

#include "api/pub/content/zelto_question_progress_sync_api.h"
#include "platform/atomic_file.h"
#include "platform/detached_task.h"
#include "platform/json.h"
#include "platform/json_file.h"
#include "platform/timestamps.h"
#include "platform/user_paths.h"
#include "services/core/auth_store.h"

#include <algorithm>

namespace zl {

namespace {

const QString kProgressFileName = QStringLiteral("question_progress.json");

// The mark is sent without waiting; the platform catches up at the next start
// if it is lost, so its failure is nobody's business.
QCoro::Task<> sendMark(std::shared_ptr<ZeltoPubApi> api, QString questionId, bool done)
{
    try {
        co_await ZeltoQuestionProgressSyncApi(*api).setDone(questionId, done);
    } catch (...) {
    }
}

} // namespace

QuestionProgressService::QuestionProgressService(std::unique_ptr<ZeltoPubApi> api, QObject *parent,
                                                 const Clock &clock)
    : QObject(parent), m_api(std::move(api)), m_clock(clock)
{
    if (!m_api)
        m_api = std::make_shared<ZeltoPubApi>(ZeltoPubMode::network);
}

QuestionProgressService::~QuestionProgressService()
{
    *m_disposed = true;
}

void QuestionProgressService::dispose()
{
    *m_disposed = true;
}

QString QuestionProgressService::progressFile(bool legacyPath)
{
    return legacyPath ? paths::legacyFile(kProgressFileName) : paths::userFile(kProgressFileName);
}

QCoro::Task<> QuestionProgressService::initialize()
{
    if (m_initialized)
        co_return;
    // Copies, so that a service deleted meanwhile is never touched again and
    // its client lives until the answer is in.
    const std::shared_ptr<bool> disposed = m_disposed;
    const std::shared_ptr<ZeltoPubApi> api = m_api;

    const AuthState auth = co_await AuthStore().load();
    if (*disposed)
        co_return;
    api->setToken(auth.token);

    replaceAll(loadLocal());
    notify();

    try {
        const QSet<QString> remote = co_await ZeltoQuestionProgressSyncApi(*api).fetchDoneIds();
        if (*disposed)
            co_return;
        if (!remote.isEmpty()) {
            // The platform's set wins over the local one; the two are not merged.
            QStringList ids(remote.cbegin(), remote.cend());
            ids.sort();
            replaceAll(ids);
            saveLocal();
            notify();
        }
    } catch (...) {
        // No sign-in, no network, an error answer or a failed save: keep the
        // set as it stands.
        if (*disposed)
            co_return;
    }
    m_initialized = true;
}

QCoro::Task<> QuestionProgressService::setDone(QString questionId, bool done)
{
    if (done) {
        if (m_lookup.contains(questionId))
            co_return;
        m_lookup.insert(questionId);
        m_doneIds.push_back(questionId);
    } else {
        if (!m_lookup.remove(questionId))
            co_return;
        m_doneIds.removeOne(questionId);
    }
    notify();
    saveLocal();
    runDetached(sendMark(m_api, questionId, done), QStringLiteral("question progress mark"));
}

QuestionProgressService::IdList QuestionProgressService::readProgress(const QString &file)
{
    const std::optional<Json> decoded = files::readJsonStrict(file);
    if (!decoded || !decoded->is_object())
        return {};
    const Json &list = json::member(*decoded, "done_ids");
    if (!list.is_array())
        return {};
    IdList ids;
    QSet<QString> seen;
    for (const Json &element : list) {
        const QString id = json::textForm(element);
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        ids.push_back(id);
    }
    return ids;
}

QuestionProgressService::IdList QuestionProgressService::loadLocal()
{
    try {
        const IdList local = readProgress(progressFile(false));
        if (!local.isEmpty())
            return local;
        // A per-user file that cannot be decoded has thrown above, so a
        // damaged new file hides the legacy copy instead of being overwritten.
        const QString legacy = progressFile(true);
        const IdList older = readProgress(legacy);
        if (!older.isEmpty()) {
            replaceAll(older);
            saveLocal();
            if (files::exists(legacy))
                files::remove(legacy);
            return older;
        }
    } catch (...) {
    }
    return {};
}

void QuestionProgressService::saveLocal() const
{
    QStringList sorted = m_doneIds;
    sorted.sort();   // code-unit order
    Json ids = Json::array();
    for (const QString &id : sorted)
        ids.push_back(json::toStd(id));
    Json object = Json::object();
    object["done_ids"] = std::move(ids);
    object["updated_at"] = json::toStd(timestamps::utcIso(timestamps::nowMicros(m_clock)));
    files::writeJson(progressFile(false), object);
}

void QuestionProgressService::replaceAll(const IdList &ids)
{
    m_doneIds = ids;
    m_lookup = QSet<QString>(ids.cbegin(), ids.cend());
}

void QuestionProgressService::notify()
{
    if (!*m_disposed)
        emit changed();
}

} // namespace zl
