// The question list answer: JSON text as it arrives, read by the strict
// model reader. Bad JSON and values of the wrong type fail by kind; anything
// else (a crash, undefined behaviour, another exception) is a finding.

#include "api/pub/content/zelto_question.h"
#include "api/pub/zelto_pub_list.h"
#include "fuzz_support.h"

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const Json body = json::asMap(json::parse(fuzz::bytesOf(data, size)));
        const auto list = ZeltoPubList<ZeltoQuestion>::fromJson(body);
        // One item per element of "data", none skipped.
        const Json &items = json::member(body, "data");
        ZLDK_FUZZ_CHECK(size_t(list.items.size()) == (items.is_array() ? items.size() : 0), QByteArray());
    } catch (...) {
        if (!fuzz::isJsonFailure(std::current_exception()))
            throw;
    }
    return 0;
}
