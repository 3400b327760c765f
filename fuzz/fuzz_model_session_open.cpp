// The answer of opening a private runtime session, read by the strict model
// reader. Bad JSON and values of the wrong type fail by kind.

#include "api/pub/runtime/zelto_question_runtime_session_open.h"
#include "fuzz_support.h"

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const Json body = json::asMap(json::parse(fuzz::bytesOf(data, size)));
        const auto session = ZeltoQuestionRuntimeSessionOpen::fromJson(body);
        // Only ports above 0 are kept.
        for (qint64 port : session.targetPorts + session.publicPorts)
            ZLDK_FUZZ_CHECK(port > 0, QByteArray::number(port));
    } catch (...) {
        if (!fuzz::isJsonFailure(std::current_exception()))
            throw;
    }
    return 0;
}
