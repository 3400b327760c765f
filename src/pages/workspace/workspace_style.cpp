/*
 * These helpers turn the current theme's colours into QColor values, style sheet text and
 * ready-made labels and buttons. The style sheet builders take an object name and write it as a
 * "#name" selector, so the rules reach only a widget that carries that name. Colours are read at
 * the moment of the call: text or palettes already handed out keep the colours they were built
 * with.
 */
#include "pages/workspace/workspace_style.h"

#include "widgets/theme/app_theme.h"

#include <QLabel>
#include <QPushButton>

namespace zl {

namespace {
const ColorScheme &scheme()
{
    return AppTheme::current().scheme;
}
} // namespace

QColor WorkspaceStyle::text()
{
    return scheme().onSurface;
}

QColor WorkspaceStyle::muted()
{
    return scheme().onSurfaceVariant;
}

QColor WorkspaceStyle::border()
{
    return scheme().outlineVariant;
}

QColor WorkspaceStyle::surface()
{
    return scheme().brightness == Brightness::Dark ? scheme().surfaceContainerLow : scheme().surfaceContainerLowest;
}

QColor WorkspaceStyle::primary()
{
    return scheme().primary;
}

QString WorkspaceStyle::css(const QColor &color)
{
    // Alpha goes in as 0 to 255, so opaque red becomes "rgba(255,0,0,255)".
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QString WorkspaceStyle::frameCss(const QString &objectName, int radius)
{
    // The first arg call fills %1 to %3 together; the second then fills the lowest number left,
    // %4, with the radius.
    return QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
        .arg(objectName, css(surface()), css(border()))
        .arg(radius);
}

QString WorkspaceStyle::chipCss(const QString &objectName)
{
    const ColorScheme &s = scheme();
    // The hover rule stands last and is as specific as the checked one, so a checked chip under
    // the pointer takes the hover border but keeps its checked background.
    return QStringLiteral("#%1 { background: %2; color: %3; border: 1px solid %4; border-radius: 8px;"
                          " padding: 4px 12px; }"
                          "#%1:checked { background: %5; color: %6; border-color: %5; }"
                          "#%1:hover { border-color: %7; }")
        .arg(objectName, css(surface()), css(s.onSurfaceVariant), css(s.outlineVariant),
             css(s.secondaryContainer), css(s.onSecondaryContainer), css(s.outline));
}

QLabel *WorkspaceStyle::plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

QLabel *WorkspaceStyle::title(const QString &text, QWidget *parent, double factor)
{
    QLabel *label = plainLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    // A font sized in points reports a pixel size of -1, so the unit in use is the one scaled. At
    // the default factor, 20 pixels become 23.
    if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * factor));
    else
        font.setPointSizeF(font.pointSizeF() * factor);
    label->setFont(font);
    return label;
}

void WorkspaceStyle::setMuted(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, muted());
    label->setPalette(palette);
}

QAbstractButton *WorkspaceStyle::chip(const QString &text, bool checkable, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCheckable(checkable);
    // A chip that is not checkable only shows something: it has no pointing hand and takes no
    // keyboard focus.
    button->setCursor(checkable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    button->setFocusPolicy(checkable ? Qt::StrongFocus : Qt::NoFocus);
    button->setObjectName(QStringLiteral("workspace-chip"));
    button->setStyleSheet(chipCss(button->objectName()));
    return button;
}

} // namespace zl
