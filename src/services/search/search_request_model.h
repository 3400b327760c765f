#pragma once

#include "services/search/search_hit.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

namespace zl {

// The widget-free side of the two search views (the bar's field and the
// right panel): which query goes out, which answer is kept, the loading and
// failure states. The last search started wins; answers and failures of
// older searches are dropped, whichever order they arrive in.
class SearchRequestModel : public QObject {
    Q_OBJECT
public:
    using SearchFunction = std::function<QCoro::Task<QList<SearchHit>>(QString query, int limit)>;

    enum class Mode {
        // Trims the text, searches at once, keeps 12 hits (10 for an empty
        // text) and keeps its previous hits on a failure.
        field,
        // Searches the text as it is, 180 ms after the last edit, keeps the
        // whole answer and shows a failure until the next search.
        panel,
    };

    static constexpr int kLimit = 24;
    static constexpr int kFieldHits = 12;
    static constexpr int kFieldEmptyHits = 10;
    static constexpr int kPanelDebounceMs = 180;
    // A pasted text is searched by its head only: scoring costs grow with
    // the query's length at every edit.
    static constexpr int kMaxQueryUnits = 256;

    SearchRequestModel(SearchFunction search, Mode mode, QObject *parent = nullptr);

    // Starts a search now.
    void search(const QString &text);
    // Starts a search once the text has been unchanged for the debounce.
    void searchLater(const QString &text);
    // Forgets the hits; a search still running is dropped.
    void clear();

    const QList<SearchHit> &hits() const { return m_hits; }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    int serial() const { return m_serial; }
    bool debouncePending() const;

    // The first `kMaxQueryUnits` UTF-16 units, never half a surrogate pair.
    static QString clipQuery(const QString &text);
    // The one hit Enter chooses: the highlighted one while the list is open,
    // otherwise the first hit when the trimmed text and the hits are not empty.
    static std::optional<SearchHit> enterChoice(const QList<SearchHit> &hits, bool listOpen, int highlighted,
                                                const QString &text);

signals:
    void changed();

private:
    static QCoro::Task<> run(QPointer<SearchRequestModel> self, SearchFunction search, QString query, int serial);

    SearchFunction m_search;
    Mode m_mode;
    QTimer *m_debounce;
    QString m_pendingText;
    QList<SearchHit> m_hits;
    bool m_loading = false;
    bool m_failed = false;
    int m_serial = 0;
};

} // namespace zl
