#pragma once

#include <QFont>
#include <QString>

class QFrame;
class QLabel;

// Small pieces the home and profile pages build their columns from.
namespace zl::pages {

// Wrapping plain text (never rich text: titles and names come from the
// platform), optionally scaled and weighted against the current font.
QLabel *plainLabel(const QString &text, double scale = 1.0, QFont::Weight weight = QFont::Normal);

// A rounded card on the low surface colour with a thin outline; the style
// sheet is keyed to objectName so it does not leak into the card's children.
QFrame *surfaceCard(const QString &objectName);

} // namespace zl::pages
