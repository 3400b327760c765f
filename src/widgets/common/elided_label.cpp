#include "widgets/common/elided_label.h"

#include "services/core/sign_in_scope.h"

#include <QCache>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zl {

namespace {

// Enough characters for any sane number of lines at any width.
constexpr qsizetype kCharsPerLine = 400;

// Lines laid out by any label, for the next label with the same text, font
// and options at the same width: a page built again (a tab shown anew, a
// list refreshed) asks for the same texts at the same widths, each ask a
// shaping pass.
struct LinesKey {
    QString text;
    QFont font;
    int dpi;   // a point size measures differently on another screen
    int width;
    int maxLines;
    bool keepsLineBreaks;
    bool operator==(const LinesKey &) const = default;
};

size_t qHash(const LinesKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.dpi, key.width, key.maxLines, key.keepsLineBreaks);
}

QCache<LinesKey, QStringList> &sharedLines()
{
    // Entries cost their characters; a few thousand labels' worth. What one
    // sign-in's pages showed is not kept for the next.
    static QCache<LinesKey, QStringList> cache(1 << 20);
    static const bool watching = SignInScope::clearOnChange(cache);
    Q_UNUSED(watching);
    return cache;
}

} // namespace

ElidedLabel::ElidedLabel(const QString &text, int maxLines, QWidget *parent)
    : QWidget(parent), m_maxLines(std::max(1, maxLines))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setText(text);
}

void ElidedLabel::setText(const QString &text)
{
    const QString cut = text.left(kCharsPerLine * m_maxLines + 1);
    if (cut == m_text)
        return;
    m_text = cut;
    forgetLines();
    setToolTip(QString());
    updateGeometry();
    update();
}

void ElidedLabel::setMaxLines(int lines)
{
    m_maxLines = std::max(1, lines);
    forgetLines();
    updateGeometry();
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void ElidedLabel::setLineHeight(double factor)
{
    m_lineHeight = std::max(1.0, factor);
    updateGeometry();
    update();
}

void ElidedLabel::setKeepsLineBreaks(bool keeps)
{
    m_keepsLineBreaks = keeps;
    forgetLines();
    updateGeometry();
    update();
}

int ElidedLabel::lineStep() const
{
    return int(std::ceil(fontMetrics().lineSpacing() * m_lineHeight));
}

void ElidedLabel::forgetLines()
{
    for (LaidOut &entry : m_laidOut)
        entry.width = -1;
}

QStringList ElidedLabel::layoutLines(int width) const
{
    const QFont current = font();
    for (const LaidOut &entry : m_laidOut) {
        if (entry.width == width && entry.font == current)
            return entry.lines;
    }
    LaidOut &entry = m_laidOut[m_nextLaidOut];
    m_nextLaidOut = (m_nextLaidOut + 1) % int(std::size(m_laidOut));
    LinesKey key{m_text, current, logicalDpiY(), width, m_maxLines, m_keepsLineBreaks};
    if (const QStringList *shared = sharedLines().object(key)) {
        entry.lines = *shared;
    } else {
        entry.lines = computeLines(width);
        const qsizetype cost = m_text.size() + 64;
        sharedLines().insert(std::move(key), new QStringList(entry.lines), cost);
    }
    entry.width = width;
    entry.font = current;
    return entry.lines;
}

QStringList ElidedLabel::computeLines(int width) const
{
    QStringList lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    const QFontMetrics metrics = fontMetrics();
    // Line breaks in the text count as spaces unless they are kept: the
    // lines here are the label's own.
    QString text = m_text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QChar breakChar = m_keepsLineBreaks ? QChar(QChar::LineSeparator) : QLatin1Char(' ');
    text.replace(QLatin1Char('\n'), breakChar).replace(QLatin1Char('\r'), breakChar);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < m_maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const bool last = lines.size() == m_maxLines - 1;
        qsizetype end = line.textStart() + line.textLength();
        QString shown = text.mid(line.textStart(), line.textLength());
        // A kept break ends its line and is not drawn.
        if (shown.endsWith(QChar(QChar::LineSeparator)))
            shown.chop(1);
        if (last && end < text.size()) {
            if (m_keepsLineBreaks) {
                // The rest of this line up to its break, marked as cut.
                const qsizetype stop = text.indexOf(QChar(QChar::LineSeparator), line.textStart());
                shown = text.mid(line.textStart(), stop < 0 ? -1 : stop - line.textStart());
                lines << metrics.elidedText(shown + QChar(0x2026), Qt::ElideRight, width);
            } else {
                lines << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            }
            break;
        }
        lines << shown;
    }
    layout.endLayout();
    return lines;
}

QStringList ElidedLabel::shownLines() const
{
    return layoutLines(contentsRect().width());
}

int ElidedLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int count = std::max<int>(1, int(layoutLines(width - m.left() - m.right()).size()));
    return count * lineStep() + m.top() + m.bottom();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int w = std::min(fontMetrics().horizontalAdvance(m_text.left(kCharsPerLine)) + 2, 480)
                  + m.left() + m.right();
    return QSize(std::max(w, 16), heightForWidth(width() > 0 ? width() : w));
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return QSize(16 + m.left() + m.right(), lineStep() + m.top() + m.bottom());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const int step = lineStep();
    const QRect box = contentsRect();
    int y = box.top();
    for (const QString &line : layoutLines(box.width())) {
        const QRect rect(box.left(), y, box.width(), step);
        painter.drawText(rect, int((m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine),
                         line);
        y += step;
    }
}

void ElidedLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        forgetLines();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

} // namespace zl
