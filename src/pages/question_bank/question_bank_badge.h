#pragma once

#include "widgets/common/pill_label.h"

namespace zl {

// A small pill with a label, shown under the header's title.
class QuestionBankBadge : public PillLabel {
    Q_OBJECT
public:
    explicit QuestionBankBadge(const QString &label, QWidget *parent = nullptr);
};

} // namespace zl
