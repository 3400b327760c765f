/*
 * Builds the panel once in its constructor, then keeps it current from the search model, whose
 * changes rebuild the hit list and the status row, and from two animations, one for the slide and
 * the dimming, one for the height of the status row. Typing goes to the model and comes back
 * through redraw(). The close button, Escape, a press beside the sheet and every choice run
 * through close(), which hides the panel at once and leaves the deletion to the event loop. A
 * choice calls its callback after that.
 */
#include "shell/right_panel_detail_sheet.h"

#include "shell/nav_icon.h"
#include "shell/search_hit_row.h"
#include "widgets/common/app_icons.h"
#include "widgets/common/app_loading_indicator.h"
#include "widgets/theme/style_helper.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace zl {

namespace {

constexpr int kRowHeight = 52;

} // namespace

// Both branches meet at 408, where 408 - 16 is 392, so the width doesn't jump while the window is
// resized. A 360 wide window gives 344, which leaves a 16 pixel strip to press for closing.
int RightPanelDetailSheet::sheetWidth(int windowWidth)
{
    return windowWidth >= 408 ? 392 : windowWidth - 16;
}

// The model takes its search function from m_fields, not from the parameter, which has been moved
// from by then; m_fields must therefore stay declared before m_model.
RightPanelDetailSheet::RightPanelDetailSheet(Fields fields, QWidget *window)
    : ModalLayer(window)
    , m_fields(std::move(fields))
    , m_model(new SearchRequestModel(m_fields.onSearch, SearchRequestModel::Mode::panel, this))
    , m_sheet(new QWidget(this))
    , m_box(new QLineEdit)
    , m_slide(new QVariantAnimation(this))
    , m_statusSize(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("right-panel-detail"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->setObjectName(QStringLiteral("right-panel-sheet"));
    m_sheet->setAttribute(Qt::WA_StyledBackground);
    // The selectors name single widgets by object name, so the background and the border don't
    // spread to the children. The colours are read here once.
    m_sheet->setStyleSheet(QStringLiteral("QWidget#right-panel-sheet { background: %1; border-left: 1px solid %2; }"
                                          "QWidget#right-panel-search { background: %3; border-radius: 12px; }")
                               .arg(StyleHelper::css(StyleHelper::scheme().surfaceContainerLow),
                                    StyleHelper::css(StyleHelper::border()),
                                    StyleHelper::css(StyleHelper::scheme().surfaceContainerHighest)));

    auto *column = new QVBoxLayout(m_sheet);
    column->setContentsMargins(12, 12, 12, 12);
    // The searching row carries its own gap, so it grows and goes without a jump.
    column->setSpacing(0);

    auto *search = new QWidget;
    search->setObjectName(QStringLiteral("right-panel-search"));
    search->setAttribute(Qt::WA_StyledBackground);
    auto *searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(10, 4, 4, 4);
    auto *icon = new QLabel;
    icon->setPixmap(AppIcons::icon(AppIcons::Kind::search, StyleHelper::muted(), 18).pixmap(18, 18));
    searchRow->addWidget(icon);
    m_box->setObjectName(QStringLiteral("right-panel-search-input"));
    m_box->setPlaceholderText(QStringLiteral("全局搜索"));
    m_box->setFrame(false);
    m_box->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    searchRow->addWidget(m_box, 1);
    auto *closeButton = new QToolButton;
    closeButton->setObjectName(QStringLiteral("right-panel-close"));
    closeButton->setAutoRaise(true);
    closeButton->setIcon(AppIcons::icon(AppIcons::Kind::close, StyleHelper::text(), 18));
    closeButton->setToolTip(QStringLiteral("关闭"));
    searchRow->addWidget(closeButton);
    column->addWidget(search);
    column->addSpacing(10);

    m_status = new QWidget;
    m_status->setObjectName(QStringLiteral("right-panel-status"));
    // Height 0 and hidden is the resting state that showStatus() grows from.
    m_status->setFixedHeight(0);
    m_status->hide();
    // The row inside sits in no layout; the filter gives it its geometry whenever the clip is
    // resized.
    m_status->installEventFilter(this);
    m_statusRow = new QWidget(m_status);
    auto *statusRow = new QHBoxLayout(m_statusRow);
    statusRow->setContentsMargins(6, 0, 6, 10);
    m_spinner = new AppLoadingIndicator(16);
    statusRow->addWidget(m_spinner);
    m_statusText = StyleHelper::plainLabel(QString());
    m_statusText->setObjectName(QStringLiteral("right-panel-status-text"));
    StyleHelper::setMuted(m_statusText);
    statusRow->addWidget(m_statusText, 1);
    column->addWidget(m_status);
    m_statusSize->setObjectName(QStringLiteral("right-panel-status-size"));
    m_statusSize->setDuration(kStatusMs);
    // Ease-out: quick at first, settling at the end.
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_statusSize->setEasingCurve(easeOut);
    connect(m_statusSize, &QVariantAnimation::valueChanged, m_status,
            [this](const QVariant &value) { m_status->setFixedHeight(value.toInt()); });
    // The clip stays visible while it shrinks and is hidden at the end, unless the status is
    // wanted again by then.
    connect(m_statusSize, &QVariantAnimation::finished, m_status, [this] {
        if (!m_statusShown)
            m_status->hide();
    });

    auto *body = new QHBoxLayout;
    body->setSpacing(8);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("right-panel-hits"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    // This stretch keeps a short list at the top and must remain the last item: redraw() clears
    // and inserts in front of it.
    m_rows->addStretch(1);
    scroll->setWidget(m_list);
    body->addWidget(scroll, 1);

    auto *icons = new QVBoxLayout;
    icons->setSpacing(4);
    // The position in this array is the tab number that is compared with selectedTab and handed to
    // onSelectTab, so the order must match the shell's tabs and the tips below.
    const AppIcons::Kind tabIcons[] = {AppIcons::Kind::home, AppIcons::Kind::quiz, AppIcons::Kind::chat,
                                       AppIcons::Kind::person};
    const char *const tabTips[] = {"主页", "题库", "AI", "我的"};
    for (int tab = 0; tab < 4; ++tab) {
        auto *nav = new NavIcon(tabIcons[tab], tab == m_fields.selectedTab);
        nav->setObjectName(QStringLiteral("right-panel-nav-%1").arg(tab));
        nav->setToolTip(QString::fromUtf8(tabTips[tab]));
        connect(nav, &QAbstractButton::clicked, this, [this, tab] {
            // The callback is copied first, so that nothing is read from m_fields once close() has
            // run.
            const auto onSelectTab = m_fields.onSelectTab;
            close();
            if (onSelectTab)
                onSelectTab(tab);
        });
        icons->addWidget(nav);
    }
    auto *settings = new NavIcon(AppIcons::Kind::settings, false);
    settings->setObjectName(QStringLiteral("right-panel-nav-settings"));
    settings->setToolTip(QStringLiteral("设置"));
    connect(settings, &QAbstractButton::clicked, this, [this] {
        const auto onOpenSettings = m_fields.onOpenSettings;
        close();
        if (onOpenSettings)
            onOpenSettings();
    });
    icons->addWidget(settings);
    icons->addStretch(1);
    body->addLayout(icons);
    column->addLayout(body, 1);

    connect(closeButton, &QToolButton::clicked, this, &RightPanelDetailSheet::close);
    // textEdited reports the user's typing but not text set by code, so filling the box from code
    // starts no search.
    connect(m_box, &QLineEdit::textEdited, m_model, &SearchRequestModel::searchLater);
    // Connected before the opening search at the end of the constructor, so that its changes reach
    // the list too.
    connect(m_model, &SearchRequestModel::changed, this, &RightPanelDetailSheet::redraw);

    window->installEventFilter(this);
    m_slide->setObjectName(QStringLiteral("right-panel-slide"));
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_slideProgress = value.toDouble();
        place();
        update();
    });
    // With the progress still 0 this puts the sheet just outside the right edge, so the first
    // frame shows none of it.
    place();
    redraw();
    show();
    raise();
    m_box->setFocus();
    m_slide->start();
    // Opens with the first entries of the index.
    m_model->search(QString());
}

