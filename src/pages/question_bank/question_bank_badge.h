#pragma once

#include <QLabel>

namespace zl {

// A small pill with a label, shown under the header's title.
class QuestionBankBadge : public QLabel {
    Q_OBJECT
public:
    explicit QuestionBankBadge(const QString &label, QWidget *parent = nullptr);
};

} // namespace zl
