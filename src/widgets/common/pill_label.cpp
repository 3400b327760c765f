/*
 * Measures a text together with its box and paints both from a kept picture. The hint and the
 * picture each remember the text they were made for, so a new text is noticed at the next size
 * request or paint, while changeEvent drops them for changes the text does not show. When the
 * picture no longer fits, paintEvent asks sharedpictures for one by key and passes drawPicture as
 * the way to draw it.
 */
#include "widgets/common/pill_label.h"

#include "widgets/common/shared_pictures.h"

#include "widgets/common/rounded_ground.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace zl {

namespace {

constexpr int kBorder = 1;
constexpr int kPadX = 8;
constexpr int kPadY = 2;
constexpr double kRadius = 10.0;

// A framed label indents its text by half an "x" and sizes itself for a
// whole one (QLabel's rule for a frame without a set indent).
int indentOf(const QFontMetrics &fm)
{
    return fm.horizontalAdvance(QLatin1Char('x')) / 2;
}

} // namespace

PillLabel::PillLabel(const QString &text, const Look &look, QWidget *parent) : QLabel(parent), m_look(look)
{
    setTextFormat(Qt::PlainText);
    setText(text);
}

QSize PillLabel::sizeHint() const
{
    // A default QSize counts as empty, so resetting m_hint is enough to force a new measurement.
    if (m_hint.isEmpty() || m_hintText != text()) {
        // As a label measures its text, plus the indent and the box.
        const QFontMetrics fm = fontMetrics();
        const QRect br = fm.boundingRect(0, 0, 2000, 2000, Qt::AlignLeft, text());
        // A text of 40 by 15 with an "x" 7 wide gives 40 + 7 + 18 = 65 by 15 + 6 = 21.
        m_hint = QSize(br.width() + fm.horizontalAdvance(QLatin1Char('x')) + 2 * (kBorder + kPadX),
                       br.height() + 2 * (kBorder + kPadY));
        m_hintText = text();
    }
    return m_hint.expandedTo(minimumSize());
}

QSize PillLabel::minimumSizeHint() const
{
    return sizeHint();
}

void PillLabel::drawPicture(QPainter &p) const
{
    RoundedGround::drawBox(p, rect(), kRadius, m_look.fill, m_look.border);
    p.setFont(font());
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_look.text);
    // Takes off the same border and padding that sizeHint adds, so the two must change together. A
    // pill 65 wide leaves 47 here, and the indent of 7 / 2 = 3 then leaves 44 for a text of 40.
    QRect box = rect().adjusted(kBorder + kPadX, kBorder + kPadY, -(kBorder + kPadX), -(kBorder + kPadY));
    box.setLeft(box.left() + indentOf(fontMetrics()));
    style()->drawItemText(&p, box, int(alignment()) | Qt::TextForceLeftToRight, palette, isEnabled(), text(),
                          QPalette::WindowText);
}

void PillLabel::paintEvent(QPaintEvent *)
{
    if (size().isEmpty())
        return;
    const double dpr = devicePixelRatioF();
    // Sizes are compared in device pixels: 65 by 21 at a ratio of 1.5 rounds to 98 by 32. Moving
    // to a screen with another ratio therefore replaces the picture even though the widget's own
    // size stays the same.
    if (m_picture.isNull() || m_picture.devicePixelRatio() != dpr || m_picture.size() != (QSizeF(size()) * dpr).toSize()
        || m_pictureText != text()) {
        // Everything the picture shows.
        const QString key = QStringLiteral("pill|%1|%2x%3@%4|%5|%6|%7|%8|%9|%10|%11|%12")
                                    .arg(text())
                                    .arg(width())
                                    .arg(height())
                                    .arg(dpr)
                                    .arg(m_look.fill.rgba())
                                    .arg(m_look.text.rgba())
                                    .arg(m_look.border.rgba())
                                    .arg(font().key())
                                    .arg(int(alignment()))
                                    .arg(indent())
                                    .arg(isEnabled())
                                    .arg(quintptr(style()));
        m_picture = sharedpictures::drawn(key, size(), dpr, [this](QPainter &p) { drawPicture(p); });
        m_pictureText = text();
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), m_picture);
}

void PillLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // Font and style can alter the text's measure, so the hint goes along with the picture.
        m_hint = QSize();
        m_picture = QImage();
        break;
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
        // Only the look is affected here; the measured size still holds.
        m_picture = QImage();
        break;
    default:
        break;
    }
}

} // namespace zl
