#pragma once

#include "zeltopub/zelto_question.h"

#include <QDialog>

namespace zl {

// The facts of one question in a plain-text dialog: what a question card
// opens until the question sheet with its environment controls takes over.
class QuestionBankQuestionDetails : public QDialog {
    Q_OBJECT
public:
    explicit QuestionBankQuestionDetails(const ZeltoQuestion &question, QWidget *parent = nullptr);

    // The text shown, line by line.
    static QString detailsText(const ZeltoQuestion &question);
};

} // namespace zl
