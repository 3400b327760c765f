/*
 * Turns the typed text and picked file into one send, and the received records into drawable rows.
 * send() opens the file, hands text and part to the subclass's sendMessage(), then clears the
 * field and the pick and awaits afterSend(); a failure goes to onSendFailed() and leaves both in
 * place. m_sending covers the whole run, reload included. A QPointer guards the members after each
 * wait.
 */
#include "services/social/social_chat_state.h"

#include "api/social/social_http.h"
#include "platform/detached_task.h"
#include "platform/text.h"
#include "services/social/social_rules.h"

#include <QFileInfo>
#include <QPointer>

namespace zl {

SocialChatState::SocialChatState(QString token, QString myUsername, QObject *parent)
    : QObject(parent), m_token(std::move(token)), m_myUsername(std::move(myUsername))
{
}

SocialChatState::~SocialChatState() = default;

SocialHttp &SocialChatState::api()
{
    if (!m_api)
        m_api = std::make_unique<SocialHttp>(m_token, m_baseUrl);
    return *m_api;
}

void SocialChatState::notify(const QString &text) const
{
    if (m_notice)
        m_notice(text);
}

// True just the first time, so in onSendFailed() a second refusal falls through to the plain send
// failure text.
bool SocialChatState::noteAuthRefusal()
{
    if (std::exchange(m_authNoticeShown, true))
        return false;
    notify(social::kAuthExpired);
    return true;
}

void SocialChatState::setMessages(QList<Json> messages)
{
    QList<SocialMessageRow> rows;
    rows.reserve(messages.size());
    for (const Json &record : messages)
        rows.push_back(SocialMessageRow::from(record, m_myUsername));
    m_messages = std::move(messages);
    // The records are replaced either way; rows equal to the old ones leave the version alone,
    // even if a record differs in a field no row reads.
    if (rows != m_rows) {
        m_rows = std::move(rows);
        ++m_rowsVersion;
    }
}

QCoro::Task<> SocialChatState::_pickAttachment()
{
    if (!m_picker)
        co_return;
    QPointer<SocialChatState> self(this);
    QCoro::Task<QString> picking = m_picker();
    const QString path = co_await std::move(picking);
    // An empty path keeps an earlier pick.
    if (!self || path.isEmpty())
        co_return;
    m_picked = PickedAttachment{QFileInfo(path).fileName(), path};
    emit changed();
}

void SocialChatState::clearPicked()
{
    if (!m_picked)
        return;
    m_picked.reset();
    emit changed();
}

std::optional<MultipartFile> SocialChatState::_toMultipartFile() const
{
    if (!m_picked || isBlank(m_picked->path))
        return std::nullopt;
    return SocialHttp::filePart(m_picked->path, m_picked->name);
}

void SocialChatState::_openAttachment(const QString &url) const
{
    const QString trimmed = trimText(url);
    if (trimmed.isEmpty() || !m_launcher)
        return;
    const QUrl parsed(trimmed, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // The scheme is compared in lower case and a host is required, so a relative path or a file
    // URL opens nothing.
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return;
    m_launcher(parsed);
}

void SocialChatState::sendNow()
{
    runDetached(send(), QStringLiteral("SocialChat.send"));
}

QCoro::Task<> SocialChatState::send()
{
    const QString text = trimText(m_input);
    if (m_sending)
        co_return;
    if (text.isEmpty() && !m_picked)
        co_return;
    std::optional<MultipartFile> part;
    try {
        // Opened before m_sending is set, so an early return has no state to undo.
        part = _toMultipartFile();
    } catch (...) {
        // Nothing is sent; the text and the pick stay for another try.
        notify(social::kSendFailed);
        co_return;
    }
    // A pick with a blank path gives no part, and without text nothing is left to send.
    if (text.isEmpty() && !part)
        co_return;
    QPointer<SocialChatState> self(this);
    m_sending = true;
    emit changed();
    std::exception_ptr failure;
    try {
        QCoro::Task<> sending = sendMessage(text, std::move(part));
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        m_input.clear();
        m_picked.reset();
        emit inputCleared();
        emit changed();
        QCoro::Task<> reloading = afterSend();
        co_await std::move(reloading);
        if (!self)
            co_return;
    } else {
        onSendFailed(failure);
    }
    m_sending = false;
    emit changed();
}

void SocialChatState::onSendFailed(const std::exception_ptr &error)
{
    if (social::isAuthRefusal(error) && noteAuthRefusal())
        return;
    notify(social::kSendFailed);
}

} // namespace zl
