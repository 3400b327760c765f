/*
 * Sets up a column of insight tabs, model controls and a health check, then keeps it in step with
 * a ChatPageState. The constructor builds the widgets once; refresh() reads the state again and
 * can be called as often as the state changes. Clicks go the other way: they call into the state,
 * and labels and buttons follow at the next refresh(). The session and timeline lists build their
 * rows on request from what the state and the panel hold, so m_sessionIds and m_timelineMessages
 * are updated before a list is told of new rows. Two animations carry the tab highlight and the
 * height of the progress bar.
 */
#include "pages/chat/chat_manager_panel.h"

#include "pages/chat/model_picker_popup.h"
#include "platform/detached_task.h"
#include "platform/text.h"
#include "services/chat/chat_page_state.h"
#include "services/chat/list_change.h"
#include "widgets/common/desktop_smooth_scroll.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/lazy_column.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/tap_frame.h"
#include "widgets/theme/style_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <utility>

namespace zl {

namespace {

// The format is fixed to plain text, so a value such as "<b>x</b>" is shown as typed and not taken
// for markup. The label has no parent yet; the layout it is put in gives it one.
QLabel *text(const QString &value, int px, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(value);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(px);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

// Starts empty and hidden. The refresh methods set text and visibility together from one optional
// error. Word wrap lets a long message grow downwards where it would otherwise ask for a wider
// column.
QLabel *errorText()
{
    QLabel *label = text(QString(), 12);
    label->setWordWrap(true);
    StyleHelper::setTextColor(label, StyleHelper::scheme().error);
    label->hide();
    return label;
}

// The style sheet sets the text colour, so the disabled state needs a rule of its own; without it
// a button that refresh() disables would keep the primary colour.
QPushButton *textButton(const QString &label, const char *name)
{
    auto *button = new QPushButton(label);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:4px 8px;color:%1;}"
                                         "QPushButton:disabled{color:%2;}")
                              .arg(StyleHelper::css(StyleHelper::scheme().primary), StyleHelper::css(StyleHelper::muted())));
    return button;
}

// Common setup of both lists. The list has no rows and no builder yet: the caller sets the
// builder, and the refresh methods add the rows.
LazyColumn *lazyList(const char *name)
{
    auto *list = new LazyColumn;
    list->setObjectName(QLatin1String(name));
    list->setPadding(QMargins(0, 0, 4, 0));
    list->setSpacing(6);
    // Framed entries of a title line and two short lines.
    list->setEstimate([](int, int) { return 72; });
    return list;
}

// Counterpart of text() for strings of unknown length: they are cut after the given number of
// lines.
ElidedLabel *elided(const QString &value, int lines, int px, QFont::Weight weight = QFont::Normal)
{
    auto *label = new ElidedLabel(value, lines);
    QFont font = label->font();
    font.setPixelSize(px);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

// Linear blend of each channel, alpha included: t = 0 gives a, t = 1 gives b. Alpha 1.0 towards
// 0.72 at t = 0.5 gives 0.86. t has to stay in 0..1 to keep the channels in range, which the
// OutCubic curve of the tab animation does.
QColor mix(const QColor &a, const QColor &b, double t)
{
    const auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(lerp(a.redF(), b.redF())), float(lerp(a.greenF(), b.greenF())),
                            float(lerp(a.blueF(), b.blueF())), float(lerp(a.alphaF(), b.alphaF())));
}

// Writes a colour for a style sheet. The alpha of c is not looked at, so a caller that wants it
// must pass it in. The colour (61, 123, 253) with alpha 0.45 becomes "rgba(61,123,253,0.45)".
QString tint(const QColor &c, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// Text of the last message as one running line. The cut to 400 comes before the replacement, so a
// very long reply is not searched to its end for line breaks.
QString previewOf(const ChatSession &session)
{
    if (session.messages.isEmpty())
        return QStringLiteral("暂无消息");
    // Long replies: the preview is two lines, so its start is enough.
    return session.messages.last().text.left(400).replace(u'\n', u' ');
}

} // namespace

