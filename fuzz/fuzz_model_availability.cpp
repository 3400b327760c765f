// The runtime availability answer (also the value of an availability event),
// read by the strict model reader and indexed by question id as the question
// bank does. Bad JSON and values of the wrong type fail by kind.

#include "api/pub/runtime/zelto_question_runtime_availability.h"
#include "fuzz_support.h"
#include "platform/text.h"
#include "services/question_bank/runtime_availability_index.h"

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const Json body = json::asMap(json::parse(fuzz::bytesOf(data, size)));
        const auto availability = ZeltoQuestionRuntimeAvailability::fromJson(body);
        const auto index = RuntimeAvailabilityIndex::build(availability.items);
        // One entry per distinct non-blank id, each found under its key.
        ZLDK_FUZZ_CHECK(index.size() <= availability.items.size(), QByteArray());
        ZLDK_FUZZ_CHECK(index.keys().size() == index.items().size(), QByteArray());
        for (const QString &key : index.keys()) {
            ZLDK_FUZZ_CHECK(!key.isEmpty() && key == trimText(key) && index.find(key), key.toUtf8());
        }
    } catch (...) {
        if (!fuzz::isJsonFailure(std::current_exception()))
            throw;
    }
    return 0;
}
