#pragma once

#include "platform/json.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace zl {

// The fields of one server-sent event block that every reading of events
// shares: the event name ("message" unless an "event:" line names one) and
// the "data:" lines joined with "\n".
struct SseBlockFields {
    QString event;
    QString data;
};

// None for a blank block, a comment-only block or a block without data lines.
std::optional<SseBlockFields> readSseBlockFields(QStringView block);

// Turns the text of one block into an event map.
using SseBlockParser = std::optional<Json> (*)(QStringView block);

// Turns the text of one server-sent event block into an event map: "event"
// (default "message") first, then the keys of the block's JSON data object in
// their order. A "[DONE]" data line gives {"event": "done"}; data that is not
// a JSON object gives a map holding only the event name. None for a blank
// block, a comment-only block or a block without data lines.
std::optional<Json> parseSseBlock(QStringView block);

} // namespace zl
