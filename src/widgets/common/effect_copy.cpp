#include "widgets/common/effect_copy.h"

#include "platform/worker_future.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFuture>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <utility>

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#endif

namespace zl::effectcopy {

namespace {

// As many as effects in motion keep pictures in at once (a tab's fade, a
// page's reveal and its own, its sections' entrances), beside the leaving
// page's picture and a frame's own draw. A
// tab switch's fades and its page's entrances overlap and follow each
// other within a few hundred milliseconds; spares are kept a little longer
// than that, so the next switch finds them, and short enough that a page
// at rest holds none.
constexpr int kSpareCopies = 10;
constexpr int kKeepAfterLastMs = 1000;

struct Warming {
    QSize pixels;
    double dpr = 1.0;
    QFuture<QImage> made;
};

struct Spares {
    QList<QImage> copies;
    QList<Warming> warming;   // being made on a worker
    QPointer<QTimer> release;
    int held = 0;   // copies taken and not given back
};

Spares &spares()
{
    static Spares s;
    return s;
}

qint64 area(const QImage &image)
{
    return qint64(image.width()) * image.height();
}

// A copy's pixels are a mapping of their own, given back to the system
// when the copy goes. From the heap, a whole window's worth freed would
// stay resident until a trim (which holds the allocator's lock while it
// walks the heap), and freeing it would raise the allocator's threshold for
// mappings, so that later large blocks fragment the heap.
QImage makeCopy(QSize pixels, double dpr)
{
    QImage copy;
#if defined(Q_OS_UNIX)
    const qsizetype perLine = qsizetype(pixels.width()) * 4;
    const size_t bytes = size_t(perLine) * size_t(pixels.height());
    if (bytes > 0) {
        void *memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) {
            auto *mapping = new std::pair<void *, size_t>(memory, bytes);
            copy = QImage(static_cast<uchar *>(memory), pixels.width(), pixels.height(), perLine,
                          QImage::Format_ARGB32_Premultiplied, [](void *info) {
                              auto *m = static_cast<std::pair<void *, size_t> *>(info);
                              ::munmap(m->first, m->second);
                              delete m;
                          }, mapping);
        }
    }
#else
    copy = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
#endif
    if (!copy.isNull())
        copy.setDevicePixelRatio(dpr);
    return copy;
}

bool fits(QSize have, double haveDpr, QSize pixels, double dpr)
{
    return have.width() >= pixels.width() && have.height() >= pixels.height() && haveDpr == dpr;
}

// How many spares, and how many copies being made, fit.
std::pair<int, int> fitting(QSize pixels, double dpr)
{
    const Spares &s = spares();
    const auto spareCount = std::count_if(s.copies.begin(), s.copies.end(), [&](const QImage &c) {
        return fits(c.size(), c.devicePixelRatio(), pixels, dpr);
    });
    const auto warmingCount = std::count_if(s.warming.begin(), s.warming.end(),
                                            [&](const Warming &w) { return fits(w.pixels, w.dpr, pixels, dpr); });
    return {int(spareCount), int(warmingCount)};
}

// The copy being made at `i` joins the spares, once made.
void adopt(qsizetype i)
{
    Spares &s = spares();
    // Taken out of the future, not shared with it: a painter on an image
    // whose pixels another image shares detaches it and draws elsewhere.
    QImage copy = s.warming[i].made.takeResult();
    s.warming.removeAt(i);
    if (!copy.isNull())
        s.copies.append(std::move(copy));
}

// Copies made on the worker join the spares; with `wait`, also those still
// being made.
void harvest(bool wait)
{
    Spares &s = spares();
    for (qsizetype i = 0; i < s.warming.size();) {
        if (wait || s.warming[i].made.isFinished())
            adopt(i);
        else
            ++i;
    }
}

void dropSpares()
{
    Spares &s = spares();
    harvest(true);
    s.copies.clear();
}

void scheduleRelease()
{
    Spares &s = spares();
    if (!s.release) {
        s.release = new QTimer(QCoreApplication::instance());
        s.release->setSingleShot(true);
        QObject::connect(s.release, &QTimer::timeout, [] {
            if (spares().held == 0)
                dropSpares();
        });
    }
    s.release->start(kKeepAfterLastMs);
}

} // namespace

