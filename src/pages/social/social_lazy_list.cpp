/*
 * Fills a scrolling column in batches through a callback from row index to widget. reset() stores
 * the callback and builds the first batch; after that, scroll bar changes and resizes call fill(),
 * which adds a batch when the built end is near. A stretch stays last in the column, so short
 * lists keep to the top.
 */
#include "pages/social/social_lazy_list.h"

#include "widgets/theme/style_helper.h"

#include <QFrame>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace zl {

SocialLazyList::SocialLazyList(bool dividers, QWidget *parent)
    : QScrollArea(parent), m_dividers(dividers), m_content(new QWidget), m_column(new QVBoxLayout(m_content))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(dividers ? 0 : 10);
    m_column->addStretch(1);
    setWidget(m_content);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fill(); });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fill(); });
}

void SocialLazyList::reset(int count, Builder build)
{
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            // Deferred deletion lets a row cause this reset from its own click handler; hiding it
            // at once keeps it from showing meanwhile.
            w->deleteLater();
        }
        delete item;
    }
    m_column->addStretch(1);
    m_build = std::move(build);
    m_count = count;
    m_built = 0;
    // Moving the bar can call fill() immediately, so the new builder and counters must already be
    // in place.
    verticalScrollBar()->setValue(0);
    fill();
}

void SocialLazyList::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fill();
}

void SocialLazyList::fill()
{
    if (!m_build || m_built >= m_count)
        return;
    const QScrollBar *bar = verticalScrollBar();
    // Another batch once the end of what is built is within a screen.
    const bool nearEnd = m_built == 0 || bar->maximum() - bar->value() < viewport()->height();
    if (!nearEnd)
        return;
    // With 100 rows the batches end at 40, 80 and 100.
    const int end = qMin(m_count, m_built + kBatch);
    for (; m_built < end; ++m_built) {
        if (m_dividers && m_built > 0) {
            auto *line = new QFrame;
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1;").arg(StyleHelper::css(StyleHelper::border())));
            m_column->insertWidget(m_column->count() - 1, line);
        }
        m_column->insertWidget(m_column->count() - 1, m_build(m_built));
    }
    // The range changes once the new rows are laid out, which asks again.
}

} // namespace zl