// The state is held by reference and must be there whenever a click or refresh() reaches it. Every
// widget pointer is set before the refresh() at the end, which uses them without null checks.
ChatManagerPanel::ChatManagerPanel(ChatPageState &state, QWidget *parent) : QFrame(parent), m_state(state)
{
    setObjectName(QStringLiteral("chatManagerPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *tabRow = new QHBoxLayout;
    tabRow->setSpacing(8);
    // The order here, the order of the pages in m_tabs and the integer values of InsightTab have
    // to agree: refreshTabs() casts the tab to int and uses it as page index and as button index.
    const QList<std::pair<ChatPageState::InsightTab, QString>> tabs{
        {ChatPageState::InsightTab::evidence, QStringLiteral("对话列表")},
        {ChatPageState::InsightTab::timeline, QStringLiteral("时间线")},
        {ChatPageState::InsightTab::writeup, QStringLiteral("草稿")},
    };
    for (const auto &[tab, label] : tabs) {
        auto *button = new QPushButton(label);
        button->setObjectName(QStringLiteral("insightTab"));
        button->setCursor(Qt::PointingHandCursor);
        QFont font = button->font();
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        button->setFont(font);
        // A structured binding cannot be captured portably by a lambda before C++20, so the tab is
        // copied into a plain variable first.
        const ChatPageState::InsightTab which = tab;
        connect(button, &QPushButton::clicked, this, [this, which] { m_state.setInsightTab(which); });
        tabRow->addWidget(button, 1);
        m_tabButtons.push_back(button);
        m_tabHighlight.push_back(0.0);
    }
    // Has to be as long as m_tabHighlight, since the animation step indexes both with the same i.
    m_tabHighlightFrom = m_tabHighlight;
    m_tabAnimation = new QVariantAnimation(this);
    m_tabAnimation->setDuration(kTabAnimationMs);
    m_tabAnimation->setEasingCurve(QEasingCurve::OutCubic);
    m_tabAnimation->setStartValue(0.0);
    m_tabAnimation->setEndValue(1.0);
    connect(m_tabAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // Every button moves from where it was towards its new highlight.
        const double t = value.toDouble();
        for (int i = 0; i < m_tabHighlight.size(); ++i) {
            const double target = i == m_shownTab ? 1.0 : 0.0;
            // Measured from the stored start and not from the current value, or the easing would
            // add up from step to step. At t = 0.5 a button that started at 0.4 and becomes
            // selected is at 0.7, and one leaving from 0.6 is at 0.3.
            m_tabHighlight[i] = m_tabHighlightFrom[i] + (target - m_tabHighlightFrom[i]) * t;
        }
        styleTabs();
    });
    layout->addLayout(tabRow);
    layout->addSpacing(12);

    // Pages go in by tab order: sessions, timeline, writeup.
    m_tabs = new QStackedWidget;
    m_tabs->addWidget(buildSessionTab());
    m_tabs->addWidget(buildTimelineTab());
    // The writeup tab is a list of one panel: it scrolls when the column is
    // too short for it.
    auto *writeupContent = new QWidget;
    auto *writeupLayout = new QVBoxLayout(writeupContent);
    writeupLayout->setContentsMargins(0, 0, 4, 0);
    auto *writeupPanel = new QFrame;
    writeupPanel->setObjectName(QStringLiteral("writeupPanel"));
    writeupPanel->setStyleSheet(StyleHelper::frameCss(QStringLiteral("writeupPanel")));
    auto *writeupInner = new QVBoxLayout(writeupPanel);
    QLabel *writeupText = text(QStringLiteral("Writeup 区域预留：后续可接入笔记、摘要、导出。"), 12);
    writeupText->setWordWrap(true);
    writeupInner->addWidget(writeupText);
    writeupLayout->addWidget(writeupPanel);
    writeupLayout->addStretch(1);
    m_writeupScroll = new QScrollArea;
    m_writeupScroll->setObjectName(QStringLiteral("writeupScroll"));
    m_writeupScroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so the text wraps instead of running out to
    // the right, where no scroll bar would reach it.
    m_writeupScroll->setWidgetResizable(true);
    m_writeupScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_writeupScroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_writeupScroll->viewport()->setAutoFillBackground(false);
    writeupContent->setAutoFillBackground(false);
    m_writeupScroll->setWidget(writeupContent);
    auto *writeup = new DesktopSmoothScroll(m_writeupScroll);
    m_tabs->addWidget(writeup);
    layout->addWidget(m_tabs, 1);

    layout->addSpacing(10);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color:%1;").arg(StyleHelper::css(StyleHelper::scheme().outlineVariant)));
    layout->addWidget(divider);
    layout->addSpacing(10);

    layout->addWidget(text(QStringLiteral("模型信息"), 14, QFont::Bold));
    layout->addSpacing(8);
    m_fetchModels = textButton(QStringLiteral("获取"), "fetchModels");
    // The click only starts the task. The disabled button, its other caption and the progress bar
    // all come from loadingModels() in refresh().
    connect(m_fetchModels, &QPushButton::clicked, this, [this] {
        runDetached(m_state._fetchModels(), QStringLiteral("chat.fetchModels"));
    });
    layout->addWidget(m_fetchModels, 0, Qt::AlignLeft);
    // The bar and the 8 px below it grow in and out over the animation.
    m_modelProgressBox = new QWidget;
    m_modelProgressBox->setObjectName(QStringLiteral("modelProgressBox"));
    auto *progressLayout = new QVBoxLayout(m_modelProgressBox);
    progressLayout->setContentsMargins(0, 0, 0, kProgressGap);
    progressLayout->setSpacing(0);
    m_modelProgress = new QProgressBar;
    // An empty range makes the bar a busy indicator, as the fetch reports no share done.
    m_modelProgress->setRange(0, 0);
    m_modelProgress->setFixedHeight(kProgressHeight);
    m_modelProgress->setTextVisible(false);
    progressLayout->addWidget(m_modelProgress, 0, Qt::AlignTop);
    // The height is fixed from outside because the inner layout alone would ask for bar and gap at
    // once, 2 + 8 = 10 px. At 0 and hidden the box takes no room in the column.
    m_modelProgressBox->setFixedHeight(0);
    m_modelProgressBox->hide();
    layout->addWidget(m_modelProgressBox);
    m_progressAnimation = new QVariantAnimation(this);
    m_progressAnimation->setDuration(kProgressAnimationMs);
    m_progressAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_progressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_modelProgressBox->setFixedHeight(value.toInt());
    });
    connect(m_progressAnimation, &QVariantAnimation::finished, this, [this] {
        // The signal comes at the end of growing as well as of shrinking; the height of 0 tells
        // the two apart. A run broken off by stop() does not emit it, so a box turned round on its
        // way is not hidden.
        if (m_modelProgressBox->height() == 0)
            m_modelProgressBox->hide();
    });
    m_modelError = errorText();
    m_modelError->setObjectName(QStringLiteral("modelError"));
    layout->addWidget(m_modelError);
    m_modelButton = new QPushButton;
    m_modelButton->setObjectName(QStringLiteral("modelButton"));
    m_modelButton->setMinimumHeight(40);
    m_modelButton->setCursor(Qt::PointingHandCursor);
    m_modelButton->setStyleSheet(QStringLiteral("QPushButton{padding:8px 12px;border:1px solid %1;"
                                                "border-radius:10px;background:transparent;}")
                                     .arg(StyleHelper::css(StyleHelper::scheme().outline)));
    // The label cuts itself at whatever width the button has, shown or not;
    // the arrow keeps its place at the right end.
    auto *buttonRow = new QHBoxLayout(m_modelButton);
    buttonRow->setContentsMargins(12, 8, 12, 8);
    buttonRow->setSpacing(6);
    m_modelLabel = new ElidedLabel(QString(), 1);
    m_modelLabel->setObjectName(QStringLiteral("modelButtonLabel"));
    // Presses and hovering go to the button underneath, so its whole surface acts as one control.
    // The arrow is treated the same way.
    m_modelLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With the width hint ignored, a long model name cannot widen the button and with it the
    // column. The label gets what the margins, the spacing and the 18 px arrow leave.
    m_modelLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StyleHelper::setTextColor(m_modelLabel, StyleHelper::scheme().onSurface);
    buttonRow->addWidget(m_modelLabel, 1, Qt::AlignVCenter);
    m_modelArrow = new QLabel(QStringLiteral("▴"));
    m_modelArrow->setObjectName(QStringLiteral("modelButtonArrow"));
    m_modelArrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_modelArrow->setFixedWidth(18);
    m_modelArrow->setAlignment(Qt::AlignCenter);
    QFont arrowFont = m_modelArrow->font();
    arrowFont.setPixelSize(18);
    m_modelArrow->setFont(arrowFont);
    StyleHelper::setTextColor(m_modelArrow, StyleHelper::scheme().onSurface);
    buttonRow->addWidget(m_modelArrow, 0, Qt::AlignVCenter);
    connect(m_modelButton, &QPushButton::clicked, this, &ChatManagerPanel::openModelPicker);
    layout->addWidget(m_modelButton);
    // Takes turns with m_modelButton: refresh() shows one of the two, depending on whether there
    // are models.
    m_noModels = text(QStringLiteral("暂无模型，点击“获取”。"), 12);
    StyleHelper::setMuted(m_noModels);
    layout->addWidget(m_noModels);

    layout->addSpacing(10);
    layout->addWidget(text(QStringLiteral("Health Check"), 14, QFont::Bold));
    layout->addSpacing(6);
    auto *healthRow = new QHBoxLayout;
    m_checkHealth = new QPushButton(QStringLiteral("检查"));
    m_checkHealth->setObjectName(QStringLiteral("checkHealth"));
    m_checkHealth->setCursor(Qt::PointingHandCursor);
    m_checkHealth->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:14px;padding:5px 14px;}"
                                                "QPushButton:disabled{color:%3;}")
                                     .arg(StyleHelper::css(StyleHelper::scheme().secondaryContainer),
                                          StyleHelper::css(StyleHelper::scheme().onSecondaryContainer),
                                          StyleHelper::css(StyleHelper::muted())));
    // Works like the fetch button: checkingHealth() drives the button, and the result arrives as
    // the text of m_health.
    connect(m_checkHealth, &QPushButton::clicked, this, [this] {
        runDetached(m_state._fetchHealth(), QStringLiteral("chat.fetchHealth"));
    });
    healthRow->addWidget(m_checkHealth);
    healthRow->addSpacing(8);
    m_health = new ElidedLabel(QString(), 1);
    m_health->setObjectName(QStringLiteral("healthSummary"));
    QFont healthFont = m_health->font();
    healthFont.setPixelSize(12);
    m_health->setFont(healthFont);
    healthRow->addWidget(m_health, 1);
    layout->addLayout(healthRow);
    // A renamed session is the conversation the timeline shows: its entries stay.
    connect(&m_state, &ChatPageState::sessionRenamed, this, [this](const QString &from, const QString &to) {
        // With the old key left in place, refreshTimeline() would take the new id for another
        // conversation and reset all rows.
        if (m_timelineKey == from)
            m_timelineKey = to;
    });
    // Fills the widgets for the first time and selects the tab while m_shownTab is still -1, which
    // sets its highlight without animation.
    refresh();
}

