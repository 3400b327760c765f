#pragma once

#include <QFrame>

namespace zl {

// Full-width band with the platform's legal notice and slogan.
class QuestionBankFooter : public QFrame {
    Q_OBJECT
public:
    explicit QuestionBankFooter(QWidget *parent = nullptr);
};

} // namespace zl
