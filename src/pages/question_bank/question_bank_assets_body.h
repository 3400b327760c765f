#pragma once

#include "api/pub/content/zelto_resource.h"
#include "pages/question_bank/question_bank_column_scroll.h"

#include <QList>
#include <QPointer>

namespace zl {

class QuestionBankController;
class QuestionBankEmptyState;
class QuestionBankResourceCard;
class QuestionBankResourceToolbar;

// The body of the "资源" tab: the resource toolbar with its pager and one
// card per resource of the current page.
class QuestionBankAssetsBody : public QuestionBankColumnScroll {
    Q_OBJECT
public:
    QuestionBankAssetsBody(QuestionBankController *controller, bool mobile, QWidget *parent = nullptr);

    void refresh();

    QuestionBankResourceToolbar *toolbar() const { return m_toolbar; }
    QuestionBankEmptyState *emptyState() const { return m_empty; }
    QList<QuestionBankResourceCard *> cards() const { return m_cards; }
    int shownPageCount() const { return m_pages; }

signals:
    void previewRequested(const ZeltoResource &resource);

private:
    void rebuildCards();

    QPointer<QuestionBankController> m_controller;
    QuestionBankResourceToolbar *m_toolbar = nullptr;
    QuestionBankEmptyState *m_empty = nullptr;
    QWidget *m_list = nullptr;
    QList<QuestionBankResourceCard *> m_cards;
    quint64 m_generation = ~quint64(0);
    int m_pages = 1;
};

} // namespace zl
