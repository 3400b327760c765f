#pragma once

#include "widgets/common/pill_label.h"

namespace zl {

// A plain pill with muted text (id, track, points, tags, type).
class QuestionBankMetaPill : public PillLabel {
    Q_OBJECT
public:
    explicit QuestionBankMetaPill(const QString &text, QWidget *parent = nullptr);
};

} // namespace zl
