// The send's handling of chat events and the model catalogue: each line of
// the input that parses as JSON is one event folded into one send; the whole
// input, when it parses, is read as a catalogue too. Nothing may throw or
// crash, a live run always has a trimmed non-empty command, and the reply
// text layout is composed from any values.

#include "fuzz_support.h"
#include "platform/text.h"
#include "services/chat/chat_send_reducer.h"
#include "services/chat/model_catalogue.h"

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    ChatSendReducer reducer;
    QList<LiveToolRun> runs;
    for (const QByteArray &line : input.split('\n')) {
        const std::optional<Json> event = json::tryParse(line);
        if (!event)
            continue;
        const ChatSendReducer::Step step = reducer.apply(*event, runs);
        if (step.sessionId)
            ZLDK_FUZZ_CHECK(!step.sessionId->isEmpty() && trimText(*step.sessionId) == *step.sessionId, line);
    }
    for (const LiveToolRun &run : runs)
        ZLDK_FUZZ_CHECK(!run.command.isEmpty() && trimText(run.command) == run.command, input);
    const QString composed = reducer.composed();
    ZLDK_FUZZ_CHECK(composed == trimText(composed), input);
    if (const std::optional<Json> catalogue = json::tryParse(input)) {
        const QList<ModelInfo> models = ModelCatalogue::_dedupModels(ModelCatalogue::read(*catalogue));
        for (const ModelInfo &model : models)
            ZLDK_FUZZ_CHECK(!model.providerId.isEmpty(), input);
    }
    return 0;
}
