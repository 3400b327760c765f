// "chat_sessions_cache.json" as the input, read by the chat page's cache load
// (signed out: the "guest" scope). Reading never fails; what is read has
// non-blank ids, texts and commands; written back and read again it gives the
// same sessions, and the file then holds the guest scope. Reading one session
// at a time gives what the whole tree gives; writing keeps other scopes up to
// the kept number, and a file that is no JSON object is kept beside it first.

#include "fuzz_support.h"
#include "platform/text.h"
#include "services/chat/chat_cache_store.h"
#include "services/chat/chat_record_reader.h"

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const auto &dir = fuzz::FuzzDataDir::instance();
    dir.reset();
    const QString file = dir.dataFile(QStringLiteral("chat_sessions_cache.json"));
    fuzz::FuzzDataDir::write(file, fuzz::bytesOf(data, size));

    const ChatCacheStore store;
    const QList<ChatSession> sessions = ChatRecordReader::sessionsFromCache(fuzz::settle(store.loadSessions()));
    // Read one session at a time, the same records as from the whole tree.
    const QList<ChatSession> streamed = fuzz::settle(store.loadScopedRecords()).sessions;
    ZLDK_FUZZ_CHECK(streamed == sessions, QByteArray::number(streamed.size()) + " vs " + QByteArray::number(sessions.size()));
    // Written without building the old entry, the file reads as the tree would.
    const Json before = ChatCacheStore::decodeRoot(fuzz::FuzzDataDir::read(file));
    for (const ChatSession &s : sessions) {
        ZLDK_FUZZ_CHECK(s.id && !isBlank(*s.id), QByteArray());
        for (const ChatMessage &m : s.messages) {
            ZLDK_FUZZ_CHECK(!isBlank(m.text), m.text.toUtf8());
            for (const LiveToolRun &run : m.toolRuns)
                ZLDK_FUZZ_CHECK(!isBlank(run.command), run.command.toUtf8());
        }
    }

    const QByteArray input = fuzz::bytesOf(data, size);
    const std::optional<Json> parsed = json::tryParse(input);
    ZLDK_FUZZ_CHECK(fuzz::settle(store.saveRecords(sessions)), QByteArray());
    if ((!parsed || !parsed->is_object()) && !input.trimmed().isEmpty())
        ZLDK_FUZZ_CHECK(fuzz::FuzzDataDir::read(ChatCacheStore::_damagedFile()) == input, QByteArray());
    Json after = ChatCacheStore::decodeRoot(fuzz::FuzzDataDir::read(file));
    const size_t scopes = before.size() + (before.contains("guest") ? 0 : 1);
    ZLDK_FUZZ_CHECK(after.size() == std::min<size_t>(scopes, ChatCacheStore::kKeptScopes), QByteArray());
    for (const auto &[key, value] : after.items()) {
        if (key != "guest")
            ZLDK_FUZZ_CHECK(before.contains(key) && before[key] == value, QByteArray::fromStdString(key));
    }
    ZLDK_FUZZ_CHECK(json::member(after["guest"], "sessions") == ChatRecordReader::sessionsToCache(sessions), QByteArray());
    const QList<ChatSession> again = ChatRecordReader::sessionsFromCache(fuzz::settle(store.loadSessions()));
    ZLDK_FUZZ_CHECK(again == sessions, QByteArray::number(again.size()) + " vs " + QByteArray::number(sessions.size()));
    const Json root = ChatCacheStore::decodeRoot(fuzz::FuzzDataDir::read(file));
    ZLDK_FUZZ_CHECK(root.contains("guest") && root["guest"].begin().key() == "updated_at", QByteArray());
    return 0;
}
