#pragma once

#include "api/pub/content/zelto_question.h"
#include "pages/question_bank/question_bank_column_scroll.h"

#include <QList>
#include <QPointer>

class QGridLayout;

namespace zl {

class QuestionBankController;
class QuestionBankEmptyState;
class QuestionBankQuestionCard;
class QuestionBankQuestionToolbar;
class QuestionBankStats;

// The body of the "题库" tab: statistics, the question toolbar and one card
// per question that passes the filters, in a list (mobile) or a grid of two
// or three columns (desktop). Cards are built once per question list and
// only shown, hidden and placed as the filters change.
class QuestionBankBankBody : public QuestionBankColumnScroll {
    Q_OBJECT
public:
    QuestionBankBankBody(QuestionBankController *controller, bool mobile, QWidget *parent = nullptr);

    // Draws the controller's present state.
    void refresh();

    int columnCount() const { return m_columns; }
    QList<QuestionBankQuestionCard *> visibleCards() const;
    QuestionBankStats *stats() const { return m_stats; }
    QuestionBankQuestionToolbar *toolbar() const { return m_toolbar; }
    QuestionBankEmptyState *emptyState() const { return m_empty; }

signals:
    void questionOpenRequested(const ZeltoQuestion &question);

protected:
    void columnResized() override;

private:
    void rebuildCards();
    void placeCards();

    QPointer<QuestionBankController> m_controller;
    QuestionBankStats *m_stats = nullptr;
    QuestionBankQuestionToolbar *m_toolbar = nullptr;
    QuestionBankEmptyState *m_empty = nullptr;
    QWidget *m_gridHost = nullptr;
    QGridLayout *m_grid = nullptr;
    QList<QuestionBankQuestionCard *> m_cards;
    QList<int> m_visible;
    quint64 m_generation = ~quint64(0);
    int m_columns = 1;
};

} // namespace zl
