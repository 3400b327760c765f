#pragma once

#include "services/chat/chat_message.h"

#include <QList>
#include <QString>

#include <optional>

namespace zl {

// One conversation: a server session, or a local one ("m_" + milliseconds)
// until the server names it.
struct ChatSession {
    std::optional<QString> id;      // none only in the new-chat placeholder
    QString title;
    QList<ChatMessage> messages;    // oldest first
    QString providerId;
    QString model;
    // True when `messages` is the whole conversation; false while it holds
    // at most a preview.
    bool hydrated = false;
    // While not hydrated: how many of the last `messages` were written here
    // (a send, its reply, a note) rather than read from the server. They
    // stay, after the server's, when its messages arrive.
    qsizetype localTail = 0;

    ChatSession copyWith(std::optional<std::optional<QString>> id = {}, std::optional<QString> title = {},
                         std::optional<QList<ChatMessage>> messages = {}, std::optional<QString> providerId = {},
                         std::optional<QString> model = {}, std::optional<bool> hydrated = {}) const;

    bool operator==(const ChatSession &) const = default;
};

} // namespace zl
