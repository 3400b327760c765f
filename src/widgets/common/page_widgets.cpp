/*
 * Builds labels and cards whose fonts and colours are set once, when they are made.
 */
#include "widgets/common/page_widgets.h"

#include "widgets/theme/app_theme.h"

#include <QFrame>
#include <QLabel>

namespace zl::pages {

QLabel *plainLabel(const QString &text, double scale, QFont::Weight weight)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // With the defaults no font is set, so the label keeps following the one it inherits.
    // Otherwise a 10 pt font at scale 1.15 becomes 11.5 pt.
    if (scale != 1.0 || weight != QFont::Normal) {
        QFont f = label->font();
        f.setPointSizeF(f.pointSizeF() * scale);
        f.setWeight(weight);
        label->setFont(f);
    }
    return label;
}

QFrame *surfaceCard(const QString &objectName)
{
    const ColorScheme &scheme = AppTheme::current().scheme;
    auto *frame = new QFrame;
    frame->setObjectName(objectName);
    // The name in the selector keeps the border off labels inside the card, which are QFrames too.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                             .arg(objectName, scheme.surfaceContainerLow.name(), scheme.outlineVariant.name()));
    return frame;
}

} // namespace zl::pages
