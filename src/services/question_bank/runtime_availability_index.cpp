/*
 * Condenses a list of runtime items to one per question, for look-up by question id. build merges
 * duplicates by status and health, and find reads the result through a map from id to position.
 */
#include "services/question_bank/runtime_availability_index.h"

#include "platform/text.h"

namespace zl {

namespace {

const QString kRunning = QStringLiteral("running");
const QString kHealthy = QStringLiteral("healthy");

// Status and health are compared exactly as the platform gives them.
bool newcomerWins(const ZeltoQuestionRuntimeItem &stored, const ZeltoQuestionRuntimeItem &newcomer)
{
    // With equal status and health the stored item stays, so the earlier one wins a tie.
    if (newcomer.status == kRunning && stored.status != kRunning)
        return true;
    return stored.health != kHealthy && newcomer.health == kHealthy;
}

} // namespace

RuntimeAvailabilityIndex RuntimeAvailabilityIndex::build(const QList<ZeltoQuestionRuntimeItem> &items)
{
    RuntimeAvailabilityIndex index;
    for (const ZeltoQuestionRuntimeItem &item : items) {
        const QString key = trimText(item.questionId);
        if (key.isEmpty())
            continue;
        const auto at = index.m_position.constFind(key);
        if (at == index.m_position.cend()) {
            // The size before the append is the new item's position. Replacing an item later keeps
            // its position, so keys and map stay right.
            index.m_position.insert(key, index.m_items.size());
            index.m_keys.push_back(key);
            index.m_items.push_back(item);
            continue;
        }
        ZeltoQuestionRuntimeItem &stored = index.m_items[*at];
        if (newcomerWins(stored, item))
            stored = item;
    }
    return index;
}

// The id must already be trimmed, as stored keys are. The pointer refers into this index and must
// not outlive it.
const ZeltoQuestionRuntimeItem *RuntimeAvailabilityIndex::find(const QString &questionId) const
{
    const auto at = m_position.constFind(questionId);
    return at == m_position.cend() ? nullptr : &m_items[*at];
}

} // namespace zl
