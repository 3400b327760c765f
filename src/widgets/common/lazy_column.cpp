/*
 * Scrolls a long column of rows while keeping widgets only for those near the view. Every row has
 * a height, estimated until its widget is built and measured, and the tops are summed from these
 * heights on demand. All changes end in relayout, which measures, restores the scroll position
 * from an anchor row, builds what is missing, drops what is far off and places the rest. The
 * anchor, a row and the offset of the view's top from it, is captured after each layout and
 * scroll, so heights that change above it do not move what is on screen.
 */
#include "widgets/common/lazy_column.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace zl {

namespace {

constexpr int kDefaultEstimate = 64;
// Each pass measures what it built; estimates that were far off may need a
// few more before the view is filled.
constexpr int kMaxPasses = 8;

} // namespace

LazyColumn::LazyColumn(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("lazyColumn"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(48);
    viewport()->setAutoFillBackground(false);
}

LazyColumn::~LazyColumn() = default;

void LazyColumn::setSpacing(int px)
{
    m_spacing = std::max(0, px);
    invalidateFrom(0);
    relayout();
}

void LazyColumn::setPadding(const QMargins &padding)
{
    m_padding = padding;
    invalidateFrom(0);
    relayout();
}

void LazyColumn::setOverscan(int px)
{
    m_overscan = std::max(0, px);
    relayout();
}

int LazyColumn::rowWidth() const
{
    return std::max(0, viewport()->width() - m_padding.left() - m_padding.right());
}

int LazyColumn::estimateFor(int row, int width) const
{
    return std::max(0, m_estimate ? m_estimate(row, width) : kDefaultEstimate);
}

int LazyColumn::measure(QWidget *widget, int width) const
{
    int h = widget->heightForWidth(width);
    if (h < 0)
        h = widget->sizeHint().height();
    // The upper bound is raised to the minimum because std::clamp needs its bounds in order.
    return std::clamp(h, widget->minimumHeight(), std::max(widget->minimumHeight(), widget->maximumHeight()));
}

void LazyColumn::invalidateFrom(int row)
{
    // This mark counts the leading tops that still hold. It is only lowered here; ensureTops
    // raises it again.
    m_topsValidUpTo = std::min(m_topsValidUpTo, std::max(0, row));
}

void LazyColumn::ensureTops() const
{
    const int n = rowCount();
    m_tops.resize(size_t(n));
    if (m_topsValidUpTo >= n)
        return;
    int i = m_topsValidUpTo;
    // Resumes from the last valid row instead of summing from the start. With top padding 10,
    // spacing 8 and heights 50 and 30, the tops are 10, 68 and 106.
    int y = i == 0 ? m_padding.top() : m_tops[size_t(i - 1)] + m_heights[size_t(i - 1)] + m_spacing;
    for (; i < n; ++i) {
        m_tops[size_t(i)] = y;
        y += m_heights[size_t(i)] + m_spacing;
    }
    m_topsValidUpTo = n;
}

int LazyColumn::rowTop(int row) const
{
    ensureTops();
    if (row <= 0 || rowCount() == 0)
        return m_padding.top();
    // A row past the end gives the lower edge of the last row.
    if (row >= rowCount())
        return contentHeight() - m_padding.bottom();
    return m_tops[size_t(row)];
}

int LazyColumn::rowHeight(int row) const
{
    return row >= 0 && row < rowCount() ? m_heights[size_t(row)] : 0;
}

int LazyColumn::contentHeight() const
{
    const int n = rowCount();
    if (n == 0)
        return m_padding.top() + m_padding.bottom();
    ensureTops();
    return m_tops[size_t(n - 1)] + m_heights[size_t(n - 1)] + m_padding.bottom();
}

int LazyColumn::rowAt(int y) const
{
    const int n = rowCount();
    if (n == 0)
        return -1;
    ensureTops();
    // Finds the last row whose top is not below y. For tops 10, 68 and 106, y = 70 gives row 1, y
    // = 62 in the gap gives row 0, and y = 5 is clamped to row 0.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    return std::clamp(int(it - m_tops.begin()) - 1, 0, n - 1);
}

QWidget *LazyColumn::rowWidget(int row) const
{
    const auto it = m_built.find(row);
    return it == m_built.end() ? nullptr : it->second;
}

QList<int> LazyColumn::builtRows() const
{
    QList<int> out;
    out.reserve(qsizetype(m_built.size()));
    for (const auto &entry : m_built)
        out.push_back(entry.first);
    return out;
}

void LazyColumn::captureAnchor()
{
    // The first built row in view: its height is measured, so keeping it in
    // place keeps what the user sees in place while rows above it are built
    // and turn out taller or shorter than estimated.
    const int value = verticalScrollBar()->value();
    const int bottom = value + viewport()->height();
    for (const auto &[row, widget] : m_built) {
        const int top = rowTop(row);
        if (top + m_heights[size_t(row)] > value && top < bottom) {
            m_anchorRow = row;
            // Negative when the row starts below the view's top: value 100 and top 120 give -20.
            m_anchorOffset = value - top;
            return;
        }
    }
    const int row = rowAt(value);
    m_anchorRow = std::max(0, row);
    m_anchorOffset = row < 0 ? 0 : value - rowTop(row);
}

void LazyColumn::resetRows(int count)
{
    dropAll();
    count = std::max(0, count);
    m_heights.assign(size_t(count), 0);
    const int width = rowWidth();
    for (int i = 0; i < count; ++i)
        m_heights[size_t(i)] = estimateFor(i, width);
    // Set here so that relayout does not see a changed width and estimate every row a second time.
    m_width = width;
    invalidateFrom(0);
    // The pixel position stays; the content under it is new.
    captureAnchor();
    relayout();
}

void LazyColumn::insertRows(int at, int count)
{
    const int n = rowCount();
    at = std::clamp(at, 0, n);
    if (count <= 0)
        return;
    // Built widgets are keyed by row number, so those at or after the insertion move up before the
    // new rows take their numbers.
    shiftBuilt(at, count);
    const int width = rowWidth();
    std::vector<int> heights(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        heights[size_t(i)] = estimateFor(at + i, width);
    m_heights.insert(m_heights.begin() + at, heights.begin(), heights.end());
    invalidateFrom(at);
    if (n == 0) {
        m_anchorRow = 0;
        m_anchorOffset = 0;
    } else if (m_anchorRow >= at) {
        // Rows coming in above the view move nothing on screen.
        m_anchorRow += count;
    }
    relayout();
}

void LazyColumn::removeRows(int at, int count)
{
    const int n = rowCount();
    if (at < 0 || at >= n || count <= 0)
        return;
    count = std::min(count, n - at);
    // Dropped before the shift, so the release callback gets the old numbers and the keys are
    // free. Otherwise later rows would land on occupied keys and their widgets would be lost from
    // the map.
    for (int row = at; row < at + count; ++row)
        drop(row);
    shiftBuilt(at + count, -count);
    m_heights.erase(m_heights.begin() + at, m_heights.begin() + at + count);
    invalidateFrom(at);
    // Removing 2 rows at 3 turns an anchor at 6 into 4, the same row under its new number.
    if (m_anchorRow >= at + count) {
        m_anchorRow -= count;
    } else if (m_anchorRow >= at) {
        // The row at the top went: the one after it takes its place.
        m_anchorRow = at;
        m_anchorOffset = 0;
    }
    m_anchorRow = std::clamp(m_anchorRow, 0, std::max(0, rowCount() - 1));
    relayout();
}

void LazyColumn::rowChanged(int row)
{
    // A row that is not built needs nothing now; it is measured when it is built.
    if (m_built.count(row))
        relayout();
}

void LazyColumn::rebuildRow(int row)
{
    if (!m_built.count(row))
        return;
    drop(row);
    relayout();
}

void LazyColumn::shiftBuilt(int from, int delta)
{
    std::map<int, QWidget *> moved;
    for (const auto &[row, widget] : m_built)
        moved.emplace(row >= from ? row + delta : row, widget);
    m_built.swap(moved);
}

void LazyColumn::build(int row)
{
    QWidget *widget = m_builder ? m_builder(row) : nullptr;
    // An empty widget takes the place of a missing one, so each row in the built map has something
    // to measure and place.
    if (!widget)
        widget = new QWidget;
    widget->setParent(viewport());
    // Style sheets and fonts have to be applied before measuring, or the size hint may be wrong.
    widget->ensurePolished();
    m_built[row] = widget;
    const int h = measure(widget, m_width);
    if (h != m_heights[size_t(row)]) {
        m_heights[size_t(row)] = h;
        // The row's own top still holds; only those after it move.
        invalidateFrom(row + 1);
    }
}

void LazyColumn::drop(int row)
{
    const auto it = m_built.find(row);
    if (it == m_built.end())
        return;
    QWidget *widget = it->second;
    // Taken out of the map before the callback runs, so the callback no longer finds it as a built
    // row.
    m_built.erase(it);
    if (m_release)
        m_release(row, widget);
    // A release callback can keep the widget by giving it another parent; one still in the
    // viewport is deleted.
    if (widget->parent() == viewport()) {
        // Later: the row may be the sender of what led here.
        widget->hide();
        widget->deleteLater();
    }
}

void LazyColumn::dropAll()
{
    while (!m_built.empty())
        drop(m_built.begin()->first);
}

void LazyColumn::updateRange()
{
    const int viewHeight = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(std::max(1, viewHeight));
    bar->setRange(0, std::max(0, contentHeight() - viewHeight));
}

void LazyColumn::relayout()
{
    // Setting the scroll bar and handling rows can lead back here; the pass already running takes
    // care of the layout.
    if (m_inLayout)
        return;
    m_inLayout = true;
    const int width = rowWidth();
    if (width != m_width) {
        // Heights measured at another width no longer hold.
        m_width = width;
        // Built rows are skipped because the loop below measures them at the new width.
        for (int i = 0; i < rowCount(); ++i) {
            if (!m_built.count(i))
                m_heights[size_t(i)] = estimateFor(i, width);
        }
        invalidateFrom(0);
    }
    const int viewHeight = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    int value = 0;
    // Building a row replaces its estimate, which moves the rows after it and may bring others
    // into range, so this repeats until a pass changes nothing or the limit is reached.
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        bool changed = false;
        for (const auto &[row, widget] : m_built) {
            const int h = measure(widget, width);
            if (h != m_heights[size_t(row)]) {
                m_heights[size_t(row)] = h;
                invalidateFrom(row + 1);
                changed = true;
            }
        }
        // The range comes first, as the bar limits a value to its current range.
        updateRange();
        // If the anchor's top moves from 500 to 530 with offset 20, the value follows from 520 to
        // 550 and the row stays put on screen.
        value = rowCount() == 0 ? 0 : std::clamp(rowTop(m_anchorRow) + m_anchorOffset, 0, bar->maximum());
        bar->setValue(value);
        if (rowCount() > 0) {
            const int first = rowAt(std::max(0, value - m_overscan));
            const int last = rowAt(value + viewHeight + m_overscan);
            for (int row = first; row <= last; ++row) {
                if (!m_built.count(row)) {
                    build(row);
                    changed = true;
                }
            }
        }
        if (!changed)
            break;
    }
    // Rows well outside the view go; the margin between building and
    // dropping keeps a row from flickering in and out at one edge.
    const int keep = 2 * m_overscan;
    // Gathered first because dropping erases from the map being walked.
    QList<int> far;
    for (const auto &entry : m_built) {
        const int top = rowTop(entry.first);
        if (top + m_heights[size_t(entry.first)] < value - keep || top > value + viewHeight + keep)
            far.push_back(entry.first);
    }
    for (const int row : std::as_const(far))
        drop(row);
    for (const auto &[row, widget] : m_built) {
        // Tops are in content coordinates; taking off the scroll value gives the place within the
        // viewport.
        widget->setGeometry(m_padding.left(), rowTop(row) - value, width, m_heights[size_t(row)]);
        if (widget->isHidden())
            widget->show();
    }
    // Captured again because the value may have been clamped, or the old anchor may have left the
    // view.
    captureAnchor();
    m_inLayout = false;
}

bool LazyColumn::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        // A built row changed its size hint, or the view its size.
        relayout();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void LazyColumn::scrollContentsBy(int, int)
{
    // A value set by relayout itself also arrives here and must not replace the anchor midway.
    if (m_inLayout)
        return;
    // The new position has to become the anchor first, or relayout would scroll back to the old
    // one.
    captureAnchor();
    relayout();
}

void LazyColumn::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    relayout();
}

} // namespace zl
