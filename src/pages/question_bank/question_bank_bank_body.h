#pragma once

#include "api/pub/content/zelto_question.h"
#include "pages/question_bank/question_bank_column_scroll.h"

#include <QList>
#include <QPointer>
#include <QTimer>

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
// only shown, hidden and placed as the filters change. A long list is built
// a screenful at once and the rest a few cards a turn, in order, so the
// drawing thread never stalls on it; visibleCards() are the cards placed so far.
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
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildCards();
    // Keeps the first `keep` placed cards, lays the rest anew.
    void placeCards(int keep);
    QuestionBankQuestionCard *buildCard(int index);
    void placeNext();
    void fillScreen();
    bool buildNext();
    void buildSome();
    int screenful() const;
    bool isCurrent() const;

    QPointer<QuestionBankController> m_controller;
    QuestionBankStats *m_stats = nullptr;
    QuestionBankQuestionToolbar *m_toolbar = nullptr;
    QuestionBankEmptyState *m_empty = nullptr;
    QWidget *m_gridHost = nullptr;
    QGridLayout *m_grid = nullptr;
    // One entry per question, null until built.
    QList<QuestionBankQuestionCard *> m_cards;
    // The questions passing the filters, in order; the first m_placed are in the grid.
    QList<int> m_visible;
    int m_placed = 0;
    int m_nextHidden = 0;
    QTimer m_buildTimer;
    quint64 m_generation = ~quint64(0);
    int m_columns = 1;
};

} // namespace zl
