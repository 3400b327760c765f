#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QMargins>

#include <functional>
#include <map>
#include <vector>

namespace zl {

// A vertical list that builds widgets only for the rows in view, plus a
// little room above and below, and drops those that scroll far away. Rows
// may differ in height: a built row is measured at the list's width, a row
// never built counts with an estimate until it is. The list never scrolls by
// itself: when a row above the view changes height, or rows come or go
// above it, the first row in view stays where it was on screen; rows that
// grow below (a streamed reply) just extend the content.
//
// The owner says how many rows there are and reports changes; the builder
// makes the widget of one row on demand.
class LazyColumn : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Makes the widget of `row`; the list takes it.
    using Builder = std::function<QWidget *(int row)>;
    // A guess of a row's height at `width`, for rows not yet built.
    using Estimate = std::function<int(int row, int width)>;
    // Called before the widget of `row` goes. A hook that moves the widget
    // elsewhere (setParent) keeps it alive; otherwise the list deletes it.
    using Release = std::function<void(int row, QWidget *widget)>;

    static constexpr int kDefaultOverscan = 240;

    explicit LazyColumn(QWidget *parent = nullptr);
    ~LazyColumn() override;

    void setBuilder(Builder builder) { m_builder = std::move(builder); }
    void setEstimate(Estimate estimate) { m_estimate = std::move(estimate); }
    void setRelease(Release release) { m_release = std::move(release); }
    void setSpacing(int px);
    void setPadding(const QMargins &padding);
    // Room above and below the view whose rows are built too.
    void setOverscan(int px);

    int rowCount() const { return int(m_heights.size()); }
    // Every row new: built widgets go, heights are estimated again. The
    // scroll position stays (clamped).
    void resetRows(int count);
    void insertRows(int at, int count);
    void removeRows(int at, int count);
    // The built widget of `row` changed its content: measure it again.
    void rowChanged(int row);
    // Drops the built widget of `row` (if any) and builds it anew when in view.
    void rebuildRow(int row);

    // The widget of `row`, or null while the row is not built.
    QWidget *rowWidget(int row) const;
    // The built rows, in order.
    QList<int> builtRows() const;
    // Content coordinates of a row (measured or estimated).
    int rowTop(int row) const;
    int rowHeight(int row) const;
    int contentHeight() const;
    // The row at content position `y` (clamped to the rows), -1 without rows.
    int rowAt(int y) const;
    int rowWidth() const;

protected:
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;

private:
    int estimateFor(int row, int width) const;
    int measure(QWidget *widget, int width) const;
    void ensureTops() const;
    void invalidateFrom(int row);
    void captureAnchor();
    void relayout();
    void updateRange();
    void build(int row);
    void drop(int row);
    void dropAll();
    // Moves the built widgets at or after `from` by `delta` rows.
    void shiftBuilt(int from, int delta);

    Builder m_builder;
    Estimate m_estimate;
    Release m_release;
    int m_spacing = 0;
    QMargins m_padding;
    int m_overscan = kDefaultOverscan;

    std::vector<int> m_heights;
    mutable std::vector<int> m_tops;   // content top of each row
    mutable int m_topsValidUpTo = 0;   // m_tops[i] is right for i < this
    std::map<int, QWidget *> m_built;
    int m_width = -1;

    // The first row in view and how far the view's top is inside it.
    int m_anchorRow = 0;
    int m_anchorOffset = 0;
    bool m_inLayout = false;
};

} // namespace zl