QImage take(QSize pixels, double dpr)
{
    Spares &s = spares();
    ++s.held;
    if (s.release)
        s.release->stop();
    harvest(false);
    const bool spareFits = fitting(pixels, dpr).first > 0;
    // One being made has a head start on making one here.
    for (qsizetype i = 0; i < s.warming.size() && !spareFits; ++i) {
        if (fits(s.warming[i].pixels, s.warming[i].dpr, pixels, dpr)) {
            adopt(i);
            break;
        }
    }
    // The smallest spare that fits, so a small copy does not use up a
    // whole window's.
    QList<QImage> &copies = s.copies;
    qsizetype best = -1;
    for (qsizetype i = 0; i < copies.size(); ++i) {
        const QImage &c = copies[i];
        if (fits(c.size(), c.devicePixelRatio(), pixels, dpr) && (best < 0 || area(c) < area(copies[best])))
            best = i;
    }
    if (best >= 0)
        return copies.takeAt(best);
    QImage copy = makeCopy(pixels, dpr);
    if (copy.isNull())
        --s.held;   // nothing to give back
    return copy;
}

QImage takeFor(QSize pixels, QSize most, const QPainter *painter)
{
    const QPaintDevice *device = painter->device();
    const double dpr = device->devicePixelRatio();
    harvest(false);
    if (const auto [spare, beingMade] = fitting(pixels, dpr); spare + beingMade > 0)
        return take(pixels, dpr);
    // Nothing drawn on the device lands past its edges.
    const int type = device->devType();
    if (type == QInternal::Image || type == QInternal::Pixmap)
        most = most.boundedTo(QSize(device->width(), device->height()));
    else if (type == QInternal::Widget)
        most = most.boundedTo((QSizeF(device->width(), device->height()) * dpr).toSize());
    return take(pixels.expandedTo(most), dpr);
}