// Hides QWidget::close() and may be called repeatedly; closed() goes out once. Deletion is
// deferred because the call often comes from a click on one of the panel's own children, whose
// handler must still return.
void RightPanelDetailSheet::close()
{
    if (m_closing)
        return;
    // Set before hiding and signalling, so a handler that calls close() again returns at once.
    m_closing = true;
    hide();
    emit closed();
    deleteLater();
}

bool RightPanelDetailSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // The row keeps its preferred height whatever the clip's height is, so it is uncovered from
    // the top and not squeezed.
    if (watched == m_status && event->type() == QEvent::Resize)
        m_statusRow->setGeometry(0, 0, m_status->width(), m_statusRow->sizeHint().height());
    return ModalLayer::eventFilter(watched, event);
}

// The sheet's geometry and the event position are both in this layer's coordinates, so they
// compare directly.
void RightPanelDetailSheet::mousePressEvent(QMouseEvent *event)
{
    // A tap beside the sheet closes the panel.
    if (!m_sheet->geometry().contains(event->position().toPoint())) {
        close();
        return;
    }
    ModalLayer::mousePressEvent(event);
}

void RightPanelDetailSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    ModalLayer::keyPressEvent(event);
}

void RightPanelDetailSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor scrim = StyleHelper::scheme().scrim;
    // The barrier dims as the sheet comes in.
    scrim.setAlphaF(0.32 * m_slideProgress);
    painter.fillRect(rect(), scrim);
}

