// The model catalogue, the health check, the manager panel's delete and the
// export of the chat page's state.
#include "services/chat/chat_page_state.h"

#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "services/chat/chat_export.h"
#include "services/chat/model_catalogue.h"

#include <QPointer>

namespace zl {

namespace {

// Loads the model catalogue and the health answers over HTTP and turns them into the picker's key,
// its label and a summary line. A fetch changes state through _setStateIfMounted and, after its
// wait, first checks that the object still exists; the model fetch also checks that the account is
// the same. Catalogue, picker and session meet in _selectedModelKey: the catalogue validates it,
// the active session's stored target can override it, and a pick is written back to that session.
// The delete waits for the server call before it touches the local list.
QString statusText(const std::optional<Json> &answer)
{
    if (!answer || !answer->is_object())
        return QStringLiteral("-");
    const auto found = answer->find("status");
    // A missing status and an explicit null both give the dash.
    if (found == answer->end() || found->is_null())
        return QStringLiteral("-");
    return json::textForm(*found);
}

} // namespace

// ---- models

QCoro::Task<> ChatPageState::_fetchModels()
{
    // The coroutine can outlive the object; self turns null when the state is destroyed during the
    // wait.
    QPointer<ChatPageState> self(this);
    const quint64 account = m_accountGeneration;
    _setStateIfMounted([&] {
        _loadingModels = true;
        _modelError.reset();
    });
    // Kept outside the catch so that one staleness check covers success and failure: an old
    // account's error is not shown to the new one.
    std::exception_ptr failure;
    try {
        QCoro::Task<Json> request = _http->getModels();
        const Json catalogue = co_await std::move(request);
        // Another account's catalogue: the fetch started for the new one applies.
        if (!self || account != m_accountGeneration)
            co_return;
        _setStateIfMounted([&] { applyModelCatalogue(catalogue); });
    } catch (...) {
        failure = std::current_exception();
    }
    // Leaving here also leaves _loadingModels alone, since the flag then belongs to the newer
    // account's fetch.
    if (!self || account != m_accountGeneration)
        co_return;
    if (failure) {
        const QString text = isHttpError(failure) ? _requestErrorMessage(failure)
                                                    : QStringLiteral("模型获取失败：") + describeError(failure);
        _setStateIfMounted([&] { _modelError = text; });
    }
    _setStateIfMounted([&] { _loadingModels = false; });
}

// Settles the selection in falling order: a key still on offer stays, then the default provider's
// first model, then the first of the list. With models of providers a, b, b and default b, an
// unset key becomes the second model's. The active session's target comes last and can override
// all of these. Nothing is announced here, so the caller wraps the call in a state change.
void ChatPageState::applyModelCatalogue(const Json &catalogue)
{
    _models = ModelCatalogue::_dedupModels(ModelCatalogue::read(catalogue));
    const std::optional<QString> defaultProvider = ModelCatalogue::defaultProvider(catalogue);
    if (_models.isEmpty()) {
        _selectedModelKey.reset();
        return;
    }
    const auto offered = [&](const QString &key) {
        return std::any_of(_models.begin(), _models.end(), [&](const ModelInfo &m) { return m.key() == key; });
    };
    // A key that is no longer offered would resolve to no model, and a send would then lack the
    // picker's provider and model.
    if (_selectedModelKey && !offered(*_selectedModelKey))
        _selectedModelKey.reset();
    if (!_selectedModelKey && defaultProvider) {
        for (const ModelInfo &m : std::as_const(_models)) {
            if (m.providerId == *defaultProvider) {
                _selectedModelKey = m.key();
                break;
            }
        }
    }
    if (!_selectedModelKey)
        _selectedModelKey = _models.first().key();
    if (_activeSessionId && !_activeSessionId->isEmpty())
        _syncSelectedModelForSession(*_activeSessionId);
}

// Moves the picker to the session's stored target. An exact model match within the provider wins,
// otherwise its first model: models x and y with a stored z select x. An empty stored model looks
// for kDefaultModel. Without a session, a stored provider or a model of that provider, the current
// key stays.
void ChatPageState::_syncSelectedModelForSession(const QString &idRaw)
{
    const QString id = trimText(idRaw);
    const qsizetype at = id.isEmpty() ? -1 : indexOfSession(id);
    if (at < 0 || _models.isEmpty())
        return;
    const QString provider = trimText(_sessions[at].providerId);
    if (provider.isEmpty())
        return;
    const QString model = trimText(_sessions[at].model);
    const ModelInfo *winner = nullptr;
    const ModelInfo *first = nullptr;
    for (const ModelInfo &m : std::as_const(_models)) {
        if (m.providerId != provider)
            continue;
        if (!first)
            first = &m;
        if (model.isEmpty() ? m.modelId == ModelInfo::kDefaultModel : m.modelId == model) {
            winner = &m;
            break;
        }
    }
    if (!winner)
        winner = first;
    if (winner)
        _selectedModelKey = winner->key();
}

std::optional<ModelInfo> ChatPageState::_resolveSelectedModelInfo() const
{
    const QString key = _selectedModelKey ? trimText(*_selectedModelKey) : QString();
    if (key.isEmpty())
        return std::nullopt;
    for (const ModelInfo &m : _models) {
        if (m.key() == key)
            return m;
    }
    return std::nullopt;
}

void ChatPageState::_onModelPicked(const QString &keyRaw)
{
    const QString key = trimText(keyRaw);
    if (key.isEmpty())
        return;
    std::optional<ModelInfo> entry;
    for (const ModelInfo &m : std::as_const(_models)) {
        if (m.key() == key) {
            entry = m;
            break;
        }
    }
    _setStateIfMounted([&] {
        _selectedModelKey = key;
        // In the new-chat view there is no session to write to; _send hands the picked model to
        // the session it creates.
        if (!entry || !_activeSessionId || isBlank(*_activeSessionId))
            return;
        const qsizetype at = indexOfSession(*_activeSessionId);
        // requestModel() is stored, the same form that _send puts into its request.
        if (at >= 0)
            _sessions[at] = _sessions[at].copyWith({}, {}, {}, entry->providerId, entry->requestModel());
    });
    _scheduleSessionCachePersist();
}

QString ChatPageState::selectedModelLabel() const
{
    if (_selectedModelKey) {
        for (const ModelInfo &m : _models) {
            if (m.key() == *_selectedModelKey)
                return m.label();
        }
    }
    return QStringLiteral("请选择模型");
}

// ---- health

QCoro::Task<> ChatPageState::_fetchHealth()
{
    QPointer<ChatPageState> self(this);
    _setStateIfMounted([&] {
        _checkingHealth = true;
        _healthError.reset();
    });
    try {
        QCoro::Task<ChatHttpService::Health> request = _http->getHealth();
        const ChatHttpService::Health health = co_await std::move(request);
        if (!self)
            co_return;
        // Both answers change together, so the summary does not pair a new one with an old one.
        _setStateIfMounted([&] {
            _pyHealth = health.py;
            _tsHealth = health.ts;
        });
    } catch (...) {
        if (!self)
            co_return;
        const std::exception_ptr failure = std::current_exception();
        const QString text = isHttpError(failure) ? _requestErrorMessage(failure)
                                                    : QStringLiteral("健康检查失败：") + describeError(failure);
        // The last answers stay in place; the summary puts the error ahead of them until the next
        // check clears it.
        _setStateIfMounted([&] { _healthError = text; });
    }
    _setStateIfMounted([&] { _checkingHealth = false; });
}

// An error hides both answers. Before the first check neither has arrived, which reads "Python: -
// |  TS: -".
QString ChatPageState::_healthSummaryText() const
{
    if (_healthError && !isBlank(*_healthError))
        return QStringLiteral("异常：") + *_healthError;
    return QStringLiteral("Python: ") + statusText(_pyHealth) + QStringLiteral("  |  TS: ") + statusText(_tsHealth);
}

// ---- the manager panel's delete

QCoro::Task<> ChatPageState::_deleteSessionById(std::optional<QString> id)
{
    // No id stands for the new-chat entry: no server call is needed, and the drafts go only while
    // no session is active.
    if (!id || id->isEmpty()) {
        _setStateIfMounted([&] {
            if (!_activeSessionId)
                _draftMessages.clear();
        });
        co_return;
    }
    // A running send writes its reply by session id and creates a missing session anew, so a
    // delete now could bring the removed one back.
    if (_sending)
        co_return;
    const QString target = *id;
    QCoro::Task<bool> request = _deleteOnServer(target);
    if (!co_await std::move(request))
        co_return;
    _setStateIfMounted([&] {
        const bool wasActive = _activeSessionId == target;
        _sessions.removeIf([&](const ChatSession &s) { return s.id == target; });
        // With a, b, c and b active, deleting b makes a active, while deleting c leaves b active.
        if (wasActive)
            _activeSessionId = _sessions.isEmpty() ? std::nullopt : _sessions.first().id;
        if (!_activeSessionId)
            _draftMessages.clear();
    });
    _scheduleSessionCachePersist();
    runDetached(_fetchSessions(), QStringLiteral("chat.fetchSessions"));
}

// ---- export

std::optional<QString> ChatPageState::exportActiveConversationText()
{
    const ChatSession session = _activeSession();
    if (session.messages.isEmpty()) {
        if (m_mounted)
            emit notice(QStringLiteral("当前会话暂无可导出内容"));
        return std::nullopt;
    }
    // The time comes from the state's own TimeSource, so a substituted clock also sets the
    // export's time.
    return ChatExport::build(session, m_timers.clock().now().toLocalTime());
}

} // namespace zl
