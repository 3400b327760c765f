#pragma once

#include "widgets/theme/color_scheme.h"

#include <QColor>
#include <QFont>
#include <QString>

class QAbstractButton;
class QFrame;
class QLabel;
class QWidget;

namespace zl {

// The one look every page builds from: the theme's colours under the names
// the pages use, plain labels, card frames, chips and muted text. Colours are
// read from the current theme at each call, so a view built after a theme
// change takes the new colours.
struct StyleHelper {
    // Colours that carry a meaning keep it in both themes.
    static QColor green() { return QColor(0x12, 0xA4, 0x63); }   // solved, running
    static QColor red() { return QColor(0xEA, 0x2E, 0x49); }     // stopped

    static const ColorScheme &scheme();
    static bool isDark();
    static QColor text();
    // Secondary text, hints and placeholders.
    static QColor muted();
    static QColor border();
    // The fill of cards and framed boxes.
    static QColor surface();

    static QString css(const QColor &color);
    // Style sheet of a framed card for the widget with the given object name;
    // keyed to the name so that it does not reach the card's children.
    static QString frameCss(const QString &objectName, int radius = 14);
    // A rounded checkable chip (choice or filter chip) for the given object name.
    static QString chipCss(const QString &objectName);

    // A label that never interprets its text: outside text stays plain.
    static QLabel *plainLabel(const QString &text, QWidget *parent = nullptr);
    // The same, wrapping at its width.
    static QLabel *wrappedLabel(const QString &text, QWidget *parent = nullptr);
    // A bold wrapped label, `scale` times the current size.
    static QLabel *title(const QString &text, QWidget *parent = nullptr, double scale = 1.15);
    static QFrame *surfaceCard(const QString &objectName, QWidget *parent = nullptr);
    static QAbstractButton *chip(const QString &text, bool checkable, QWidget *parent = nullptr);

    static void setTextColor(QWidget *widget, const QColor &color);
    static void setMuted(QWidget *widget);
    // Scales the widget's font against its current size and sets the weight;
    // an unchanged font is left unset, so it still follows the parent's.
    static void scaleFont(QWidget *widget, double scale, QFont::Weight weight = QFont::Normal);
};

} // namespace zl
