/*
 * Shows one question as a panel at the bottom of a dimmed window. build() creates the widgets
 * once, and refresh() copies the controller's state into them each time it emits changed(). Clicks
 * go to the controller, or to hooks shared by all sheets for the training, submission and history
 * steps. The various ways of closing meet in dismiss(), which disposes the controller, hides the
 * sheet, and deletes it after a delay.
 */
#include "pages/question_bank/question_sheet.h"

#include "platform/detached_task.h"
#include "services/question_bank/question_sheet_controller.h"
#include "widgets/common/app_loading_indicator.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/snack_bar.h"
#include "widgets/theme/app_theme.h"
#include "widgets/theme/style_helper.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace zl {

namespace {

// Built on first use and shared by every sheet, so hooks are set once for the program rather than
// per sheet.
QuestionSheetHooks &hookStore()
{
    static QuestionSheetHooks hooks;
    return hooks;
}

const ColorScheme &scheme()
{
    return AppTheme::current().scheme;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Outside text: never interpreted, selectable for copying, never a link.
QLabel *textLabel(const QString &objectName, QWidget *parent)
{
    QLabel *label = StyleHelper::plainLabel(QString(), parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setOpenExternalLinks(false);
    return label;
}

// Reads the theme's colours at the time of the call. build() applies the result once, so an open
// sheet keeps the colours it was opened with.
QString panelCss()
{
    const ColorScheme &s = scheme();
    const QString surface = StyleHelper::css(StyleHelper::surface());
    const QString border = StyleHelper::css(s.outlineVariant);
    // The first arg() call fills the nine lowest markers, %1 to %9, and the second fills %10 and
    // %11. Arguments must therefore stay in marker order; a new colour belongs at the end with the
    // next number.
    return QStringLiteral(
               "#qsPanel { background: %1; border: 1px solid %2; border-bottom: none;"
               " border-top-left-radius: 20px; border-top-right-radius: 20px; }"
               "#qsHandle { background: %3; border-radius: 2px; }"
               "#qsStatusBox { background: %4; border: 1px solid %2; border-radius: 14px; }"
               "#qsEnvCard { background: %5; border: 1px solid %6; border-radius: 14px; }"
               "QPushButton { background: transparent; color: %7; border: 1px solid %2; border-radius: 10px;"
               " padding: 7px 14px; }"
               "QPushButton:hover { background: %8; }"
               "QPushButton:disabled { color: %9; border-color: %10; }"
               "QPushButton#qsOpen, QPushButton#qsStart { background: %7; color: %11; border: 1px solid %7; }"
               "QPushButton#qsOpen:disabled, QPushButton#qsStart:disabled { background: %10; color: %9;"
               " border-color: %10; }")
        .arg(surface, border, StyleHelper::css(withAlpha(s.onSurfaceVariant, 0.35)),
             StyleHelper::css(withAlpha(s.surfaceContainer, 0.6)),
             StyleHelper::css(withAlpha(StyleHelper::green(), 0.06)),
             StyleHelper::css(withAlpha(StyleHelper::green(), 0.45)), StyleHelper::css(s.primary),
             StyleHelper::css(withAlpha(s.primaryContainer, 0.45)),
             StyleHelper::css(withAlpha(s.onSurface, 0.38)))
        .arg(StyleHelper::css(withAlpha(s.onSurface, 0.10)), StyleHelper::css(s.onPrimary));
}

} // namespace

// The sheet shows itself during construction and deletes itself after dismiss(). The controller
// starts without a parent and becomes the sheet's child in the constructor.
QuestionSheet *QuestionSheet::open(QWidget *host, const ZeltoQuestion &question, QuestionBankController *bank)
{
    return new QuestionSheet(host, new QuestionSheetController(question, bank));
}

// The layer is laid over the host's whole window, while the host itself is kept for the hooks.
// build() has to run before the connections and refresh(), since they use the widgets it creates.
// The controller starts last, so whatever it emits finds the sheet connected and on screen.
QuestionSheet::QuestionSheet(QWidget *host, QuestionSheetController *controller)
    : ModalLayer(host ? host->window() : nullptr), m_host(host), m_controller(controller)
{
    m_controller->setParent(this);
    setObjectName(QStringLiteral("questionSheet"));
    setFocusPolicy(Qt::StrongFocus);
    build();

    connect(m_controller, &QuestionSheetController::changed, this, &QuestionSheet::refresh);
    connect(m_controller, &QuestionSheetController::message, this,
            [this](const QString &text) { m_snackBar->showMessage(text); });
    if (QWidget *window = parentWidget())
        window->installEventFilter(this);
    // The window can outlive the page that opened the sheet; without this the sheet would stay up
    // over a page that is gone.
    if (host)
        connect(host, &QObject::destroyed, this, &QuestionSheet::dismiss);

    refresh();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    // The first build: the cached countdown, the availability refresh and
    // the session look-up.
    m_controller->start();
}

QuestionSheet::~QuestionSheet()
{
    // Covers a sheet destroyed without dismiss(), for instance along with its window. After a
    // normal dismissal this is the second dispose(), so the controller has to accept repeated
    // calls. The controller is a child and still exists while this body runs.
    m_controller->dispose();
}

void QuestionSheet::setHooks(QuestionSheetHooks hooks)
{
    // Replaces the whole set at once. The form hook is read only while a sheet is being built, so
    // sheets already open keep their form; the other hooks are looked up at each click.
    hookStore() = std::move(hooks);
}

const QuestionSheetHooks &QuestionSheet::hooks()
{
    return hookStore();
}

QColor QuestionSheet::runtimeStatusColor(const ColorScheme &scheme,
                                         const std::optional<ZeltoQuestionRuntimeItem> &item)
{
    switch (QuestionSheetController::runtimeStatusTone(item)) {
    case QuestionSheetController::StatusTone::Green:
        return StyleHelper::green();
    case QuestionSheetController::StatusTone::Red:
        return StyleHelper::red();
    case QuestionSheetController::StatusTone::Muted:
        // Muted leaves the switch for the fallback below, which takes onSurface when the scheme
        // has no valid onSurfaceVariant.
        break;
    }
    return scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
}

QWidget *QuestionSheet::panel() const
{
    return m_panel;
}

// Needs m_actionRow and its layout to exist. The order of the calls is the order of the buttons on
// screen.
QPushButton *QuestionSheet::addAction(const QString &objectName, const QString &text)
{
    auto *button = new QPushButton(text, m_actionRow);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    m_actionRow->layout()->addWidget(button);
    return button;
}

// Runs once, from the constructor. Texts that stay fixed for the question are set here; widgets
// created with an empty text or without a visibility get them from refresh(), which must follow
// before the sheet is shown.
void QuestionSheet::build()
{
    const QuestionSheetController &c = *m_controller;

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("qsPanel"));
    m_panel->setStyleSheet(panelCss());
    auto *panelColumn = new QVBoxLayout(m_panel);
    panelColumn->setContentsMargins(0, 10, 0, 0);
    panelColumn->setSpacing(0);
    auto *handle = new QFrame(m_panel);
    handle->setObjectName(QStringLiteral("qsHandle"));
    handle->setFixedSize(40, 4);
    panelColumn->addWidget(handle, 0, Qt::AlignHCenter);

    m_scroll = new QScrollArea(m_panel);
    m_scroll->setObjectName(QStringLiteral("qsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content take the viewport's width so its labels wrap. With the horizontal bar off,
    // only the height can overflow.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea#qsScroll { background: transparent; }"));
    panelColumn->addWidget(m_scroll, 1);

    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("qsContent"));
    m_content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(24, 12, 24, 24);
    column->setSpacing(12);
    // The content has its layout by now, as QScrollArea expects, and from here on the scroll area
    // owns it.
    m_scroll->setWidget(m_content);

    QLabel *heading = textLabel(QStringLiteral("qsHeading"), m_content);
    heading->setText(c.headingText());
    StyleHelper::scaleFont(heading, 1.35, QFont::Bold);
    column->addWidget(heading);

    QLabel *description = textLabel(QStringLiteral("qsDescription"), m_content);
    description->setText(c.question().description);
    column->addWidget(description);

    // The container of the question.
    auto *statusBox = new QFrame(m_content);
    statusBox->setObjectName(QStringLiteral("qsStatusBox"));
    auto *statusColumn = new QVBoxLayout(statusBox);
    statusColumn->setContentsMargins(14, 12, 14, 12);
    statusColumn->setSpacing(6);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    m_status = textLabel(QStringLiteral("qsStatus"), statusBox);
    // Kept on one line so the spinner sits right beside it; the stretch after them holds both at
    // the left.
    m_status->setWordWrap(false);
    StyleHelper::scaleFont(m_status, 1.0, QFont::Bold);
    statusRow->addWidget(m_status);
    m_spinner = new AppLoadingIndicator(16.0, statusBox);
    m_spinner->setObjectName(QStringLiteral("qsStatusSpinner"));
    statusRow->addWidget(m_spinner);
    statusRow->addStretch(1);
    statusColumn->addLayout(statusRow);
    m_intro = textLabel(QStringLiteral("qsRuntimeIntro"), statusBox);
    StyleHelper::setMuted(m_intro);
    statusColumn->addWidget(m_intro);
    m_resource = textLabel(QStringLiteral("qsRuntimeResource"), statusBox);
    StyleHelper::setMuted(m_resource);
    statusColumn->addWidget(m_resource);
    column->addWidget(statusBox);

    QLabel *flagFormat = textLabel(QStringLiteral("qsFlagFormat"), m_content);
    flagFormat->setText(c.flagFormatText());
    column->addWidget(flagFormat);

    QLabel *stepsTitle = textLabel(QStringLiteral("qsStepsTitle"), m_content);
    stepsTitle->setText(QStringLiteral("建议步骤："));
    StyleHelper::scaleFont(stepsTitle, 1.0, QFont::Bold);
    column->addWidget(stepsTitle);
    for (const QString &line : c.stepLines()) {
        QLabel *step = textLabel(QStringLiteral("qsStep"), m_content);
        step->setText(line);
        column->addWidget(step);
    }

    // The controls, wrapping, aligned to the end.
    m_actionRow = new QWidget(m_content);
    m_actionRow->setObjectName(QStringLiteral("qsActions"));
    auto *actions = new FlowLayout(m_actionRow, 8, 8);
    actions->setLineAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Added before the buttons, so it leads the row while a sync is running.
    m_syncNote = textLabel(QStringLiteral("qsSyncNote"), m_actionRow);
    m_syncNote->setWordWrap(false);
    m_syncNote->setText(QStringLiteral("正在同步远端环境状态..."));
    StyleHelper::setMuted(m_syncNote);
    m_actionRow->layout()->addWidget(m_syncNote);
    QStyle *style = QApplication::style();
    m_open = addAction(QStringLiteral("qsOpen"), QString());
    m_open->setIcon(style->standardIcon(QStyle::SP_MediaPlay));
    m_closeEnv = addAction(QStringLiteral("qsCloseEnv"), QString());
    m_closeEnv->setIcon(style->standardIcon(QStyle::SP_MediaStop));
    m_download = addAction(QStringLiteral("qsDownload"), QStringLiteral("下载题目信息"));
    m_download->setIcon(style->standardIcon(QStyle::SP_ArrowDown));
    m_start = addAction(QStringLiteral("qsStart"), QStringLiteral("开始训练"));
    m_start->setIcon(style->standardIcon(QStyle::SP_ArrowForward));
    m_submit = addAction(QStringLiteral("qsSubmit"), QStringLiteral("提交 WP / Flag"));
    m_history = addAction(QStringLiteral("qsHistory"), QStringLiteral("历史WP"));
    m_dismiss = addAction(QStringLiteral("qsDismiss"), QStringLiteral("关闭"));
    m_done = addAction(QStringLiteral("qsDone"), QString());
    m_done->setIcon(style->standardIcon(QStyle::SP_DialogApplyButton));
    column->addWidget(m_actionRow);

    // The live environment.
    m_card = new QFrame(m_content);
    m_card->setObjectName(QStringLiteral("qsEnvCard"));
    auto *cardColumn = new QVBoxLayout(m_card);
    cardColumn->setContentsMargins(14, 12, 14, 14);
    cardColumn->setSpacing(8);
    m_cardTitle = textLabel(QStringLiteral("qsEnvTitle"), m_card);
    StyleHelper::setTextColor(m_cardTitle, StyleHelper::green());
    StyleHelper::scaleFont(m_cardTitle, 1.0, QFont::Bold);
    cardColumn->addWidget(m_cardTitle);
    // An address to copy, never opened by itself.
    m_access = textLabel(QStringLiteral("qsEnvAccess"), m_card);
    cardColumn->addWidget(m_access);
    m_hint = textLabel(QStringLiteral("qsEnvHint"), m_card);
    StyleHelper::setMuted(m_hint);
    cardColumn->addWidget(m_hint);
    // The slot for the submission form, filled by a hook. Its column layout is made first so that
    // the hook has somewhere to add widgets.
    m_formSlot = new QWidget(m_card);
    m_formSlot->setObjectName(QStringLiteral("qsSubmissionForm"));
    auto *formColumn = new QVBoxLayout(m_formSlot);
    formColumn->setContentsMargins(0, 4, 0, 0);
    formColumn->setSpacing(8);
    cardColumn->addWidget(m_formSlot);
    column->addWidget(m_card);
    column->addStretch(1);
    // Called from within the constructor: the sheet is not yet shown, the snack bar does not exist
    // and no button is connected. The hook may only fill the slot.
    if (hooks().buildSubmissionForm)
        hooks().buildSubmissionForm(this, m_formSlot);
    // Counts layout items, so a form must be added to the slot's own layout to be seen. An empty
    // slot is hidden so that it takes no space in the card.
    m_formSlot->setVisible(m_formSlot->layout()->count() > 0);

    m_snackBar = new SnackBar(this);

    // The handlers for opening and closing touch no widget. Button texts and enabled states change
    // only when the controller emits changed() and refresh() reads them again.
    connect(m_open, &QPushButton::clicked, this,
            [this] { runDetached(m_controller->openEnvironment(), QStringLiteral("question sheet open")); });
    connect(m_closeEnv, &QPushButton::clicked, this,
            [this] { runDetached(m_controller->closeEnvironment(), QStringLiteral("question sheet close")); });
    connect(m_download, &QPushButton::clicked, this, &QuestionSheet::copyQuestionInfo);
    connect(m_start, &QPushButton::clicked, this, &QuestionSheet::startTraining);
    connect(m_submit, &QPushButton::clicked, this, [this] {
        if (hooks().openSubmitDialog)
            hooks().openSubmitDialog(m_host, m_controller->question());
    });
    connect(m_history, &QPushButton::clicked, this, [this] {
        if (hooks().openHistory)
            hooks().openHistory(this);
    });
    connect(m_dismiss, &QPushButton::clicked, this, &QuestionSheet::dismiss);
    connect(m_done, &QPushButton::clicked, this, [this] {
        // Must come before dismiss(), which disposes the controller.
        m_controller->toggleDone();
        dismiss();
    });
}

// Reads everything anew from the controller and keeps nothing of its own, so it can run at any
// time and as often as needed. It ends in place(), because changed texts and visibility can change
// the panel's height.
void QuestionSheet::refresh()
{
    const QuestionSheetController &c = *m_controller;
    m_status->setText(c.statusText());
    StyleHelper::setTextColor(m_status, runtimeStatusColor(scheme(), c.runtimeItem()));
    m_spinner->setVisible(c.loadingRuntime());
    m_intro->setText(c.runtimeIntroText());
    // The introduction shows only once there is a runtime item to describe.
    m_intro->setVisible(c.runtimeItem().has_value());
    m_resource->setText(c.runtimeResourceText());
    m_resource->setVisible(!c.runtimeResourceText().isEmpty());

    m_syncNote->setVisible(c.syncing());
    m_open->setText(c.openButtonText());
    m_open->setEnabled(c.openEnabled());
    const bool live = c.sessionLive();
    m_closeEnv->setVisible(live);
    m_closeEnv->setText(c.closeButtonText());
    m_closeEnv->setEnabled(c.closeEnabled());
    // Download and start share one condition, so exactly one of the two is offered.
    m_download->setVisible(!c.showsStartTraining());
    m_start->setVisible(c.showsStartTraining());
    m_start->setEnabled(c.startTrainingEnabled());
    m_done->setText(c.doneButtonText());
    m_done->setEnabled(c.doneEnabled());

    m_card->setVisible(live);
    // Without a live session the card is hidden and its old texts may stay, since they are set
    // again before it next appears.
    if (live) {
        m_cardTitle->setText(c.envCardTitle());
        m_access->setText(c.accessLine());
        const QString hint = c.accessHintLine();
        m_hint->setText(hint);
        m_hint->setVisible(!hint.isEmpty());
    }
    // Hidden or renamed buttons can change how the row wraps. Its remembered sizes are dropped
    // before place() measures the content.
    m_actionRow->layout()->invalidate();
    place();
}

// Covers the window with the sheet and sets the panel at the bottom centre, as tall as its content
// up to nine tenths of the window. In a window 700 high the limit is 630: content of 400 gives a
// panel of 416 with its top at 284, while content of 900 gives 630 and scrolls.
void QuestionSheet::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    setGeometry(window->rect());
    const int width = qMin(window->width(), kMaxPanelWidth);
    // The floor of 200 takes over in windows lower than about 222.
    const int maxHeight = qMax(200, int(window->height() * 0.9));
    QLayout *layout = m_content->layout();
    // Applies pending layout changes first, so that the height below is not measured from old
    // sizes.
    layout->activate();
    // Wrapped labels grow taller as the panel narrows, so the height is asked for at the width
    // chosen above; the size hint alone would not know that width.
    const int contentHeight =
        layout->hasHeightForWidth() ? layout->heightForWidth(width) : m_content->sizeHint().height();
    // The panel's top margin of 10 and the handle's 4 from build(), plus 2 more. Change them
    // together.
    const int chrome = 10 + 4 + 2;
    const int height = qMin(maxHeight, contentHeight + chrome);
    m_panel->setGeometry((window->width() - width) / 2, window->height() - height, width, height);
}

void QuestionSheet::startTraining()
{
    const auto item = m_controller->runtimeItem();
    // Checked again at the click, since the item can be absent or training not allowed.
    if (!item || !m_controller->startTrainingEnabled())
        return;
    // Question, item and host are copied before dismiss(), which disposes the controller and tells
    // listeners that the sheet has gone.
    const ZeltoQuestion question = m_controller->question();
    QPointer<QWidget> host = m_host;
    dismiss();
    // A listener of dismissed() may destroy the host page. The QPointer is then null and training
    // is not started.
    if (hooks().startTraining && host)
        hooks().startTraining(host, question, *item);
}

void QuestionSheet::copyQuestionInfo()
{
    // Nothing is downloaded: the question's facts go to the clipboard.
    const QString text = QuestionSheetController::questionInfoText(m_controller->question());
    QApplication::clipboard()->setText(text);
    m_controller->downloadQuestionInfoPlaceholder();
}

void QuestionSheet::dismiss()
{
    // Escape, a press outside, two of the buttons, starting training and the loss of the host all
    // lead here, and some can follow one another. The flag makes dismissed() go out once and
    // schedules one deletion.
    if (m_dismissed)
        return;
    m_dismissed = true;
    m_controller->dispose();
    hide();
    emit dismissed();
    // Deletion is put off because dismiss() often runs inside a handler of the sheet or a click of
    // its own button, which must still exist on return. With the sheet as context, the timer is
    // dropped if the sheet dies earlier.
    QTimer::singleShot(kDisposeDelayMs, this, &QObject::deleteLater);
}

bool QuestionSheet::eventFilter(QObject *watched, QEvent *event)
{
    // A dismissed sheet lives on hidden for a while and need not follow the window's size.
    if (watched == parentWidget() && event->type() == QEvent::Resize && !m_dismissed)
        place();
    return ModalLayer::eventFilter(watched, event);
}

void QuestionSheet::mousePressEvent(QMouseEvent *event)
{
    // A press on the dimmed page outside the panel dismisses the sheet.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        dismiss();
    // Accepted in both cases, so a press never passes on to the window beneath. Presses on the
    // panel that no child took also end here, without closing the sheet.
    event->accept();
}

void QuestionSheet::keyPressEvent(QKeyEvent *event)
{
    // Arrives here when the sheet has the focus, as the constructor arranges, or when a focused
    // child leaves the key unhandled.
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    ModalLayer::keyPressEvent(event);
}

void QuestionSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Black at 96 of 255, about 38 percent, over the whole window. The panel is a child and is
    // painted on top, undimmed.
    painter.fillRect(rect(), QColor(0, 0, 0, 96));
}

} // namespace zl
