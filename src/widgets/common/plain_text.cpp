#include "widgets/common/plain_text.h"

#include <QWidget>

namespace zl {

QString PlainText::toolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Always rich text, so Qt guesses nothing, and escaped, so nothing in it is
    // read as markup (an entity included). Rich tooltips wrap narrowly: short
    // lines are kept whole, as a plain tooltip would show them, long ones wrap.
    constexpr qsizetype kLongLine = 120;
    bool longLine = false;
    for (const QStringView line : QStringView(text).split(u'\n'))
        longLine = longLine || line.size() > kLongLine;
    return (longLine ? QStringLiteral("<p style='white-space:pre-wrap'>") : QStringLiteral("<p style='white-space:pre'>"))
            + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void PlainText::setToolTip(QWidget *widget, const QString &text)
{
    widget->setToolTip(toolTip(text));
}

QString PlainText::windowTitle(const QString &text)
{
    // A doubled mark stands for itself.
    QString out = text;
    out.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
    return out;
}

void PlainText::setWindowTitle(QWidget *widget, const QString &text)
{
    widget->setWindowTitle(windowTitle(text));
}

QString PlainText::buttonText(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&&"));
    return out;
}

} // namespace zl
