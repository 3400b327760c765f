// One page of the chat backend's session list as the input, read as the
// chat page reads it: items are objects, sessions have a trimmed non-empty
// id, at most a one-message preview and are never hydrated; "total" of any
// size becomes a 64-bit number without overflow.

#include "fuzz_support.h"
#include "platform/text.h"
#include "services/chat/chat_record_reader.h"

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Json> page = json::tryParse(fuzz::bytesOf(data, size));
    if (!page)
        return 0;
    const Json answer = json::asMap(*page);
    const QList<Json> items = ChatRecordReader::_parseSessionListPayload(answer);
    for (const Json &item : items)
        ZLDK_FUZZ_CHECK(item.is_object(), json::dump(item));
    (void)ChatRecordReader::pageTotal(answer);
    (void)ChatRecordReader::pageTotal(*page);

    const QList<ChatSession> sessions = ChatRecordReader::_buildSessionsFromListItems(items);
    ZLDK_FUZZ_CHECK(sessions.size() <= items.size(), QByteArray::number(sessions.size()));
    for (const ChatSession &s : sessions) {
        ZLDK_FUZZ_CHECK(s.id && !s.id->isEmpty() && trimText(*s.id) == *s.id, s.id.value_or(QString()).toUtf8());
        ZLDK_FUZZ_CHECK(!s.hydrated && s.messages.size() <= 1, s.id->toUtf8());
        ZLDK_FUZZ_CHECK(!s.title.isEmpty(), s.id->toUtf8());
    }
    return 0;
}