void drawPart(QImage &picture, QWidget *widget, const QRect &part)
{
    QPainter copy(&picture);
    // A widget that fills its own background with an opaque brush covers
    // the part whole as it is drawn: clearing it first would be a second
    // fill of a whole window's picture every frame.
    const bool fillsItself = widget->autoFillBackground() && !widget->testAttribute(Qt::WA_OpaquePaintEvent)
            && !widget->testAttribute(Qt::WA_NoSystemBackground)
            && widget->palette().brush(widget->backgroundRole()).isOpaque();
    if (!fillsItself) {
        copy.setCompositionMode(QPainter::CompositionMode_Source);
        copy.fillRect(QRect(QPoint(0, 0), part.size()), Qt::transparent);
        copy.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // Through this one painter, so that effects inside the widget paint
    // through it as well (a painter of their own would not start).
    widget->render(&copy, QPoint(0, 0), QRegion(part), QWidget::DrawChildren);
}

namespace {
int g_drawingAhead = 0;
}

QRect paintedArea(const QPainter *painter, const QRectF &rect, const QTransform &toDevice)
{
    QRect area = toDevice.mapRect(rect).toAlignedRect();
    const double dpr = painter->device()->devicePixelRatio();
    if (QPaintEngine *engine = painter->paintEngine(); engine && !engine->systemClip().isEmpty()) {
        const QRectF painted = engine->systemClip().boundingRect();
        area &= QRectF(painted.topLeft() / dpr, painted.size() / dpr).toAlignedRect();
    }
    if (painter->hasClipping())
        area &= painter->worldTransform().mapRect(painter->clipBoundingRect()).toAlignedRect();
    return area;
}

bool drawingAhead()
{
    return g_drawingAhead > 0;
}

void drawAhead(QWidget *root, const QRect &part)
{
    const QRect inside = part & root->rect();
    if (inside.isEmpty())
        return;
    const double dpr = root->devicePixelRatioF();
    QImage copy = take((QSizeF(inside.size()) * dpr).toSize(), dpr);
    if (copy.isNull())
        return;
    ++g_drawingAhead;
    drawPart(copy, root, inside);
    --g_drawingAhead;
    giveBack(std::move(copy));
}

void drawAheadThrough(QPainter *painter, QWidget *widget)
{
    if (!widget || !painter->isActive())
        return;
    // The part of the widget this drawing reaches, as the effects find it.
    const QTransform toDevice = painter->worldTransform();
    const QRect area = paintedArea(painter, widget->rect(), toDevice);
    if (area.isEmpty())
        return;
    const double dpr = painter->device()->devicePixelRatio();
    const QRect part = toDevice.inverted().mapRect(QRectF(area)).toAlignedRect() & widget->rect();
    if (part.isEmpty())
        return;
    QImage copy = take((QSizeF(part.size()) * dpr).toSize(), dpr);
    if (copy.isNull())
        return;
    drawPart(copy, widget, part);
    giveBack(std::move(copy));
}

void warm(QSize pixels, double dpr, int count)
{
    if (pixels.isEmpty())
        return;
    Spares &s = spares();
    harvest(false);
    const auto [spare, beingMade] = fitting(pixels, dpr);
    int ready = spare + beingMade;
    // Each copy's first writes are slow (fresh memory faults page by page); a
    // switch after a pause asks for ten at once, and one worker alone had the
    // first frames wait for its queue. More than two held up the drawing
    // thread's own work beside them.
    static SizedPool pool(2);
    for (; ready < std::min(count, kSpareCopies); ++ready) {
        // Every page of it touched there, so none faults on the drawing thread.
        QFuture<QImage> made = runOnWorker(&pool, [pixels, dpr] {
            QImage copy = makeCopy(pixels, dpr);
            copy.fill(Qt::transparent);
            return copy;
        });
        s.warming.append(Warming{pixels, dpr, std::move(made)});
    }
    // Dropped with the spares if no effect takes it.
    if (s.held == 0)
        scheduleRelease();
}

bool holdsEffects(const QWidget *widget)
{
    const QList<QWidget *> inside = widget->findChildren<QWidget *>();
    return std::any_of(inside.begin(), inside.end(), [](const QWidget *w) { return w->graphicsEffect() != nullptr; });
}

bool KeptPicture::worthFor(const QWidget *widget, QSize area, double dpr)
{
    // Off screen a widget's update() is ignored.
    if (!widget->isVisible())
        return false;
    const QSize size = widget->size();
    const QWidget *window = widget->window();
    const qint64 whole = qint64(size.width()) * size.height();
    if (whole <= 0 || whole > qint64(window->width()) * window->height()
        || 2 * qint64(area.width()) * area.height() < whole)
        return false;
    // Room for it beside what the styles keep there; a picture that does
    // not fit would be let go of at once, and drawn anew every frame.
    const qint64 kilobytes = qint64(whole * dpr * dpr * 4) / 1024 + 1;
    constexpr qint64 kBesideKept = 10240;
    if (QPixmapCache::cacheLimit() < kBesideKept + 2 * kilobytes)
        QPixmapCache::setCacheLimit(int(std::min<qint64>(kBesideKept + 2 * kilobytes, INT_MAX)));
    return true;
}

KeptPicture::Use KeptPicture::use(const QWidget *widget, double dpr)
{
    constexpr int kFirstPartFrames = 4;
    constexpr int kMostPartFrames = 32;
    // Shared with the cache for as long as it is Qt's current copy.
    if (!m_picture.isNull() && !m_qtCopy.isDetached() && m_picture.devicePixelRatio() == dpr
        && m_of == widget->size()) {
        ++m_served;
        m_partFrames = 0;
        return Use::kept;
    }
    // Stale before it served one frame: the widget changes every frame.
    const bool wasted = !m_picture.isNull() && m_served == 0;
    drop();
    if (m_partsLeft > 0) {
        --m_partsLeft;
        return Use::part;
    }
    if (wasted) {
        m_partFrames = std::min(m_partFrames > 0 ? 2 * m_partFrames : kFirstPartFrames, kMostPartFrames);
        m_partsLeft = m_partFrames - 1;
        return Use::part;
    }
    m_served = 0;
    return Use::take;
}

namespace {

// Takes Qt's copy one pixel large at the first paint event while it lives:
// inside the drawing of the widget, which is where Qt's copy draws nothing.
class ProbeWhilePainting : public QObject {
public:
    explicit ProbeWhilePainting(std::function<QPixmap()> onePixel) : m_onePixel(std::move(onePixel))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ProbeWhilePainting() override { QCoreApplication::instance()->removeEventFilter(this); }
    QPixmap taken;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            taken = m_onePixel();
        }
        return false;
    }

private:
    std::function<QPixmap()> m_onePixel;
    bool m_done = false;
};

} // namespace