// Runs at each refresh(), so it must not restart a movement that already has the right goal.
// Growing shows the box first; shrinking leaves the hiding to the finished handler.
void ChatManagerPanel::showModelProgress(bool loading)
{
    const int target = loading ? kProgressHeight + kProgressGap : 0;
    const bool moving = m_progressAnimation->state() == QAbstractAnimation::Running;
    // The height the box will end at: the goal of a running animation, or else its present height.
    const int heading = moving ? m_progressAnimation->endValue().toInt() : m_modelProgressBox->height();
    // If a refresh comes while the box grows through 4 px towards 10 and loading goes on, the
    // goals match and the animation is left alone. If loading has ended, the goal is 0 and the box
    // turns back from 4. At rest the visibility must match too.
    if (heading == target && (loading == m_modelProgressBox->isVisible() || moving))
        return;
    m_progressAnimation->stop();
    if (loading)
        m_modelProgressBox->show();
    // From wherever it is, so a quick change turns it back smoothly.
    m_progressAnimation->setStartValue(m_modelProgressBox->height());
    // Both ends are integers, so the steps in between come as whole pixels.
    m_progressAnimation->setEndValue(target);
    m_progressAnimation->start();
}

// Error, empty hint and list are all in the layout, and refreshSessions() decides which of them is
// visible. Hint and list have the same stretch, so either fills the space below the header.
QWidget *ChatManagerPanel::buildSessionTab()
{
    auto *tab = new QWidget;
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *header = new QHBoxLayout;
    QLabel *title = text(QStringLiteral("服务器会话"), 12);
    header->addWidget(title, 1);
    m_refresh = textButton(QStringLiteral("刷新"), "refreshSessions");
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        runDetached(m_state._fetchSessions(), QStringLiteral("chat.fetchSessions"));
    });
    header->addWidget(m_refresh);
    layout->addLayout(header);
    m_sessionsError = errorText();
    m_sessionsError->setObjectName(QStringLiteral("sessionsError"));
    layout->addWidget(m_sessionsError);
    m_noSessions = text(QStringLiteral("暂无会话"), 12);
    m_noSessions->setAlignment(Qt::AlignCenter);
    StyleHelper::setMuted(m_noSessions);
    layout->addWidget(m_noSessions, 1);
    m_sessionList = lazyList("sessionList");
    // The builder reads the state when a row is asked for, so sessions that have no widget yet
    // need no copy of their text here.
    m_sessionList->setBuilder([this](int row) { return buildSessionEntry(row); });
    m_sessionScroll = new DesktopSmoothScroll(m_sessionList);
    layout->addWidget(m_sessionScroll, 1);
    return tab;
}

