/*
 * Turns typed text into calls of a search function and keeps the newest answer. searchLater()
 * stores the text and restarts a single-shot timer, whose timeout calls search(); that takes a new
 * serial and starts run() detached. run() holds only a weak pointer to the model and drops its
 * answer once a later search() or clear() has raised the serial.
 */
#include "services/search/search_request_model.h"

#include "platform/detached_task.h"
#include "platform/text.h"

#include <QPointer>
#include <QTimer>

#include <exception>
#include <utility>

namespace zl {

SearchRequestModel::SearchRequestModel(SearchFunction search, Mode mode, QObject *parent)
    : QObject(parent)
    , m_search(std::move(search))
    , m_mode(mode)
    , m_debounce(new QTimer(this))
{
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kPanelDebounceMs);
    connect(m_debounce, &QTimer::timeout, this, [this] { this->search(m_pendingText); });
}

bool SearchRequestModel::debouncePending() const
{
    return m_debounce->isActive();
}

QString SearchRequestModel::clipQuery(const QString &text)
{
    if (text.size() <= kMaxQueryUnits)
        return text;
    qsizetype end = kMaxQueryUnits;
    // A high surrogate in the last kept place would lose its partner, so the cut moves one unit
    // back.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

std::optional<SearchHit> SearchRequestModel::enterChoice(const QList<SearchHit> &hits, bool listOpen,
                                                        int highlighted, const QString &text)
{
    // A highlighted row counts only while the list is open; otherwise non-blank text takes the
    // first hit.
    if (listOpen && highlighted >= 0 && highlighted < hits.size())
        return hits.at(highlighted);
    if (!isBlank(text) && !hits.isEmpty())
        return hits.first();
    return std::nullopt;
}

void SearchRequestModel::searchLater(const QString &text)
{
    m_pendingText = text;
    m_debounce->start();
}

void SearchRequestModel::search(const QString &text)
{
    // A timer left running would later search the older pending text and supersede this query.
    m_debounce->stop();
    // Trimming comes before clipping, so leading blanks do not use up the length limit.
    const QString query = clipQuery(m_mode == Mode::field ? trimText(text) : text);
    const int serial = ++m_serial;
    if (m_mode == Mode::panel) {
        m_loading = true;
        emit changed();
    }
    runDetached(run(QPointer<SearchRequestModel>(this), m_search, query, serial),
                QStringLiteral("GlobalSearch.search"));
}

void SearchRequestModel::clear()
{
    m_debounce->stop();
    // Makes the answer of a search still running count as outdated.
    ++m_serial;
    m_loading = false;
    m_failed = false;
    if (m_hits.isEmpty())
        return;
    m_hits.clear();
    emit changed();
}

QCoro::Task<> SearchRequestModel::run(QPointer<SearchRequestModel> self, SearchFunction search, QString query,
                                      int serial)
{
    if (!search)
        co_return;
    // Read now because the query is moved into the call below.
    const bool emptyQuery = query.isEmpty();
    QList<SearchHit> hits;
    try {
        QCoro::Task<QList<SearchHit>> pending = search(std::move(query), kLimit);
        hits = co_await std::move(pending);
    } catch (...) {
        // An outdated failure ends here without being rethrown; self is tested first, since the
        // model may be gone after the await.
        if (!self || self->m_serial != serial)
            co_return;
        // The panel stops spinning and says so; the field keeps what it shows.
        if (self->m_mode == Mode::panel) {
            self->m_loading = false;
            self->m_failed = true;
            emit self->changed();
        }
        // The failure still goes to the error log.
        throw;
    }
    if (!self || self->m_serial != serial)
        co_return;
    if (self->m_mode == Mode::field)
        hits = hits.mid(0, emptyQuery ? kFieldEmptyHits : kFieldHits);
    else
        hits = hits.mid(0, kLimit);
    self->m_hits = std::move(hits);
    self->m_loading = false;
    self->m_failed = false;
    emit self->changed();
}

} // namespace zl
