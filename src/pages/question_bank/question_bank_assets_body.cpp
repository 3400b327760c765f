/*
 * Shows the controller's current page of resources as cards under a toolbar. Toolbar signals go
 * straight to the controller, and no handler redraws by itself, so the owner calls refresh() once
 * the controller's state has changed. refresh() updates the pager each time but rebuilds the cards
 * only when the controller's generation number differs from the one last drawn.
 */
#include "pages/question_bank/question_bank_assets_body.h"

#include "pages/question_bank/question_bank_empty_state.h"
#include "pages/question_bank/question_bank_layout.h"
#include "pages/question_bank/question_bank_resource_card.h"
#include "pages/question_bank/question_bank_resource_toolbar.h"
#include "platform/detached_task.h"
#include "services/question_bank/question_bank_controller.h"

#include <QVBoxLayout>

namespace zl {

QuestionBankAssetsBody::QuestionBankAssetsBody(QuestionBankController *controller, bool mobile, QWidget *parent)
    : QuestionBankColumnScroll(mobile, parent), m_controller(controller)
{
    m_toolbar = new QuestionBankResourceToolbar(column());
    columnLayout()->addWidget(m_toolbar);
    m_empty = new QuestionBankEmptyState(column());
    m_empty->hide();
    columnLayout()->addWidget(m_empty);
    m_list = new QWidget(column());
    auto *list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(12);
    columnLayout()->addWidget(m_list);
    columnLayout()->addStretch(1);

    // Copied into the three paging handlers, where it is passed to runDetached() along with the
    // page task.
    const QString source = QStringLiteral("question bank resource pager");
    connect(m_toolbar, &QuestionBankResourceToolbar::keywordChanged, this, [this](const QString &text) {
        // m_controller is a QPointer and turns null when the controller is destroyed, so each
        // handler tests it before use.
        if (m_controller)
            m_controller->setResourceKeyword(text);
    });
    connect(m_toolbar, &QuestionBankResourceToolbar::typeChanged, this, [this](const QString &type) {
        if (m_controller)
            m_controller->setResourceType(type);
    });
    connect(m_toolbar, &QuestionBankResourceToolbar::prevRequested, this, [this, source] {
        if (m_controller)
            runDetached(m_controller->prevResourcePage(), source);
    });
    connect(m_toolbar, &QuestionBankResourceToolbar::nextRequested, this, [this, source] {
        if (m_controller)
            runDetached(m_controller->nextResourcePage(), source);
    });
    connect(m_toolbar, &QuestionBankResourceToolbar::jumpRequested, this, [this, source](int page) {
        if (m_controller)
            runDetached(m_controller->jumpResourcePage(page), source);
    });
    refresh();
}

void QuestionBankAssetsBody::refresh()
{
    if (!m_controller)
        return;
    const QuestionBankController &c = *m_controller;
    m_pages = QuestionBankLayout::shownPageCount(c.resourcesMeta().total, c.resourcesMeta().pageSize);
    m_toolbar->setState(c.resourceTypes(), c.resourceType(), c.resourcePage(), m_pages);
    // m_generation starts at the largest quint64, so the first refresh finds a difference and
    // builds the cards unless the controller reports that very number.
    if (c.resourcesGeneration() != m_generation)
        rebuildCards();
    // This must follow the rebuild: exactly one of the empty state and the list is shown, judged
    // by the new cards.
    m_empty->setVisible(m_cards.isEmpty());
    m_list->setVisible(!m_cards.isEmpty());
}

void QuestionBankAssetsBody::rebuildCards()
{
    m_generation = m_controller->resourcesGeneration();
    // Deleting a card also takes it out of the list's layout. The pointers left in m_cards dangle
    // until the clear() that follows, so nothing may read them in between.
    qDeleteAll(m_cards);
    m_cards.clear();
    for (const ZeltoResource &resource : m_controller->resources()) {
        auto *card = new QuestionBankResourceCard(resource, m_list);
        // The handler asks the card for its resource at click time, and the connection ends with
        // the card, so the captured pointer does not outlive it.
        connect(card, &QuestionBankResourceCard::previewRequested, this,
                [this, card] { emit previewRequested(card->resource()); });
        m_list->layout()->addWidget(card);
        m_cards.push_back(card);
    }
}

} // namespace zl
