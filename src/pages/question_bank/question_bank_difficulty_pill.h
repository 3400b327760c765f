#pragma once

#include <QColor>
#include "widgets/common/pill_label.h"

namespace zl {

// Difficulty of a question as a coloured pill; only the exact texts "easy"
// and "medium" are told apart, everything else reads as hard.
class QuestionBankDifficultyPill : public PillLabel {
    Q_OBJECT
public:
    struct Look {
        QString label;
        QColor fill;
        QColor text;
        QColor border;
    };
    static Look lookFor(const QString &difficulty);

    explicit QuestionBankDifficultyPill(const QString &difficulty, QWidget *parent = nullptr);

private:
    QuestionBankDifficultyPill(const Look &look, QWidget *parent);
};

} // namespace zl
