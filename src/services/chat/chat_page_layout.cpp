/*
 * Places the model list above its button, at least one row high and never starting above y 0.
 */
#include "services/chat/chat_page_layout.h"

#include <algorithm>

namespace zl {

QRect ChatPageLayout::modelPopupRect(const QRect &button, int modelCount)
{
    const int rows = std::clamp(modelCount, 1, kPopupMaxRows);
    const int height = rows * kPopupRowHeight;
    const int top = std::max(0, button.top() - height);
    return QRect(button.left(), top, button.width(), height);
}

} // namespace zl
