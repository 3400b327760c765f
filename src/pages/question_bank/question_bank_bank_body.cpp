#include "pages/question_bank/question_bank_bank_body.h"

#include "pages/question_bank/question_bank_empty_state.h"
#include "pages/question_bank/question_bank_layout.h"
#include "pages/question_bank/question_bank_question_card.h"
#include "pages/question_bank/question_bank_question_toolbar.h"
#include "pages/question_bank/question_bank_stats.h"
#include "services/question_bank/question_bank_controller.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zl {

QuestionBankBankBody::QuestionBankBankBody(QuestionBankController *controller, bool mobile, QWidget *parent)
    : QuestionBankColumnScroll(mobile, parent), m_controller(controller)
{
    m_stats = new QuestionBankStats(column());
    m_toolbar = new QuestionBankQuestionToolbar(column());
    if (mobile) {
        columnLayout()->addWidget(m_stats);
        columnLayout()->addWidget(m_toolbar);
    } else {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(m_stats, 5, Qt::AlignTop);
        row->addWidget(m_toolbar, 7, Qt::AlignTop);
        columnLayout()->addLayout(row);
    }
    m_empty = new QuestionBankEmptyState(column());
    m_empty->hide();
    columnLayout()->addWidget(m_empty);
    m_gridHost = new QWidget(column());
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(12);
    columnLayout()->addWidget(m_gridHost);
    columnLayout()->addStretch(1);
    m_columns = mobile ? 1 : QuestionBankLayout::gridColumns(availableWidth());

    connect(m_toolbar, &QuestionBankQuestionToolbar::keywordChanged, this, [this](const QString &text) {
        if (m_controller)
            m_controller->setKeyword(text);
    });
    connect(m_toolbar, &QuestionBankQuestionToolbar::trackChanged, this, [this](const QString &track) {
        if (m_controller)
            m_controller->setTrack(track);
    });
    refresh();
}

void QuestionBankBankBody::refresh()
{
    if (!m_controller)
        return;
    QuestionBankController &c = *m_controller;
    m_stats->setValues(c.total(), c.open(), c.done());
    m_toolbar->setTracks(c.tracks(), c.track());
    if (c.questionsGeneration() != m_generation)
        rebuildCards();

    QList<int> visible;
    const QList<ZeltoQuestion> &questions = c.questions();
    for (int i = 0; i < m_cards.size() && i < questions.size(); ++i) {
        const ZeltoQuestion &q = questions[i];
        // The card gets the index entry under the id as it is, untrimmed.
        const ZeltoQuestionRuntimeItem *item = c.runtimeByQuestionId().find(q.id);
        m_cards[i]->setMarks(c.isDone(q), item ? std::optional(*item) : std::nullopt);
        if (c.passesFilters(q))
            visible.push_back(i);
    }
    m_empty->setVisible(visible.isEmpty());
    m_gridHost->setVisible(!visible.isEmpty());
    if (visible != m_visible) {
        m_visible = visible;
        placeCards();
    }
}

void QuestionBankBankBody::rebuildCards()
{
    m_generation = m_controller->questionsGeneration();
    while (QLayoutItem *item = m_grid->takeAt(0))
        delete item;
    qDeleteAll(m_cards);
    m_cards.clear();
    m_visible.clear();
    const QList<ZeltoQuestion> &questions = m_controller->questions();
    m_cards.reserve(questions.size());
    for (const ZeltoQuestion &q : questions) {
        auto *card = new QuestionBankQuestionCard(q, false, std::nullopt, m_gridHost);
        if (!isMobile())
            card->setFixedHeight(QuestionBankLayout::kDesktopCardHeight);
        card->hide();
        connect(card, &QuestionBankQuestionCard::openRequested, this,
                [this, card] { emit questionOpenRequested(card->question()); });
        m_cards.push_back(card);
    }
}

void QuestionBankBankBody::placeCards()
{
    while (QLayoutItem *item = m_grid->takeAt(0))
        delete item;
    for (int c = 0; c < 3; ++c)
        m_grid->setColumnStretch(c, c < m_columns ? 1 : 0);
    QList<bool> shown(m_cards.size(), false);
    for (int n = 0; n < m_visible.size(); ++n) {
        QuestionBankQuestionCard *card = m_cards[m_visible[n]];
        m_grid->addWidget(card, n / m_columns, n % m_columns);
        shown[m_visible[n]] = true;
    }
    for (int i = 0; i < m_cards.size(); ++i)
        m_cards[i]->setVisible(shown[i]);
}

void QuestionBankBankBody::columnResized()
{
    const int columns = isMobile() ? 1 : QuestionBankLayout::gridColumns(availableWidth());
    if (columns == m_columns)
        return;
    m_columns = columns;
    placeCards();
}

QList<QuestionBankQuestionCard *> QuestionBankBankBody::visibleCards() const
{
    QList<QuestionBankQuestionCard *> out;
    for (int i : m_visible)
        out.push_back(m_cards[i]);
    return out;
}

} // namespace zl
