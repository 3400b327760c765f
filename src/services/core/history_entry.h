#pragma once

#include "platform/json.h"

#include <QString>

namespace zl {

// What was visited; stored by name ("blog", "project", "chat", "questionBank",
// "question").
enum class HistoryKind { blog, project, chat, questionBank, question };

QString historyKindName(HistoryKind kind);
// Exact match of the five names; anything else reads as chat.
HistoryKind historyKindFromName(const QString &name);

// One visit in "history.json".
struct HistoryEntry {
    QString id{};
    HistoryKind kind = HistoryKind::chat;
    QString title{};
    QString subtitle{};
    QString targetId{};
    QString createdAt{};   // UTC ISO-8601

    // Every key must be a JSON string or null; throws JsonTypeError otherwise.
    static HistoryEntry fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const HistoryEntry &) const = default;
};

} // namespace zl
