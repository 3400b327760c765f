/*
 * Holds the submission list of one question and keeps it in step with asynchronous fetches and
 * deletes. startOver resets the list and raises a generation number, fetchItems starts at most one
 * request per generation, and an answer is applied only if its generation is still current.
 * Deletes run independently of that number and remove rows by id. Requests run detached, so each
 * one holds a QPointer and checks it before touching the object.
 */
#include "services/question_bank/question_wp_history_state.h"

#include "platform/detached_task.h"
#include "platform/errors.h"
#include "services/question_bank/question_submission_flows.h"

#include <QPointer>

namespace zl {

namespace {

QCoro::Task<> fetchInto(QPointer<QuestionWpHistoryState> state, int generation, QString questionId,
                        std::function<void(int, std::optional<ZeltoQuestionRuntimeSubmissionPage>, QString)> apply)
{
    std::optional<ZeltoQuestionRuntimeSubmissionPage> page;
    QString failure;
    // The failure becomes text inside the handler, while the exception is current. Success is
    // recognised by `page` being set, not by an empty failure text.
    try {
        auto pending = QuestionSubmissionFlows::listSubmissions(questionId);
        page = co_await std::move(pending);
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (state)
        apply(generation, std::move(page), failure);
}

} // namespace

QuestionWpHistoryState::QuestionWpHistoryState(QString questionId, QObject *parent)
    : QObject(parent), m_questionId(std::move(questionId))
{
}

QuestionWpHistoryState::~QuestionWpHistoryState() = default;

void QuestionWpHistoryState::startOver()
{
    // Raising the number first makes running fetches stale: an answer started under 1 is ignored
    // once this is 2. The flags are reset before changed() is emitted, so a listener that calls
    // fetchItems from it starts the request and the call below does nothing.
    ++m_generation;
    m_items.clear();
    m_error.reset();
    m_loading = true;
    m_fetchStarted = false;
    emit changed();
    fetchItems();
}

void QuestionWpHistoryState::fetchItems()
{
    if (!m_loading || m_error || !m_items.isEmpty() || m_fetchStarted)
        return;
    m_fetchStarted = true;
    QPointer<QuestionWpHistoryState> self(this);
    auto apply = [self](int generation, std::optional<ZeltoQuestionRuntimeSubmissionPage> page, QString failure) {
        // Only the list this fetch was started for.
        if (!self || generation != self->m_generation)
            return;
        if (page)
            self->m_items = page->items;
        else
            self->m_error = failure;
        self->m_loading = false;
        emit self->changed();
    };
    runDetached(fetchInto(self, m_generation, m_questionId, std::move(apply)), QStringLiteral("submission history"));
}

void QuestionWpHistoryState::deleteSubmission(const QString &submissionId)
{
    QPointer<QuestionWpHistoryState> self(this);
    // The lambda captures nothing and takes its data as parameters, which are copied into the
    // coroutine frame; captures would be gone once this function returns.
    const auto run = [](QPointer<QuestionWpHistoryState> self, QString id) -> QCoro::Task<> {
        std::optional<QString> message;
        try {
            auto pending = QuestionSubmissionFlows::deleteSubmission(id);
            co_await std::move(pending);
        } catch (...) {
            message = QuestionSubmissionFlows::deleteFailureMessage(std::current_exception());
        }
        if (!self)
            co_return;
        if (message)
            emit self->deleteFailed(*message);
        else
            self->removeItem(id);
    };
    runDetached(run(self, submissionId), QStringLiteral("submission delete"));
}

void QuestionWpHistoryState::removeItem(const QString &submissionId)
{
    // The signal is sent only if a row really went, so an answer arriving after the list was
    // restarted or emptied causes no redraw.
    const auto before = m_items.size();
    m_items.removeIf([&](const ZeltoQuestionRuntimeSubmission &s) { return s.id == submissionId; });
    if (m_items.size() != before)
        emit changed();
}

} // namespace zl
