#pragma once

#include "api/pub/content/zelto_question.h"
#include "platform/json.h"
#include "services/workspace/workspace_review_result.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

namespace zl {

// The grading rules of the workspace review: the local word-list review of
// the WriteUp and the commands, and the reading of the platform's answer.
// Widget-free and without a network; the workspace state runs the flow.
class WorkspaceReview {
public:
    explicit WorkspaceReview(ZeltoQuestion question) : m_question(std::move(question)) {}

    // The WriteUp split at "\n", "\r\n" or "\r", each line trimmed, blank lines dropped.
    static QStringList _collectWpAuditLines(const QString &wpText);
    QString _buildReferenceBasis() const;
    QStringList _extractReferenceKeywords(const QString &basis) const;
    WorkspaceReviewResult _evaluateWorkspaceLocal(const QStringList &commands, const QString &basis, bool strict,
                                                  const QStringList &wpLines) const;
    // None: the answer has no readable score. Throws JsonTypeError for a line
    // number that is not a number.
    std::optional<WorkspaceReviewResult> _parseRemoteReviewResult(const Json &answer, const QStringList &commands,
                                                                  const QString &basis, bool strict,
                                                                  const QStringList &wpLines) const;

    // `seen` holds the normalised lines of one review, WriteUp and commands together.
    static WorkspaceReviewLabel _labelLine(const QString &line, const QStringList &keywords, const QString &scope,
                                           QSet<QString> &seen, bool strict);
    static int _countKeywordHits(const QString &text, const QStringList &keywords);
    static QString _normalizeForDuplicate(const QString &text);
    static QList<WorkspaceReviewedLine> _parseRemoteLines(const Json &value, const QString &defaultScope);
    static WorkspaceReviewLabel _parseReviewLabel(const QString &text);
    static QString _pickString(const Json &map, std::initializer_list<const char *> keys);
    static std::optional<double> _pickDouble(const Json &map);
    static Json _asMapValue(const Json &value);

    static QString labelText(WorkspaceReviewLabel label);
    static QString labelSymbol(WorkspaceReviewLabel label);
    static double labelScore(WorkspaceReviewLabel label);

    static const QString kLocalSummary;
    static const QString kStrictSummary;

private:
    ZeltoQuestion m_question;
};

} // namespace zl
