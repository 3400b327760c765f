#pragma once

#include "api/pub/runtime/zelto_question_runtime_item.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace zl {

// Question id (trimmed) -> that question's runtime item, in the order in which
// the ids first appeared. Built by one rule for the launch preload and the
// question bank controller, so both pick the same item for a question.
class RuntimeAvailabilityIndex {
public:
    RuntimeAvailabilityIndex() = default;

    // For a second item of the same id, a running newcomer replaces a stored
    // item that is not running; otherwise a healthy newcomer replaces a stored
    // item that is not healthy; otherwise the first stays. A replacement keeps
    // the id at its first place. Items with a blank id are left out.
    static RuntimeAvailabilityIndex build(const QList<ZeltoQuestionRuntimeItem> &items);

    bool isEmpty() const { return m_items.isEmpty(); }
    qsizetype size() const { return m_items.size(); }
    bool contains(const QString &questionId) const { return m_position.contains(questionId); }
    // The item under the id as given (no trimming); none when absent.
    const ZeltoQuestionRuntimeItem *find(const QString &questionId) const;
    QStringList keys() const { return m_keys; }
    // The kept items, in key order.
    const QList<ZeltoQuestionRuntimeItem> &items() const { return m_items; }

private:
    QStringList m_keys;
    QList<ZeltoQuestionRuntimeItem> m_items;
    QHash<QString, qsizetype> m_position;
};

} // namespace zl