// Same shape as the session tab, without header and error line. Its rows are built from
// m_timelineMessages, the copy made by refreshTimeline(), and not straight from the state.
QWidget *ChatManagerPanel::buildTimelineTab()
{
    auto *tab = new QWidget;
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    m_noTimeline = text(QStringLiteral("当前会话暂无时间线数据"), 12);
    m_noTimeline->setAlignment(Qt::AlignCenter);
    StyleHelper::setMuted(m_noTimeline);
    layout->addWidget(m_noTimeline, 1);
    m_timelineList = lazyList("timelineList");
    m_timelineList->setBuilder([this](int row) { return buildTimelineEntry(row); });
    m_timelineScroll = new DesktopSmoothScroll(m_timelineList);
    layout->addWidget(m_timelineScroll, 1);
    return tab;
}

// Brings every part in line with the state. Calling it with nothing changed is harmless: the lists
// compare with what they show, and the animations start only for a new goal.
void ChatManagerPanel::refresh()
{
    refreshTabs();
    m_refresh->setEnabled(!m_state.loadingSessions());
    m_refresh->setText(m_state.loadingSessions() ? QStringLiteral("刷新中") : QStringLiteral("刷新"));
    refreshSessions();
    // While another tab is open the timeline stands still. Its stored key and messages stay as
    // they were last shown, so the first refresh after a switch compares with those and adds or
    // resets what is needed.
    if (m_state.insightTab() == ChatPageState::InsightTab::timeline)
        refreshTimeline();

    m_fetchModels->setEnabled(!m_state.loadingModels());
    m_fetchModels->setText(m_state.loadingModels() ? QStringLiteral("获取中") : QStringLiteral("获取"));
    showModelProgress(m_state.loadingModels());
    m_modelError->setVisible(m_state.modelError().has_value());
    m_modelError->setText(m_state.modelError().value_or(QString()));
    const bool hasModels = !m_state.models().isEmpty();
    m_modelButton->setVisible(hasModels);
    m_noModels->setVisible(!hasModels);
    const QString label = m_state.selectedModelLabel();
    m_modelLabel->setText(label);
    // The label may be cut to the width of the button; the tooltip holds it in full.
    PlainText::setToolTip(m_modelButton, label);

    m_checkHealth->setEnabled(!m_state.checkingHealth());
    m_checkHealth->setText(m_state.checkingHealth() ? QStringLiteral("检查中") : QStringLiteral("检查"));
    m_health->setText(m_state._healthSummaryText());
}

