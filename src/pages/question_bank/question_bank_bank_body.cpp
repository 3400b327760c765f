/*
 * Draws the question list as cards without building them all in one go. refresh() updates the
 * numbers and marks, works out which questions pass the filters and hands any change to
 * placeCards(), which fills a screenful and leaves the rest to m_buildTimer. Three pieces of state
 * must agree: m_cards has a slot per question, m_visible lists the passing indices, and m_placed
 * counts how many of those are in the grid. The generation number ties them all to one question
 * list, and isCurrent() is checked before cards are built from it.
 */
#include "pages/question_bank/question_bank_bank_body.h"

#include "pages/question_bank/question_bank_empty_state.h"
#include "pages/question_bank/question_bank_layout.h"
#include "pages/question_bank/question_bank_question_card.h"
#include "pages/question_bank/question_bank_question_toolbar.h"
#include "pages/question_bank/question_bank_stats.h"
#include "services/question_bank/question_bank_controller.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zl {

namespace {
// Work per turn for the cards past the first screenful: well inside a frame.
constexpr qint64 kBuildBudgetNs = 4'000'000;
// No mobile card is lower than this; a screenful may count a few cards too many.
constexpr int kMobileCardMinHeight = 120;
}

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
    // The width here is only a first value; columnResized() corrects the column count when the
    // column is fitted to the viewport.
    m_columns = mobile ? 1 : QuestionBankLayout::gridColumns(availableWidth());
    m_buildTimer.setSingleShot(true);
    // With an interval of 0 the timer fires once control is back in the event loop, so input and
    // painting get their turn between batches.
    m_buildTimer.setInterval(0);
    connect(&m_buildTimer, &QTimer::timeout, this, &QuestionBankBankBody::buildSome);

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
    // Rebuilding comes before the loop below, which pairs m_cards with the questions by index and
    // would otherwise mix an old list with a new one.
    if (c.questionsGeneration() != m_generation)
        rebuildCards();

    QList<int> visible;
    const QList<ZeltoQuestion> &questions = c.questions();
    for (int i = 0; i < m_cards.size() && i < questions.size(); ++i) {
        const ZeltoQuestion &q = questions[i];
        // Slots not built yet are skipped, since buildCard() reads the same marks when it makes
        // the card.
        if (m_cards[i]) {
            // The card gets the index entry under the id as it is, untrimmed.
            const ZeltoQuestionRuntimeItem *item = c.runtimeByQuestionId().find(q.id);
            m_cards[i]->setMarks(c.isDone(q), item ? std::optional(*item) : std::nullopt);
        }
        if (c.passesFilters(q))
            visible.push_back(i);
    }
    m_empty->setVisible(visible.isEmpty());
    m_gridHost->setVisible(!visible.isEmpty());
    if (visible != m_visible) {
        // The cards before the first difference keep their places.
        int keep = 0;
        // With 0, 2, 5 placed and 0, 2, 3, 5 now passing, keep stops at 2: cards 0 and 2 stay,
        // while 3 and 5 are laid anew. The m_placed bound also keeps the index inside the old
        // m_visible.
        while (keep < m_placed && keep < visible.size() && visible[keep] == m_visible[keep])
            ++keep;
        m_visible = visible;
        placeCards(keep);
    }
}

void QuestionBankBankBody::rebuildCards()
{
    // A pending turn belongs to the old list and must not run on the emptied state; placeCards()
    // starts the timer again if work remains.
    m_buildTimer.stop();
    m_generation = m_controller->questionsGeneration();
    // This frees only the layout items. The cards are children of m_gridHost and are deleted
    // separately below.
    while (QLayoutItem *item = m_grid->takeAt(0))
        delete item;
    qDeleteAll(m_cards);
    // The list gets its full length at once, with null slots, so a question's index is also its
    // card's index whatever order they are built in.
    m_cards = QList<QuestionBankQuestionCard *>(m_controller->questions().size(), nullptr);
    m_visible.clear();
    m_placed = 0;
    m_nextHidden = 0;
}

QuestionBankQuestionCard *QuestionBankBankBody::buildCard(int index)
{
    const QuestionBankController &c = *m_controller;
    const ZeltoQuestion &q = c.questions()[index];
    const ZeltoQuestionRuntimeItem *item = c.runtimeByQuestionId().find(q.id);
    auto *card = new QuestionBankQuestionCard(q, c.isDone(q), item ? std::optional(*item) : std::nullopt, m_gridHost);
    if (!isMobile())
        card->setFixedHeight(QuestionBankLayout::kDesktopCardHeight);
    // An explicit hide() keeps a card that is built ahead from appearing when m_gridHost is next
    // shown; placeNext() shows it when its turn comes.
    card->hide();
    connect(card, &QuestionBankQuestionCard::openRequested, this,
            [this, card] { emit questionOpenRequested(card->question()); });
    m_cards[index] = card;
    return card;
}

