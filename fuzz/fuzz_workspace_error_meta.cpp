// The reader of a failed answer's error details on arbitrary text: the
// first byte picks UTF-8 or raw UTF-16 (lone surrogates included).

#include "fuzz_support.h"
#include "platform/text.h"
#include "services/workspace/workspace_assistant_reducer.h"

#include <QString>


using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::InputReader in(data, size);
    const uint8_t mode = in.byte();
    const QByteArray payload = in.rest();
    const QString text = fuzz::textOf(mode, payload);

    const AssistantErrorMeta meta = WorkspaceAssistantReducer::parseErrorMetaFromRaw(text);
    // Both texts come out trimmed.
    ZLDK_FUZZ_CHECK(trimText(meta.errorCode) == meta.errorCode, payload);
    ZLDK_FUZZ_CHECK(trimText(meta.reason) == meta.reason, payload);
    const std::optional<Json> decoded = json::tryParse(trimText(text).toUtf8());
    if (!decoded || !decoded->is_object()) {
        // Anything but a JSON object is the reason, as it came.
        ZLDK_FUZZ_CHECK(meta.errorCode.isEmpty() && meta.reason == trimText(text), payload);
    }
    const QString line = WorkspaceAssistantReducer::streamFailureLine(500, meta);
    ZLDK_FUZZ_CHECK(line.startsWith(QStringLiteral("流式失败: HTTP 500")), payload);
    return 0;
}