void ChatManagerPanel::refreshTabs()
{
    const int selected = int(m_state.insightTab());
    // Comes before the early return, and does nothing if the page is already the current one.
    m_tabs->setCurrentIndex(selected);
    if (selected == m_shownTab)
        return;
    const bool first = m_shownTab < 0;
    m_shownTab = selected;
    // Stopping leaves the highlights where the last step put them, and that becomes the start of
    // the next run. A quick second click therefore goes on from half-way colours without a jump.
    m_tabAnimation->stop();
    if (first) {
        // The first selection is there from the start, without animation.
        for (int i = 0; i < m_tabHighlight.size(); ++i)
            m_tabHighlight[i] = i == selected ? 1.0 : 0.0;
        styleTabs();
        return;
    }
    // Start values and m_shownTab have to be set before start(), because the animation step reads
    // both.
    m_tabHighlightFrom = m_tabHighlight;
    m_tabAnimation->start();
}

// Writes the style sheets of all tab buttons from m_tabHighlight; runs at each step of the
// animation and once for the first selection.
void ChatManagerPanel::styleTabs()
{
    const ColorScheme &scheme = StyleHelper::scheme();
    const QColor accent(0x3D, 0x7B, 0xFD);
    QColor selectedFill = scheme.secondaryContainer;
    // The blend covers alpha as well, so the fill goes from that of the surface colour to 72
    // percent as t goes to 1.
    selectedFill.setAlphaF(0.72f);
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        const double t = m_tabHighlight[i];
        const QColor border = mix(scheme.outlineVariant, accent, t);
        const QColor ink = mix(scheme.onSurfaceVariant, accent, t);
        const QColor fill = mix(scheme.surface, selectedFill, t);
        // This flips at once while the colours still move. The sheet has no selector for it, so
        // the look depends on t alone.
        m_tabButtons[i]->setProperty("selected", i == m_shownTab);
        m_tabButtons[i]->setStyleSheet(
            QStringLiteral("QPushButton{border:1px solid %1;color:%2;background:%3;border-radius:10px;padding:6px;}")
                .arg(tint(border, border.alphaF()), tint(ink, ink.alphaF()), tint(fill, fill.alphaF())));
    }
}

