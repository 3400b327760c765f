/*
 * Places one content widget inside a host widget, either directly as a child or, when the layout
 * has to be scaled, through a graphics view and a proxy. A change of mode or size leads to
 * place(), which asks the static placementFor() for the geometry and then moves the content into
 * or out of the view before sizing it. The last result stays in m_placement, which painting and
 * point mapping read. A non-null m_view marks the scaled state, in which the scene and the proxy
 * exist too and the content has no widget parent.
 */
#include "shell/desktop_test_frame.h"

#include "widgets/theme/style_helper.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace zl {

DesktopTestFrame::Placement DesktopTestFrame::placementFor(const QString &mode, bool active, QSizeF size)
{
    Placement out;
    out.layoutSize = size;
    out.box = QRectF(QPointF(0, 0), size);
    if (!active || mode == QLatin1String("off") || size.isEmpty())
        return out;
    out.framed = true;
    if (mode == QLatin1String("fixed_1920x1080")) {
        out.scaled = true;
        out.layoutSize = QSizeF(kFixedWidth, kFixedHeight);
        // The smaller ratio keeps both sides inside the host: for 960 × 600 it is min(0.5, 0.556)
        // = 0.5, so 960 × 540 shows at (0, 30).
        out.scale = std::min(size.width() / kFixedWidth, size.height() / kFixedHeight);
        const QSizeF shown = out.layoutSize * out.scale;
        out.box = QRectF(QPointF((size.width() - shown.width()) / 2, (size.height() - shown.height()) / 2), shown);
        return out;
    }
    // Any value other than the offered ones frames at 16:9.
    const double ratio = mode == QLatin1String("ratio_16_10") ? 1.6
                         : mode == QLatin1String("ratio_21_9") ? 21.0 / 9.0
                                                               : 16.0 / 9.0;
    // Tries the full width first and takes the full height when that is too tall: 1000 × 500 at
    // 16:9 would need a height of 562.5, so the box becomes about 889 × 500.
    QSizeF box(size.width(), size.width() / ratio);
    if (box.height() > size.height())
        box = QSizeF(size.height() * ratio, size.height());
    out.layoutSize = box;
    out.box = QRectF(QPointF((size.width() - box.width()) / 2, (size.height() - box.height()) / 2), box);
    return out;
}

DesktopTestFrame::DesktopTestFrame(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
{
    m_content->setParent(this);
    place();
}

DesktopTestFrame::~DesktopTestFrame()
{
    // The content belongs to this frame whichever way it is shown; inside a
    // scaled frame the proxy takes it down with the scene. Moving it back
    // out first would reparent it into a window that is being destroyed.
    if (m_view) {
        delete m_view;
        m_view = nullptr;
        m_content = nullptr;
    }
}

void DesktopTestFrame::setMode(const QString &mode, bool active)
{
    if (mode == m_mode && active == m_active)
        return;
    m_mode = mode;
    m_active = active;
    place();
}

QPointF DesktopTestFrame::mapFromContent(QPointF at) const
{
    // The scale stays 1 outside the fixed mode, so a ratio frame merely shifts the point. With a
    // box at (0, 30) and a scale of 0.5, (100, 100) maps to (50, 80).
    return m_placement.box.topLeft() + at * m_placement.scale;
}

void DesktopTestFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void DesktopTestFrame::paintEvent(QPaintEvent *)
{
    if (!m_placement.framed)
        return;
    QPainter p(this);
    p.fillRect(rect(), StyleHelper::scheme().surfaceDim);
}

void DesktopTestFrame::place()
{
    m_placement = placementFor(m_mode, m_active, QSizeF(size()));
    // Rounding outwards can pass the host's edge by a pixel, hence the cut to the host's own
    // rectangle.
    const QRect box = m_placement.box.toAlignedRect() & rect();
    if (m_placement.scaled) {
        enterScaled();
        m_content->resize(m_placement.layoutSize.toSize());
        m_view->setGeometry(box);
        m_view->setTransform(QTransform::fromScale(m_placement.scale, m_placement.scale));
        m_view->setSceneRect(QRectF(QPointF(0, 0), m_placement.layoutSize));
    } else {
        leaveScaled();
        // A ratio frame clips the content to its box: a child widget draws
        // within its own geometry only.
        m_content->setGeometry(m_placement.framed ? m_placement.box.toRect() : rect());
    }
    update();
}

void DesktopTestFrame::enterScaled()
{
    if (m_view)
        return;
    m_view = new QGraphicsView(this);
    m_view->setObjectName(QStringLiteral("desktop-test-frame-view"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_view->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    m_view->setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    m_scene = new QGraphicsScene(m_view);
    m_view->setScene(m_scene);
    // The proxy can embed a top-level widget only, so the content leaves this frame first.
    m_content->setParent(nullptr);
    m_proxy = m_scene->addWidget(m_content);
    m_view->show();
}

void DesktopTestFrame::leaveScaled()
{
    if (!m_view)
        return;
    // Back out of the proxy before the scene takes it down.
    m_proxy->setWidget(nullptr);
    m_content->setParent(this);
    // Reparenting hides a widget, so the content has to be shown again.
    m_content->show();
    delete m_view;
    m_view = nullptr;
    m_scene = nullptr;
    m_proxy = nullptr;
}

} // namespace zl
