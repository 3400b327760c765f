// One session detail of the chat backend as the input. The messages read
// from it have no system role, a trimmed non-blank text and tool runs only
// on assistant replies, each with a command and the status "done"; the
// workspace-agent check and the target never fail.

#include "fuzz_support.h"
#include "platform/text.h"
#include "services/chat/chat_record_reader.h"

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const std::optional<Json> detail = json::tryParse(bytes);
    if (detail) {
        const QList<ChatMessage> messages = ChatRecordReader::_extractSessionMessages(*detail);
        for (const ChatMessage &m : messages) {
            ZLDK_FUZZ_CHECK(m.role != Role::system, m.text.toUtf8());
            ZLDK_FUZZ_CHECK(!m.text.isEmpty() && trimText(m.text) == m.text, m.text.toUtf8());
            ZLDK_FUZZ_CHECK(m.role == Role::assistant || m.toolRuns.isEmpty(), m.text.toUtf8());
            ZLDK_FUZZ_CHECK(m.thinking.isEmpty(), m.text.toUtf8());
        }
        const bool empty = ChatRecordReader::_hasExplicitEmptyMessagesList(*detail);
        ZLDK_FUZZ_CHECK(!empty || messages.isEmpty(), QByteArray());
        (void)ChatRecordReader::_rawMessagesContainWorkspaceAgent(*detail);
        (void)ChatRecordReader::_extractSessionTarget(*detail);
    }
    // Any text read back as a reply.
    for (const LiveToolRun &run : ChatRecordReader::_extractToolRunsFromText(QString::fromUtf8(bytes))) {
        ZLDK_FUZZ_CHECK(!run.command.isEmpty() && run.status == u"done" && !run.success, run.command.toUtf8());
        ZLDK_FUZZ_CHECK(!run.command.contains(u'\n'), run.command.toUtf8());
    }
    return 0;
}