// Makes an empty entry and leaves the content to fillSessionEntry(), which also serves entries
// that move to another session. The object names matter: the filling finds the labels by them, and
// the style sheet selects the frame by its own.
QWidget *ChatManagerPanel::buildSessionEntry(int row)
{
    auto *frame = new TapFrame;
    frame->setObjectName(QStringLiteral("sessionEntry"));
    frame->setCursor(Qt::PointingHandCursor);
    auto *line = new QHBoxLayout(frame);
    line->setContentsMargins(10, 10, 8, 10);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    ElidedLabel *title = elided(QString(), 1, 13, QFont::DemiBold);
    title->setObjectName(QStringLiteral("sessionTitle"));
    ElidedLabel *preview = elided(QString(), 2, 11);
    preview->setObjectName(QStringLiteral("sessionPreview"));
    StyleHelper::setMuted(preview);
    column->addWidget(title);
    column->addWidget(preview);
    line->addLayout(column, 1);
    auto *remove = new QToolButton;
    remove->setObjectName(QStringLiteral("deleteSessionEntry"));
    remove->setText(QStringLiteral("✕"));
    remove->setToolTip(QStringLiteral("删除会话"));
    remove->setAutoRaise(true);
    line->addWidget(remove, 0, Qt::AlignTop);
    // The entry may be filled again for another session: the id is read
    // when it is used.
    frame->onTap = [this, frame] { m_state._onSessionChanged(frame->property("sessionId").toString()); };
    // The frame is the context of the connection, so it ends with the entry whose id it reads.
    connect(remove, &QToolButton::clicked, frame, [this, frame] {
        runDetached(m_state._deleteSessionById(frame->property("sessionId").toString()),
                    QStringLiteral("chat.deleteSession"));
    });
    // Comes last, as it looks up the labels created above.
    fillSessionEntry(frame, row);
    return frame;
}

