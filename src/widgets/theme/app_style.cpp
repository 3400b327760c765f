/*
 * Wraps Qt's Fusion style and overrides one hint, so that scroll bars are transient.
 */
#include "widgets/theme/app_style.h"

#include <QStyleFactory>

namespace zl {

// QProxyStyle takes ownership of the created style.
AppStyle::AppStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                        QStyleHintReturn *returnData) const
{
    if (hint == SH_ScrollBar_Transient)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace zl
