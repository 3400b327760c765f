#pragma once

#include <QColor>
#include <QString>

class QAbstractButton;
class QLabel;
class QWidget;

namespace zl {

// Colours and small building helpers of the solving workspace's views; the
// colours come from the application's theme unless they carry meaning.
struct WorkspaceStyle {
    static constexpr QRgb kTerminalBox = 0xFF0B1215;

    static QColor text();
    static QColor muted();
    static QColor border();
    static QColor surface();
    static QColor primary();

    static QString css(const QColor &color);
    // A framed box for the widget with the given object name.
    static QString frameCss(const QString &objectName, int radius = 14);
    // A rounded checkable chip (choice or filter chip) for the given object name.
    static QString chipCss(const QString &objectName);

    // A label that never interprets its text: outside text stays plain.
    static QLabel *plainLabel(const QString &text, QWidget *parent = nullptr);
    static QLabel *title(const QString &text, QWidget *parent = nullptr, double factor = 1.15);
    static void setMuted(QLabel *label);
    static QAbstractButton *chip(const QString &text, bool checkable, QWidget *parent = nullptr);
};

} // namespace zl
