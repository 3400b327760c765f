#include "shell/frosted_bar.h"

#include "widgets/theme/style_helper.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPixmap>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace zl {

namespace {

// The backdrop is drawn at a quarter of its size and blurred there: cheap,
// and the smooth scale back up softens it further.
constexpr double kBackdropScale = 0.25;
constexpr int kBlurRadius = 2;

// One box-blur pass along rows (horizontal) or columns, premultiplied ARGB.
void boxBlur(QImage &image, bool horizontal)
{
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    if (length < 2)
        return;
    std::vector<QRgb> line(length);
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> QRgb & {
            return horizontal ? reinterpret_cast<QRgb *>(image.scanLine(l))[i]
                              : reinterpret_cast<QRgb *>(image.scanLine(i))[l];
        };
        for (int i = 0; i < length; ++i)
            line[i] = at(i);
        for (int i = 0; i < length; ++i) {
            int a = 0, r = 0, g = 0, b = 0, n = 0;
            for (int k = std::max(0, i - kBlurRadius); k <= std::min(length - 1, i + kBlurRadius); ++k) {
                const QRgb c = line[k];
                a += qAlpha(c);
                r += qRed(c);
                g += qGreen(c);
                b += qBlue(c);
                ++n;
            }
            at(i) = qRgba(r / n, g / n, b / n, a / n);
        }
    }
}

} // namespace

FrostedBar::FrostedBar(QWidget *parent)
    : QWidget(parent)
    , m_slide(new QVariantAnimation(this))
{
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hidden = value.toDouble();
        applyProgress();
    });
}

void FrostedBar::setFrosted(bool frosted)
{
    m_frosted = frosted;
    update();
}

void FrostedBar::setRestGeometry(const QRect &rect)
{
    m_rest = rect;
    applyProgress();
}

void FrostedBar::setShown(bool shown, bool animate)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    m_slide->stop();
    if (!animate || !isVisible()) {
        m_hidden = shown ? 0.0 : 1.0;
        applyProgress();
        return;
    }
    m_slide->setStartValue(m_hidden);
    m_slide->setEndValue(shown ? 0.0 : 1.0);
    m_slide->start();
}

void FrostedBar::applyProgress()
{
    setGeometry(m_rest.translated(0, int(std::lround(m_hidden * kHiddenDrop * m_rest.height()))));
    // The fade needs an effect; a bar at rest goes without one, so its
    // children paint straight to the window.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    if (m_hidden <= 0.0) {
        if (effect)
            setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(1.0 - m_hidden);
}

QImage FrostedBar::blurredBackdrop(QPainter &painter)
{
    // What lies under the bar is already in the device: the widgets below
    // painted it just before. Reading it back costs a copy, where drawing
    // the page again would repaint it and its effects a second time.
    const QRect inDevice = painter.deviceTransform().mapRect(QRectF(rect())).toAlignedRect();
    QImage under;
    if (auto *image = dynamic_cast<QImage *>(painter.device()))
        under = image->copy(inDevice & image->rect());
    else if (auto *pixmap = dynamic_cast<QPixmap *>(painter.device()))
        under = pixmap->copy(inDevice & pixmap->rect()).toImage();
    if (under.isNull())
        return {};
    QImage small = under.scaled(std::max(1, int(std::ceil(under.width() * kBackdropScale))),
                                std::max(1, int(std::ceil(under.height() * kBackdropScale))), Qt::IgnoreAspectRatio,
                                Qt::FastTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    boxBlur(small, true);
    boxBlur(small, false);
    return small;
}

void FrostedBar::paintEvent(QPaintEvent *event)
{
    // The blur reads the pixels around the repainted part too; repaint the
    // whole bar next frame so none of its own older pixels are blurred in.
    if (m_frosted && !(visibleRegion() - event->region()).isEmpty())
        update();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &scheme = StyleHelper::scheme();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    QColor surface = scheme.surfaceContainer;
    if (m_frosted) {
        const QImage backdrop = blurredBackdrop(painter);
        if (!backdrop.isNull()) {
            painter.save();
            painter.setClipPath(path);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(rect()), backdrop);
            painter.restore();
        }
        surface.setAlphaF(0.78);
    }
    QColor border = scheme.outlineVariant;
    border.setAlphaF(0.7);
    m_surface.setColors(surface, border);
    m_surface.paint(painter, this);
}

} // namespace zl
