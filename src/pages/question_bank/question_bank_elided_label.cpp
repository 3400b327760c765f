/*
 * Paints plain text over a limited number of lines, ending the last one with an ellipsis if the
 * text does not fit. linesForWidth() does the breaking for both heightForWidth() and paintEvent(),
 * so the height asked for matches the lines drawn.
 */
#include "pages/question_bank/question_bank_elided_label.h"

#include <QPainter>
#include <QTextLayout>

namespace zl {

QuestionBankElidedLabel::QuestionBankElidedLabel(const QString &text, int maxLines, QWidget *parent)
    : QWidget(parent), m_text(text), m_maxLines(qMax(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList QuestionBankElidedLabel::linesForWidth(int width) const
{
    QStringList lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    const QFontMetrics metrics(font());
    QString flat = m_text;
    // Line breaks become spaces, one character for one, so the text flows on.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set first, since it decides how much text the line takes.
        line.setLineWidth(width);
        // With a limit of 2, the first line is stored whole; at size 1 everything left goes into
        // the second, cut only if it is too wide.
        if (lines.size() == m_maxLines - 1) {
            const QString rest = flat.mid(line.textStart());
            lines.push_back(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.push_back(flat.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

int QuestionBankElidedLabel::heightForWidth(int width) const
{
    // Empty text still takes the height of one line.
    const qsizetype n = qMax<qsizetype>(1, linesForWidth(width).size());
    return int(n) * fontMetrics().lineSpacing();
}

QSize QuestionBankElidedLabel::sizeHint() const
{
    // The hint is capped by measuring just the first 60 characters, with the height taken at a
    // width of 300.
    return QSize(fontMetrics().horizontalAdvance(m_text.left(60)), heightForWidth(300));
}

QSize QuestionBankElidedLabel::minimumSizeHint() const
{
    return QSize(40, fontMetrics().lineSpacing());
}

void QuestionBankElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int spacing = fontMetrics().lineSpacing();
    int y = 0;
    for (const QString &line : linesForWidth(width())) {
        painter.drawText(QRect(0, y, width(), spacing), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         line);
        y += spacing;
    }
}

} // namespace zl