void KeptPicture::take(QWidget *widget, double dpr,
                       const std::function<QPixmap(QGraphicsEffect::PixmapPadMode)> &qtCopy)
{
    // One copy is left for the frames' own draws (a part, a still picture).
    constexpr int kLeftForFrames = 1;
    const QSize pixels = (QSizeF(widget->size()) * dpr).toSize();
    m_pixels = pixels;
    m_of = widget->size();
    QImage picture = takeToKeep(pixels, dpr, kLeftForFrames);
    if (picture.isNull()) {
        m_qtCopy = qtCopy(QGraphicsEffect::NoPad);
        m_picture = m_qtCopy.toImage();   // shares the copy's pixels
        m_spare = false;
        return;
    }
    QPixmap probe;
    {
        // Padded to the effect's bounding rectangle, which is one pixel then.
        ProbeWhilePainting hook([this, &qtCopy] {
            m_askingOnePixel = true;
            QPixmap copy = qtCopy(QGraphicsEffect::PadToEffectiveBoundingRect);
            m_askingOnePixel = false;
            return copy;
        });
        drawPart(picture, widget, widget->rect());
        probe = std::move(hook.taken);
    }
    // Nothing inside painted: no change could be told.
    if (probe.isNull()) {
        giveBackKept(std::move(picture));
        return;
    }
    m_picture = std::move(picture);
    m_spare = true;
    m_qtCopy = std::move(probe);
}

void KeptPicture::drop()
{
    m_qtCopy = QPixmap();
    QImage picture = std::exchange(m_picture, QImage());
    if (std::exchange(m_spare, false))
        giveBackKept(std::move(picture));
}

QImage takeToKeep(QSize pixels, double dpr, int leaving)
{
    harvest(false);
    if (const auto [spare, beingMade] = fitting(pixels, dpr); spare + beingMade <= leaving)
        return {};
    QImage copy = take(pixels, dpr);
    if (!copy.isNull() && --spares().held == 0)
        scheduleRelease();
    return copy;
}

void giveBackKept(QImage copy)
{
    if (copy.isNull())
        return;
    ++spares().held;
    giveBack(std::move(copy));
}

void giveBack(QImage copy)
{
    if (copy.isNull())
        return;
    Spares &s = spares();
    --s.held;
    s.copies.append(std::move(copy));
    // The largest are kept: they cost the most to make again.
    if (s.copies.size() > kSpareCopies) {
        const auto smallest = std::min_element(s.copies.begin(), s.copies.end(),
                                               [](const QImage &a, const QImage &b) { return area(a) < area(b); });
        s.copies.erase(smallest);
    }
    if (s.held == 0)
        scheduleRelease();
}

} // namespace zl::effectcopy
