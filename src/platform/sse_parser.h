#pragma once

#include "platform/json.h"

#include <QStringView>

#include <optional>

namespace zl {

// Turns the text of one server-sent event block into an event map: "event"
// (default "message") first, then the keys of the block's JSON data object in
// their order. A "[DONE]" data line gives {"event": "done"}; data that is not
// a JSON object gives a map holding only the event name. None for a blank
// block, a comment-only block or a block without data lines.
std::optional<Json> parseSseBlock(QStringView block);

} // namespace zl
