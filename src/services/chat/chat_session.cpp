/*
 * Builds a changed copy of a conversation and leaves the original as it was.
 */
#include "services/chat/chat_session.h"

namespace zl {

ChatSession ChatSession::copyWith(std::optional<std::optional<QString>> newId, std::optional<QString> newTitle,
                                  std::optional<QList<ChatMessage>> newMessages, std::optional<QString> newProviderId,
                                  std::optional<QString> newModel, std::optional<bool> newHydrated) const
{
    // Starting from a full copy carries over localTail, which has no parameter here.
    ChatSession copy = *this;
    // A present outer optional holding none clears the id; an absent one keeps it.
    if (newId)
        copy.id = *newId;
    if (newTitle)
        copy.title = std::move(*newTitle);
    if (newMessages)
        copy.messages = std::move(*newMessages);
    if (newProviderId)
        copy.providerId = std::move(*newProviderId);
    if (newModel)
        copy.model = std::move(*newModel);
    if (newHydrated)
        copy.hydrated = *newHydrated;
    return copy;
}

} // namespace zl
