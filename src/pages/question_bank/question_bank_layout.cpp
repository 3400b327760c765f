/*
 * Turns widths and totals into layout decisions, with no state, so equal input gives equal
 * answers.
 */
#include "pages/question_bank/question_bank_layout.h"

#include <QtGlobal>

namespace zl {

bool QuestionBankLayout::isMobile(bool forceMobile, int windowWidth)
{
    return forceMobile || windowWidth < kWideWindow;
}

bool QuestionBankLayout::isWideWindow(int windowWidth)
{
    return windowWidth >= kWideWindow;
}

int QuestionBankLayout::bottomInset(int windowWidth, bool bottomBarVisible)
{
    if (windowWidth >= kWideWindow)
        return 86;
    return bottomBarVisible ? 84 : 0;
}

int QuestionBankLayout::gridColumns(int availableWidth)
{
    return availableWidth >= kThreeColumnWidth ? 3 : 2;
}

bool QuestionBankLayout::pagerOnOneLine(int availableWidth)
{
    return availableWidth >= kPagerOneLineWidth;
}

int QuestionBankLayout::shownPageCount(qint64 total, qint64 pageSize)
{
    const qint64 size = pageSize == 0 ? 1 : pageSize;
    qint64 pages = total / size;
    // Division cuts toward zero, so only a positive quotient with a remainder needs one more: 41 /
    // 20 gives 2, then 3. A total of 0 gives 0, which the bound lifts to 1.
    if (total % size != 0 && (total > 0) == (size > 0))
        ++pages;
    return int(qBound(qint64(1), pages, qint64(99999)));
}

} // namespace zl
