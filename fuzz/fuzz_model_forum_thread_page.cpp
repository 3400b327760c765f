// A page of the forum's thread list, read by the strict model reader. Bad
// JSON and values of the wrong type fail by kind.

#include "api/pub/forum/zelto_forum_thread_page.h"
#include "fuzz_support.h"

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const Json body = json::asMap(json::parse(fuzz::bytesOf(data, size)));
        const auto page = ZeltoForumThreadPage::fromJson(body);
        (void)page;
    } catch (...) {
        if (!fuzz::isJsonFailure(std::current_exception()))
            throw;
    }
    return 0;
}
