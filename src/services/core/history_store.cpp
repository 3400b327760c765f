#include "services/core/history_store.h"

#include "platform/errors.h"
#include "platform/json_file.h"
#include "platform/text.h"
#include "platform/timestamps.h"
#include "platform/user_paths.h"
#include "platform/worker_future.h"

#include <QCoroFuture>

#include <optional>

namespace zl {

namespace {

// One thread, so reads and writes of the file run in the order they were
// asked for; off the drawing thread, since a tab switch records one and a
// write waits for the disk.
QThreadPool *filePool()
{
    static SizedPool pool(1);
    return &pool;
}

} // namespace

QString HistoryStore::file()
{
    return paths::userFile(QStringLiteral("history.json"));
}

QList<HistoryEntry> HistoryStore::readEntries(const QString &path)
{
    try {
        const auto value = files::readJsonStrict(path);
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
    // Named, not a temporary in the awaited expression: this compiler
    // destroys those twice in a coroutine.
    QFuture<QList<HistoryEntry>> reading = runOnWorker(filePool(), [path = file()] { return readEntries(path); });
    co_return co_await reading;
}

QCoro::Task<> HistoryStore::record(HistoryKind kind, QString title, QString subtitle, QString targetId) const
{
    const QString cleanTitle = trimText(title);
    const QString cleanTarget = trimText(targetId);
    if (cleanTitle.isEmpty() || cleanTarget.isEmpty())
        co_return;

    const qint64 micros = timestamps::nowMicros(*m_clock);
    HistoryEntry entry;
    entry.id = QString::number(micros);
    entry.kind = kind;
    entry.title = cleanTitle;
    entry.subtitle = trimText(subtitle);
    entry.targetId = cleanTarget;
    entry.createdAt = timestamps::utcIso(micros);

    // The failure's text, if the write failed.
    QFuture<std::optional<QString>> writing =
        runOnWorker(filePool(), [path = file(), entry = std::move(entry)]() -> std::optional<QString> {
            QList<HistoryEntry> entries = readEntries(path);
            entries.removeIf([&](const HistoryEntry &e) { return e.kind == entry.kind && e.targetId == entry.targetId; });
            entries.prepend(entry);
            if (entries.size() > kMaxEntries)
                entries.resize(kMaxEntries);
            Json list = Json::array();
            for (const HistoryEntry &e : entries)
                list.push_back(e.toJson());
            try {
                files::writeJson(path, list);
            } catch (const PlainError &error) {
                return error.message();
            } catch (const std::exception &error) {
                return QString::fromUtf8(error.what());
            }
            return std::nullopt;
        });
    const std::optional<QString> failure = co_await writing;
    if (failure)
        throw PlainError(*failure);
}

} // namespace zl
