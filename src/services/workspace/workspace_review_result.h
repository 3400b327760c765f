#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace zl {

// How one graded line was judged, in index order.
enum class WorkspaceReviewLabel { confused, fair, excellent, needLearning, duplicate, irrelevant };

// One graded line of the WriteUp ("wp") or of the executed commands ("cmd").
struct WorkspaceReviewedLine {
    QString scope;
    int lineNumber = 1;
    WorkspaceReviewLabel label = WorkspaceReviewLabel::fair;
    QString reason;
};

// One review of a workspace: the total out of 100 and the graded lines,
// WriteUp lines first unless the platform ordered them otherwise.
struct WorkspaceReviewResult {
    double score = 0;
    QString summary;
    QString basis;
    QList<WorkspaceReviewedLine> lines;
    bool remoteUsed = false;
    bool rechecked = false;
    // The first score when a recheck replaced it.
    std::optional<double> rawInitialScore;
};

} // namespace zl
