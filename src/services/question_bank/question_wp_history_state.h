#pragma once

#include "api/pub/runtime/zelto_question_runtime_submission.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace zl {

// The list of one "历史WP" sheet: loading, a failure text or the stored
// submissions of the question. Widget-free. A list that starts over (the
// sheet's window changed its size) drops the answers of earlier fetches.
class QuestionWpHistoryState : public QObject {
    Q_OBJECT
public:
    explicit QuestionWpHistoryState(QString questionId, QObject *parent = nullptr);
    ~QuestionWpHistoryState() override;

    const QList<ZeltoQuestionRuntimeSubmission> &items() const { return m_items; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }

    // Back to loading, and fetches the list again.
    void startOver();
    // Runs the list request when loading without a failure or items.
    void fetchItems();
    // Deletes one submission; its row goes after a success or a 404. The
    // answer is the failure message, if any (through deleteFailed()).
    void deleteSubmission(const QString &submissionId);
    void removeItem(const QString &submissionId);

signals:
    void changed();
    void deleteFailed(const QString &message);

private:
    QString m_questionId;
    QList<ZeltoQuestionRuntimeSubmission> m_items;
    bool m_loading = true;
    std::optional<QString> m_error;
    int m_generation = 0;
    bool m_fetchStarted = false;
};

} // namespace zl
