// A list answer of the social API as the input, read as the social pages
// read it: every record is an object, every value reads as text, and each
// record turns into a message row, a friend, an invite, a hit and a group
// without failing.

#include "fuzz_support.h"
#include "api/social/social_http.h"
#include "services/social/friends_and_dm_page_state.h"
#include "services/social/my_groups_page_state.h"
#include "services/social/social_message_row.h"
#include "services/social/social_rules.h"

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Json> answer = json::tryParse(fuzz::bytesOf(data, size));
    if (!answer)
        return 0;
    const QList<Json> records = SocialHttp::readList(*answer);
    const Json items = json::member(json::asMap(*answer), "items");
    ZLDK_FUZZ_CHECK(records.size() == (items.is_array() ? qsizetype(items.size()) : 0),
                    QByteArray::number(records.size()));
    for (const Json &record : records) {
        ZLDK_FUZZ_CHECK(record.is_object(), json::dump(record));
        const SocialMessageRow row = SocialMessageRow::from(record, QStringLiteral("demo"));
        ZLDK_FUZZ_CHECK(!row.avatarLetter.isEmpty() && row.avatarLetter.size() <= 3, row.avatarLetter.toUtf8());
        ZLDK_FUZZ_CHECK(!row.hasAttachment() || !row.attachmentLabel.isEmpty(), row.attachmentUrl.toUtf8());
        ZLDK_FUZZ_CHECK(row.hasAttachment() || !row.preview, row.attachmentUrl.toUtf8());
        const auto f = FriendsAndDmPageState::friendOf(record);
        ZLDK_FUZZ_CHECK(json::member(record, "username").is_null() ? f.name == f.userId : true, f.name.toUtf8());
        (void)FriendsAndDmPageState::inviteOf(record);
        (void)FriendsAndDmPageState::hitOf(record);
        (void)MyGroupsPageState::groupOf(record);
        (void)MyGroupsPageState::inviteOf(record);
        for (auto it = record.begin(); it != record.end(); ++it)
            (void)SocialHttp::text(record, it.key());
    }
    return 0;
}
