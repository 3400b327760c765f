#pragma once

#include <QFrame>

namespace zl {

// Full-width band with the platform's title and two badges.
class QuestionBankHeader : public QFrame {
    Q_OBJECT
public:
    explicit QuestionBankHeader(QWidget *parent = nullptr);
};

} // namespace zl