// Needs m_placed to be less than m_visible.size(), which each caller checks first.
void QuestionBankBankBody::placeNext()
{
    const int index = m_visible[m_placed];
    QuestionBankQuestionCard *card = m_cards[index] ? m_cards[index] : buildCard(index);
    // The cell follows from the position among the passing cards, not the question's index: with 3
    // columns, position 4 goes to row 1, column 1.
    m_grid->addWidget(card, m_placed / m_columns, m_placed % m_columns);
    card->show();
    ++m_placed;
}

void QuestionBankBankBody::placeCards(int keep)
{
    m_buildTimer.stop();
    // Items were added in placing order, so taking them from the end leaves the first keep ones
    // untouched. The cards themselves live on and can be placed again.
    while (m_grid->count() > keep)
        delete m_grid->takeAt(m_grid->count() - 1);
    m_placed = keep;
    // All three possible columns are set, so that going from 3 to 2 resets the third to 0 and it
    // no longer claims a share of the width.
    for (int c = 0; c < 3; ++c)
        m_grid->setColumnStretch(c, c < m_columns ? 1 : 0);
    // Cards built earlier go back at once, as before; new ones a screenful now, the rest later.
    while (m_placed < m_visible.size() && m_cards[m_visible[m_placed]])
        placeNext();
    if (isCurrent())
        fillScreen();
    // Cards taken out of the grid but not placed again would stay on screen at their old spot, so
    // every built card is shown or hidden by whether it is placed now.
    QList<bool> shown(m_cards.size(), false);
    for (int n = 0; n < m_placed; ++n)
        shown[m_visible[n]] = true;
    for (int i = 0; i < m_cards.size(); ++i) {
        if (m_cards[i])
            m_cards[i]->setVisible(shown[i]);
    }
    // The timer also runs when all passing cards are placed but hidden ones may still need
    // building. If the list is out of date it stays off.
    if (isCurrent() && (m_placed < m_visible.size() || m_nextHidden < m_cards.size()))
        m_buildTimer.start();
}

// The controller may hold a newer list whose refresh is still to come: no
// card is built from it before that.
bool QuestionBankBankBody::isCurrent() const
{
    return m_controller && m_controller->questionsGeneration() == m_generation;
}

void QuestionBankBankBody::fillScreen()
{
    const int count = screenful();
    while (m_placed < m_visible.size() && m_placed < count)
        placeNext();
}

int QuestionBankBankBody::screenful() const
{
    const int cardHeight = isMobile() ? kMobileCardMinHeight : QuestionBankLayout::kDesktopCardHeight;
    // The 1 added covers the row cut off at the bottom: on mobile a viewport 700 high gives 700 /
    // (120 + 12) = 5, so 6 rows.
    const int rows = viewport()->height() / (cardHeight + m_grid->verticalSpacing()) + 1;
    return rows * m_columns;
}

// Places the next passing card, or else builds the next hidden one so that
// later filter changes only show and hide; false once all are built.
bool QuestionBankBankBody::buildNext()
{
    if (m_placed < m_visible.size()) {
        placeNext();
        return true;
    }
    // m_nextHidden only moves forward between rebuilds, because a filled slot stays filled until
    // then; slots filled by placeNext() are stepped over.
    while (m_nextHidden < m_cards.size() && m_cards[m_nextHidden])
        ++m_nextHidden;
    if (m_nextHidden == m_cards.size())
        return false;
    buildCard(m_nextHidden);
    return true;
}

void QuestionBankBankBody::buildSome()
{
    if (!isCurrent())
        return;
    QElapsedTimer clock;
    clock.start();
    // The clock is read after each card, so a turn builds or places at least one even if that card
    // alone takes longer than the 4 ms budget.
    do {
        if (!buildNext())
            return;
    } while (clock.nsecsElapsed() < kBuildBudgetNs);
    m_buildTimer.start();
}

void QuestionBankBankBody::columnResized()
{
    const int columns = isMobile() ? 1 : QuestionBankLayout::gridColumns(availableWidth());
    if (columns == m_columns)
        return;
    m_columns = columns;
    // A new column count changes the cell of nearly every card, so none are kept. Built cards are
    // reused, not made again.
    placeCards(0);
}

void QuestionBankBankBody::resizeEvent(QResizeEvent *event)
{
    QuestionBankColumnScroll::resizeEvent(event);
    // A taller view shows more rows: they must not wait for the turns.
    if (m_placed < m_visible.size() && isCurrent())
        fillScreen();
}

QList<QuestionBankQuestionCard *> QuestionBankBankBody::visibleCards() const
{
    QList<QuestionBankQuestionCard *> out;
    // Stops at m_placed, since later entries of m_visible may still have null cards.
    for (int n = 0; n < m_placed; ++n)
        out.push_back(m_cards[m_visible[n]]);
    return out;
}

} // namespace zl
