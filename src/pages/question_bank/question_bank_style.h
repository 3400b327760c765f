#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QLabel;
class QWidget;

namespace zl {

// Colours and small building helpers shared by the question bank views.
// Meaningful colours are fixed; everything else follows the theme.
struct QuestionBankStyle {
    static QColor green() { return QColor(0x12, 0xA4, 0x63); }   // solved, running
    static QColor red() { return QColor(0xEA, 0x2E, 0x49); }     // stopped

    static bool isDark(const QPalette &palette);
    static QColor text(const QPalette &palette);
    static QColor muted(const QPalette &palette);
    static QColor border(const QPalette &palette);
    static QColor surface(const QPalette &palette);
    static QColor primary(const QPalette &palette);
    static QColor primaryContainer(const QPalette &palette);
    static QColor onPrimaryContainer(const QPalette &palette);

    static QString css(const QColor &color);
    // Style sheet of a framed box, applied to widgets with the given object name.
    static QString frameCss(const QPalette &palette, const QString &objectName, int radius = 14);
    static QString pillCss(const QString &objectName, const QColor &fill, const QColor &text,
                           const QColor &border);

    // A label that never interprets its text: outside text stays plain.
    static QLabel *plainLabel(const QString &text, QWidget *parent = nullptr);
    static void setMuted(QLabel *label);
    static void setTextColor(QLabel *label, const QColor &color);
    static void setPointSizeFactor(QLabel *label, double factor, bool bold = false);
};

} // namespace zl
