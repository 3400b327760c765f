#include "widgets/common/pill_label.h"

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
    if (m_hint.isEmpty() || m_hintText != text()) {
        // As a label measures its text, plus the indent and the box.
        const QFontMetrics fm = fontMetrics();
        const QRect br = fm.boundingRect(0, 0, 2000, 2000, Qt::AlignLeft, text());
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

QImage PillLabel::makePicture(double dpr) const
{
    QImage picture((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    RoundedGround::drawBox(p, rect(), kRadius, m_look.fill, m_look.border);
    p.setFont(font());
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_look.text);
    QRect box = rect().adjusted(kBorder + kPadX, kBorder + kPadY, -(kBorder + kPadX), -(kBorder + kPadY));
    box.setLeft(box.left() + indentOf(fontMetrics()));
    style()->drawItemText(&p, box, int(alignment()) | Qt::TextForceLeftToRight, palette, isEnabled(), text(),
                          QPalette::WindowText);
    return picture;
}

void PillLabel::paintEvent(QPaintEvent *)
{
    if (size().isEmpty())
        return;
    const double dpr = devicePixelRatioF();
    if (m_picture.isNull() || m_picture.devicePixelRatio() != dpr || m_picture.size() != (QSizeF(size()) * dpr).toSize()
        || m_pictureText != text()) {
        m_picture = makePicture(dpr);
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
        m_hint = QSize();
        m_picture = QImage();
        break;
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
        m_picture = QImage();
        break;
    default:
        break;
    }
}

} // namespace zl
