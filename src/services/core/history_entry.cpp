/*
 * Converts visits to and from JSON, storing the kind by name so that reordering the enumerators
 * does not change what saved files mean. historyKindName holds the only table of names, and the
 * reverse lookup searches through it.
 */
#include "services/core/history_entry.h"

namespace zl {

QString historyKindName(HistoryKind kind)
{
    switch (kind) {
    case HistoryKind::blog: return QStringLiteral("blog");
    case HistoryKind::project: return QStringLiteral("project");
    case HistoryKind::chat: return QStringLiteral("chat");
    case HistoryKind::questionBank: return QStringLiteral("questionBank");
    case HistoryKind::question: return QStringLiteral("question");
    }
    // Reached only by a value outside the enumerators; it matches the fallback of
    // historyKindFromName.
    return QStringLiteral("chat");
}

HistoryKind historyKindFromName(const QString &name)
{
    // A new kind must be added to this list as well as to the switch above; otherwise its stored
    // name would read back as chat.
    for (HistoryKind k : {HistoryKind::blog, HistoryKind::project, HistoryKind::chat, HistoryKind::questionBank,
                          HistoryKind::question}) {
        if (historyKindName(k) == name)
            return k;
    }
    return HistoryKind::chat;
}

HistoryEntry HistoryEntry::fromJson(const Json &o)
{
    HistoryEntry e;
    e.id = json::string(o, "id");
    e.kind = historyKindFromName(json::string(o, "kind"));
    e.title = json::string(o, "title");
    e.subtitle = json::string(o, "subtitle");
    e.targetId = json::string(o, "target_id");
    e.createdAt = json::string(o, "created_at");
    return e;
}

Json HistoryEntry::toJson() const
{
    Json o = Json::object();
    o["id"] = json::toStd(id);
    o["kind"] = json::toStd(historyKindName(kind));
    o["title"] = json::toStd(title);
    o["subtitle"] = json::toStd(subtitle);
    o["target_id"] = json::toStd(targetId);
    o["created_at"] = json::toStd(createdAt);
    return o;
}

} // namespace zl
