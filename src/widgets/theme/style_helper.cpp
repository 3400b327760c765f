/*
 * Gives pages their colours, style sheets and small ready-made widgets, all taken from the current
 * AppTheme. Colour getters look the scheme up on each call, but style sheet strings and palettes
 * hold the values from when they were made, so widgets styled earlier need restyling after a theme
 * change.
 */
#include "widgets/theme/style_helper.h"

#include "widgets/common/surface_frame.h"
#include "widgets/theme/app_theme.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace zl {

const ColorScheme &StyleHelper::scheme()
{
    return AppTheme::current().scheme;
}

bool StyleHelper::isDark()
{
    return scheme().brightness == Brightness::Dark;
}

QColor StyleHelper::text()
{
    return scheme().onSurface;
}

QColor StyleHelper::muted()
{
    return AppTheme::muted(scheme());
}

QColor StyleHelper::border()
{
    return scheme().outlineVariant;
}

QColor StyleHelper::surface()
{
    // With the tones from fromSeed, a card is a little lighter than the page in both modes: 100 on
    // 98 in light, 10 on 6 in dark.
    return isDark() ? scheme().surfaceContainerLow : scheme().surfaceContainerLowest;
}

QString StyleHelper::css(const QColor &color)
{
    // Alpha is written as 0..255, so opaque green() becomes rgba(18,164,99,255).
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QString StyleHelper::frameCss(const QString &objectName, int radius)
{
    // The three strings fill %1 to %3 in one pass, which leaves %4 for the number.
    return QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
        .arg(objectName, css(surface()), css(border()))
        .arg(radius);
}

QString StyleHelper::chipCss(const QString &objectName)
{
    const ColorScheme &s = scheme();
    // The hover rule comes last with the same specificity as checked, so a checked chip under the
    // pointer takes the hover border.
    return QStringLiteral("#%1 { background: %2; color: %3; border: 1px solid %4; border-radius: 8px;"
                          " padding: 4px 12px; }"
                          "#%1:checked { background: %5; color: %6; border-color: %5; }"
                          "#%1:hover { border-color: %7; }")
        .arg(objectName, css(surface()), css(s.onSurfaceVariant), css(s.outlineVariant), css(s.secondaryContainer),
             css(s.onSecondaryContainer), css(s.outline));
}

QLabel *StyleHelper::plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Set before the text, so markup in it is never detected as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLabel *StyleHelper::wrappedLabel(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

QLabel *StyleHelper::title(const QString &text, QWidget *parent, double scale)
{
    QLabel *label = wrappedLabel(text, parent);
    scaleFont(label, scale, QFont::Bold);
    return label;
}

QFrame *StyleHelper::surfaceCard(const QString &objectName, QWidget *parent)
{
    auto *frame = new SurfaceFrame(16, parent);
    frame->setObjectName(objectName);
    return frame;
}

QAbstractButton *StyleHelper::chip(const QString &text, bool checkable, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCheckable(checkable);
    // A chip that cannot be checked acts as a plain tag: no hand cursor and no keyboard focus.
    button->setCursor(checkable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    button->setFocusPolicy(checkable ? Qt::StrongFocus : Qt::NoFocus);
    button->setObjectName(QStringLiteral("chip"));
    // The selector is keyed to the object name, so the name and the sheet must change together.
    button->setStyleSheet(chipCss(button->objectName()));
    return button;
}

void StyleHelper::setTextColor(QWidget *widget, const QColor &color)
{
    QPalette p = widget->palette();
    // Labels draw with WindowText and text editors with Text, so both are set; other roles keep
    // their colours.
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

void StyleHelper::setMuted(QWidget *widget)
{
    setTextColor(widget, muted());
}

void StyleHelper::scaleFont(QWidget *widget, double scale, QFont::Weight weight)
{
    QFont f = widget->font();
    // The weight is replaced, not kept: the default Normal takes bold away even at scale 1.
    if (scale == 1.0 && f.weight() == weight)
        return;
    // pixelSize is -1 for a font sized in points, which is then scaled in points. 14 px at 1.15 is
    // 16.1 and rounds to 16. The current size is the base, so repeated calls multiply.
    if (f.pixelSize() > 0)
        f.setPixelSize(qRound(f.pixelSize() * scale));
    else
        f.setPointSizeF(f.pointSizeF() * scale);
    f.setWeight(weight);
    widget->setFont(f);
}

} // namespace zl
