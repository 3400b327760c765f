#pragma once

#include "widgets/common/surface_frame.h"

namespace zl {

// Framed notice for a question list or resource page without entries.
class QuestionBankEmptyState : public SurfaceFrame {
    Q_OBJECT
public:
    static QString text() { return QStringLiteral("没有匹配题目，请调整筛选条件。"); }
    explicit QuestionBankEmptyState(QWidget *parent = nullptr);
};

} // namespace zl
