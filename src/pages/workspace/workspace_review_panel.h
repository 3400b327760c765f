#pragma once

#include "services/workspace/workspace_review_result.h"

#include <QColor>
#include <QFrame>

class QLabel;
class QTextEdit;

namespace zl {

struct ColorScheme;

// The result of one workspace review under the review button: the total, the
// source, the summary and basis, and every graded line in its label's colour.
// All of it is outside or user text and stays plain.
class WorkspaceReviewPanel : public QFrame {
    Q_OBJECT
public:
    // The lines of a group scroll inside a box at most this high, so that a
    // review of thousands of lines stays one cheap widget.
    static constexpr int kMaxGroupHeight = 320;

    WorkspaceReviewPanel(const ColorScheme &scheme, const WorkspaceReviewResult &result, QWidget *parent = nullptr);

    static QColor _reviewLabelColor(WorkspaceReviewLabel label, const ColorScheme &scheme);
    // "总分 85.5 / 100"; the score shown is limited to 0..100.
    static QString scoreText(const WorkspaceReviewResult &result);
    static QString sourceText(const WorkspaceReviewResult &result);
    static QString lineText(const WorkspaceReviewedLine &line);

    QLabel *scoreLabel() const { return m_score; }
    QLabel *sourceLabel() const { return m_source; }
    QTextEdit *wpLines() const { return m_wpLines; }
    QTextEdit *cmdLines() const { return m_cmdLines; }

private:
    QTextEdit *addGroup(const ColorScheme &scheme, const WorkspaceReviewResult &result, const QString &scope,
                        const QString &heading);

    QLabel *m_score;
    QLabel *m_source;
    QTextEdit *m_wpLines = nullptr;
    QTextEdit *m_cmdLines = nullptr;
};

} // namespace zl
