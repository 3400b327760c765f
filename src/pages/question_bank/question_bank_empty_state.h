#pragma once

#include <QFrame>

namespace zl {

// Framed notice for a question list or resource page without entries.
class QuestionBankEmptyState : public QFrame {
    Q_OBJECT
public:
    static QString text() { return QStringLiteral("没有匹配题目，请调整筛选条件。"); }
    explicit QuestionBankEmptyState(QWidget *parent = nullptr);
};

} // namespace zl
