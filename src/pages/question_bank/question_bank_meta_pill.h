#pragma once

#include <QLabel>

namespace zl {

// A plain pill with muted text (id, track, points, tags, type).
class QuestionBankMetaPill : public QLabel {
    Q_OBJECT
public:
    explicit QuestionBankMetaPill(const QString &text, QWidget *parent = nullptr);
};

} // namespace zl
