#pragma once

#include "widgets/theme/style_helper.h"

#include <QFrame>
#include <QLabel>

// The home and profile pages' names for pieces of the shared look.
namespace zl::pages {

// Wrapping plain text, optionally scaled and weighted against the current font.
inline QLabel *plainLabel(const QString &text, double scale = 1.0, QFont::Weight weight = QFont::Normal)
{
    QLabel *label = StyleHelper::wrappedLabel(text);
    StyleHelper::scaleFont(label, scale, weight);
    return label;
}

inline QFrame *surfaceCard(const QString &objectName)
{
    return StyleHelper::surfaceCard(objectName);
}

} // namespace zl::pages