// Writes title, preview, id and highlight of one row into an existing entry. m_sessionIds must
// already match the state's list, since the id is taken from there. A row past the end leaves the
// entry as it is.
void ChatManagerPanel::fillSessionEntry(QWidget *entry, int row)
{
    const QList<ChatSession> &sessions = m_state.sessions();
    if (row >= sessions.size())
        return;
    const ChatSession &session = sessions[row];
    entry->setProperty("sessionId", m_sessionIds.value(row));
    entry->findChild<ElidedLabel *>(QStringLiteral("sessionTitle"))->setText(session.title);
    entry->findChild<ElidedLabel *>(QStringLiteral("sessionPreview"))->setText(previewOf(session));
    const QString active = m_state.activeSessionId().value_or(QString());
    // A session without an id is stored as "", and no active session reads as "" too. Without the
    // check for empty the two would match and the entry would light up.
    const bool on = !active.isEmpty() && entry->property("sessionId").toString() == active;
    // Setting a style sheet is costly, so it is done only when the highlight changes. A new entry
    // also reads as not active, but its sheet is still empty, which lets it through to its first
    // styling.
    if (entry->property("active").toBool() == on && !entry->styleSheet().isEmpty())
        return;
    const ColorScheme &scheme = StyleHelper::scheme();
    entry->setProperty("active", on);
    entry->setStyleSheet(
        on ? QStringLiteral("#sessionEntry{background:%1;border:1px solid %2;border-radius:10px;}")
                 .arg(tint(scheme.secondaryContainer, 0.52), tint(scheme.primary, 0.45))
           : QStringLiteral("#sessionEntry{background:%1;border:1px solid %2;border-radius:10px;}")
                 .arg(StyleHelper::css(scheme.surface), StyleHelper::css(scheme.outlineVariant)));
}

// Shows the error, the hint or the list, then changes as few rows as possible.
void ChatManagerPanel::refreshSessions()
{
    const QList<ChatSession> &sessions = m_state.sessions();
    const bool failed = m_state.sessionsError().has_value();
    m_sessionsError->setVisible(failed);
    m_sessionsError->setText(m_state.sessionsError().value_or(QString()));
    // An error hides both list and hint. Without one, an empty list that is still loading counts
    // as shown, so the hint does not claim there are no sessions before the answer is in.
    const bool listShown = !failed && (!sessions.isEmpty() || m_state.loadingSessions());
    m_sessionScroll->setVisible(listShown);
    m_noSessions->setVisible(!failed && !listShown);

    QStringList ids;
    ids.reserve(sessions.size());
    for (const ChatSession &session : sessions)
        ids.push_back(session.id.value_or(QString()));
    if (ids != m_sessionIds) {
        // A send adds one session at the top and renames it when the server
        // names it: only the rows between the unchanged head and tail come
        // or go, and the entries built keep their widgets. As at a reset of
        // the rows, the view keeps its pixel position.
        const ListChange change = listChange(std::exchange(m_sessionIds, ids), ids);
        // By now m_sessionIds holds the new ids, so rows built during the changes below get the
        // right one. Going from A, B to N, A, B gives at 0, gone 0, come 1: one row is inserted.
        // When N is then renamed to S, gone and come are both 1: no row moves and the entry is
        // only filled again.
        const int at = int(change.at);
        const int gone = int(change.gone);
        const int come = int(change.come);
        const int kept = std::min(gone, come);
        QScrollBar *bar = m_sessionList->verticalScrollBar();
        const int value = bar->value();
        // As kept is the smaller of the two counts, at most one of the two branches runs. With
        // three gone and one come, the row at "at" is reused and the two after it are removed.
        if (gone > kept)
            m_sessionList->removeRows(at + kept, gone - kept);
        if (come > kept)
            m_sessionList->insertRows(at + kept, come - kept);
        const QList<int> built = m_sessionList->builtRows();
        for (const int row : built)
            fillSessionEntry(m_sessionList->rowWidget(row), row);
        // Entries filled for other sessions are measured again.
        if (!built.isEmpty())
            m_sessionList->rowChanged(built.first());
        // Adding or removing rows can move the scroll bar, so the value read before is put back;
        // the bar limits it to its new range.
        bar->setValue(value);
        return;
    }
    // Same entries: the built ones take the new titles, previews and highlight.
    for (const int row : m_sessionList->builtRows())
        fillSessionEntry(m_sessionList->rowWidget(row), row);
}

