/*
 * Declares a toolbar that reports search, type and paging requests through signals and is told the
 * resulting state through setState.
 */
#pragma once

#include "widgets/common/surface_frame.h"
#include <QStringList>

namespace zl {

class QuestionBankChipRow;
class QuestionBankPager;
class QuestionBankSearchField;

// Search field, type chips and pager over the resource list.
class QuestionBankResourceToolbar : public SurfaceFrame {
    Q_OBJECT
public:
    explicit QuestionBankResourceToolbar(QWidget *parent = nullptr);

    // Chips are set before the page position. The keyword is not part of this state.
    void setState(const QStringList &types, const QString &selectedType, int page, int totalPages);
    QuestionBankSearchField *searchField() const { return m_field; }
    QuestionBankChipRow *chipRow() const { return m_chips; }
    QuestionBankPager *pager() const { return m_pager; }

signals:
    // These signals are requests: emitting one changes no page or selection in this class.
    void keywordChanged(const QString &text);
    void typeChanged(const QString &type);
    void prevRequested();
    void nextRequested();
    void jumpRequested(int page);

private:
    // Created in the constructor and owned by the toolbar as its children; the accessors hand out
    // pointers without ownership.
    QuestionBankSearchField *m_field = nullptr;
    QuestionBankChipRow *m_chips = nullptr;
    QuestionBankPager *m_pager = nullptr;
};

} // namespace zl
