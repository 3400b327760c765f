#include "services/core/history_store.h"

#include "platform/json_file.h"
#include "platform/text.h"
#include "platform/timestamps.h"
#include "platform/user_paths.h"

namespace zl {

QString HistoryStore::file()
{
    return paths::userFile(QStringLiteral("history.json"));
}

QList<HistoryEntry> HistoryStore::readEntries()
{
    try {
        const auto value = files::readJsonStrict(file());
        if (!value || !value->is_array())
            return {};
        QList<HistoryEntry> out;
        for (const Json &element : *value) {
            if (!element.is_object())
                continue;
            HistoryEntry entry = HistoryEntry::fromJson(element);
            if (!isBlank(entry.id))
                out.push_back(std::move(entry));
        }
        return out;
    } catch (...) {
        return {};
    }
}

QCoro::Task<QList<HistoryEntry>> HistoryStore::load() const
{
    co_return readEntries();
}

QCoro::Task<> HistoryStore::record(HistoryKind kind, QString title, QString subtitle, QString targetId) const
{
    const QString cleanTitle = trimText(title);
    const QString cleanTarget = trimText(targetId);
    if (cleanTitle.isEmpty() || cleanTarget.isEmpty())
        co_return;

    QList<HistoryEntry> entries = readEntries();
    entries.removeIf([&](const HistoryEntry &e) { return e.kind == kind && e.targetId == cleanTarget; });

    const qint64 micros = timestamps::nowMicros(*m_clock);
    HistoryEntry entry;
    entry.id = QString::number(micros);
    entry.kind = kind;
    entry.title = cleanTitle;
    entry.subtitle = trimText(subtitle);
    entry.targetId = cleanTarget;
    entry.createdAt = timestamps::utcIso(micros);
    entries.prepend(std::move(entry));
    if (entries.size() > kMaxEntries)
        entries.resize(kMaxEntries);

    Json list = Json::array();
    for (const HistoryEntry &e : entries)
        list.push_back(e.toJson());
    files::writeJson(file(), list);
}

} // namespace zl