// The row is used as an index without a check, so m_timelineMessages has to be set before the list
// is given its rows. Both paths of refreshTimeline() do that.
QWidget *ChatManagerPanel::buildTimelineEntry(int row)
{
    const ChatMessage &m = m_timelineMessages[row];
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("timelineEntry"));
    frame->setStyleSheet(QStringLiteral("#timelineEntry{background:%1;border:1px solid %2;border-radius:10px;}")
                             .arg(StyleHelper::css(StyleHelper::scheme().surface),
                                  StyleHelper::css(StyleHelper::scheme().outlineVariant)));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);
    // Numbers start at 1. They stay right because within one conversation rows are added only at
    // the end.
    column->addWidget(text(QStringLiteral("%1. ").arg(row + 1) + roleName(m.role), 12, QFont::Bold));
    // Cut to the same 400 characters that refreshTimeline() compares with; another length here
    // would make long entries look changed at each refresh.
    ElidedLabel *body = elided(m.text.left(400), 2, 12);
    body->setObjectName(QStringLiteral("timelineText"));
    column->addWidget(body);
    return frame;
}

// Resets the rows for another conversation or a shorter one; otherwise it updates the built
// entries and appends the new ones.
void ChatManagerPanel::refreshTimeline()
{
    const ChatSession session = m_state._activeSession();
    const QList<ChatMessage> &messages = session.messages;
    m_noTimeline->setVisible(messages.isEmpty());
    m_timelineScroll->setVisible(!messages.isEmpty());
    // A session without an id goes by "-", so it keeps its rows from one refresh to the next.
    const QString key = session.id.value_or(QStringLiteral("-"));
    const qsizetype old = m_timelineMessages.size();
    if (key != m_timelineKey || messages.size() < old) {
        m_timelineKey = key;
        // Stored before the reset, because the builder reads this copy.
        m_timelineMessages = messages;
        m_timelineList->resetRows(int(messages.size()));
        return;
    }
    // From here the new list is at least as long as the old one, so each row built so far is a
    // valid index into it.
    m_timelineMessages = messages;
    // A growing reply changes its own entry's text only.
    for (const int row : m_timelineList->builtRows()) {
        auto *body = m_timelineList->rowWidget(row)->findChild<ElidedLabel *>(QStringLiteral("timelineText"));
        const QString shown = messages[row].text.left(400);
        if (body && body->text() != shown) {
            body->setText(shown);
            m_timelineList->rowChanged(row);
        }
    }
    // With 3 messages before and 5 now, rows 3 and 4 are added; the entries above keep their
    // widgets.
    if (messages.size() > old)
        m_timelineList->insertRows(int(old), int(messages.size() - old));
}

// Gives what the label was last set to, so a change in the state shows here only after refresh().
QString ChatManagerPanel::healthSummary() const
{
    return m_health->text();
}

// Read from the state and not from the entries, as rows out of view may have no widget.
QStringList ChatManagerPanel::entryTitles() const
{
    QStringList out;
    for (const ChatSession &s : m_state.sessions())
        out.push_back(s.title);
    return out;
}

// Looks only at entries that are built. If the active session's row has no widget at the moment,
// the answer is "" as well.
QString ChatManagerPanel::activeEntryId() const
{
    for (const int row : m_sessionList->builtRows()) {
        const QWidget *entry = m_sessionList->rowWidget(row);
        if (entry->property("active").toBool())
            return entry->property("sessionId").toString();
    }
    return QString();
}

// The popup is laid over the whole window, so the button's rectangle is converted to window
// coordinates first. window() is the button's ancestor, as mapTo() requires.
void ChatManagerPanel::openModelPicker()
{
    QWidget *overlay = window();
    const QRect button(m_modelButton->mapTo(overlay, QPoint(0, 0)), m_modelButton->size());
    auto *popup = new ModelPickerPopup(m_state.models(), button, overlay);
    // The popup is attached to the window and not to the panel. The QPointer turns null when the
    // panel is destroyed, so a late pick does not reach a dead state reference.
    QPointer<ChatManagerPanel> self(this);
    connect(popup, &ModelPickerPopup::picked, this, [self](const QString &key) {
        if (self)
            self->m_state._onModelPicked(key);
    });
    emit modelPickerOpened(popup);
}

} // namespace zl
