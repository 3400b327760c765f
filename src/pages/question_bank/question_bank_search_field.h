#pragma once

#include <QLineEdit>

namespace zl {

// The single-line search field of the two toolbars. It starts empty
// whenever its toolbar is built anew and reports every change of its text.
class QuestionBankSearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit QuestionBankSearchField(const QString &hint, QWidget *parent = nullptr);
};

} // namespace zl