// Rebuilds the whole list from the model's present state on every change; no row is kept from one
// call to the next.
void RightPanelDetailSheet::redraw()
{
    const bool loading = m_model->loading();
    const bool failed = m_model->failed();
    m_spinner->setVisible(loading);
    m_statusText->setText(loading ? QStringLiteral("搜索中...") : QStringLiteral("搜索失败，请稍后重试"));
    showStatus(loading || failed);

    // Stops at one item, the stretch. Taking an item out hands over the layout item but doesn't
    // delete its widget, so both are deleted here.
    while (m_rows->count() > 1) {
        QLayoutItem *item = m_rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    int at = 0;
    for (const SearchHit &hit : m_model->hits()) {
        auto *row = new SearchHitRow(hit, kRowHeight);
        row->onTap = [this, hit] {
            const auto onSelectHit = m_fields.onSelectHit;
            close();
            if (onSelectHit)
                onSelectHit(hit);
        };
        // Rows go in at 0, 1, 2 and so on, which keeps the model's order and pushes the stretch
        // down.
        m_rows->insertWidget(at++, row);
    }
}

void RightPanelDetailSheet::place()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    setGeometry(host->rect());
    const int width = sheetWidth(host->width());
    // Only the position moves, not the width: in a 1000 wide window at progress 0.5, 196 of 392
    // pixels show and the sheet starts at x 804. The rest lies outside the window, so its contents
    // aren't laid out anew at each step.
    const int shown = int(std::lround(width * m_slideProgress));
    m_sheet->setGeometry(host->width() - shown, 0, width, host->height());
}

void RightPanelDetailSheet::showStatus(bool shown)
{
    // Going from loading to failed keeps the row shown, so only its text changes and no animation
    // runs.
    if (shown == m_statusShown)
        return;
    m_statusShown = shown;
    // A reversal halfway starts from the height reached so far; a hidden clip counts as 0.
    const int from = m_status->isHidden() ? 0 : m_status->height();
    const int to = shown ? m_statusRow->sizeHint().height() : 0;
    // Stopping by hand doesn't emit finished, so an interrupted shrink can't hide the row that is
    // about to grow.
    m_statusSize->stop();
    if (shown)
        m_status->show();
    m_statusSize->setStartValue(from);
    m_statusSize->setEndValue(to);
    m_statusSize->start();
}

} // namespace zl
