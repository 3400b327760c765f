/*
 * Supplies theme colours, style sheet strings and label helpers as stateless static functions.
 * Colours come from the application's current scheme, and the palette parameters do not influence
 * the result. The sheet builders turn them into text through css, while the label helpers work on
 * palettes and fonts instead.
 */
#include "pages/question_bank/question_bank_style.h"

#include "widgets/theme/app_theme.h"

#include <QFont>
#include <QLabel>

namespace zl {

namespace {
// Asks AppTheme on each call and caches nothing here, so the next colour lookup uses the scheme
// current at that time.
const ColorScheme &scheme()
{
    return AppTheme::current().scheme;
}
} // namespace

// The palette arguments keep the call sites honest about where a colour is
// used; the colours themselves come from the application's theme.
bool QuestionBankStyle::isDark(const QPalette &)
{
    return scheme().brightness == Brightness::Dark;
}

QColor QuestionBankStyle::text(const QPalette &)
{
    return scheme().onSurface;
}

QColor QuestionBankStyle::muted(const QPalette &)
{
    return scheme().onSurfaceVariant;
}

QColor QuestionBankStyle::border(const QPalette &)
{
    return scheme().outlineVariant;
}

QColor QuestionBankStyle::surface(const QPalette &palette)
{
    // Picks the low container tone in a dark scheme and the lowest one in a light scheme.
    return isDark(palette) ? scheme().surfaceContainerLow : scheme().surfaceContainerLowest;
}

QColor QuestionBankStyle::primary(const QPalette &)
{
    return scheme().primary;
}

QColor QuestionBankStyle::primaryContainer(const QPalette &)
{
    return scheme().primaryContainer;
}

QColor QuestionBankStyle::onPrimaryContainer(const QPalette &)
{
    return scheme().onPrimaryContainer;
}

QString QuestionBankStyle::css(const QColor &color)
{
    // All four channels are written as integers from 0 to 255: the opaque green 0x12, 0xA4, 0x63
    // becomes "rgba(18,164,99,255)".
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QString QuestionBankStyle::frameCss(const QPalette &palette, const QString &objectName, int radius)
{
    // The three strings fill %1 to %3 in one pass, then the integer radius fills the remaining %4.
    // The "#" selector limits the frame to widgets with this object name, so children do not
    // inherit it.
    return QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
        .arg(objectName, css(surface(palette)), css(border(palette)))
        .arg(radius);
}

QString QuestionBankStyle::pillCss(const QString &objectName, const QColor &fill, const QColor &text,
                                   const QColor &border)
{
    return QStringLiteral("#%1 { background: %2; color: %3; border: 1px solid %4; border-radius: 10px;"
                          " padding: 2px 8px; }")
        .arg(objectName, css(fill), css(text), css(border));
}

QLabel *QuestionBankStyle::plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The format is set before the text, so the label never handles the text under its default
    // auto-detection of rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

void QuestionBankStyle::setTextColor(QLabel *label, const QColor &color)
{
    // Changes a copy of the palette and sets it back, leaving the other roles alone. WindowText is
    // the role a QLabel normally draws its text with.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    label->setPalette(p);
}

void QuestionBankStyle::setMuted(QLabel *label)
{
    setTextColor(label, muted(label->palette()));
}

void QuestionBankStyle::setPointSizeFactor(QLabel *label, double factor, bool bold)
{
    QFont f = label->font();
    // A font sized in pixels reports -1 here; its size is then kept and just the weight changes.
    // Otherwise 10 pt with factor 1.25 becomes 12.5 pt. The factor applies to the current size, so
    // a second call would scale again, to 15.625 pt.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * factor);
    f.setBold(bold);
    label->setFont(f);
}

} // namespace zl
