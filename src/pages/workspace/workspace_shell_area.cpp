/*
 * Connects a terminal, a command field and an HTML preview to the shared workspace state. Input
 * flows into the state through the field, the buttons and the terminal's key hook; sync carries
 * the state back into the widgets and has to be called after a change. arrange handles only what
 * depends on the compact or wide form. The preview has two independent views of the same document:
 * one pinned beside or below the terminal, and one floating in the window while the pointer is
 * over the toggle button.
 */
#include "pages/workspace/workspace_shell_area.h"

#include "pages/workspace/html_preview_body.h"
#include "pages/workspace/workspace_layout.h"
#include "platform/text.h"
#include "services/workspace/question_solving_workspace_state.h"
#include "widgets/common/flow_layout.h"
#include "widgets/terminal/terminal_view.h"
#include "widgets/theme/style_helper.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zl {

namespace {
// The terminal's own background, the same in both themes.
constexpr QRgb kTerminalBox = 0xFF0B1215;
} // namespace

WorkspaceShellArea::WorkspaceShellArea(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *parent)
    : QWidget(parent), m_state(std::move(state))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(StyleHelper::title(QStringLiteral("命令区"), this));

    m_status = StyleHelper::wrappedLabel(QString(), this);
    m_previewToggle = new QPushButton(this);
    m_previewToggle->setFlat(true);
    m_reconnect = new QPushButton(QStringLiteral("重连"), this);
    connect(m_reconnect, &QPushButton::clicked, this, [this] { m_state->_reconnectPty(); });
    connect(m_previewToggle, &QPushButton::clicked, this,
            [this] { m_state->setHtmlPreviewPinned(!m_state->_htmlPreviewPinned); });
    m_controls = new QWidget(this);
    m_controlsLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_controls);
    m_controlsLayout->setContentsMargins(0, 0, 0, 0);
    m_controlsLayout->addWidget(m_status, 1);
    m_buttons = new QWidget(m_controls);
    auto *wrap = new FlowLayout(m_buttons, 8, 8);
    wrap->setNarrowsWideItems(false);
    m_previewToggle->setParent(m_buttons);
    m_reconnect->setParent(m_buttons);
    wrap->addWidget(m_previewToggle);
    wrap->addWidget(m_reconnect);
    m_controlsLayout->addWidget(m_buttons);
    column->addWidget(m_controls);

    m_inputRow = new QWidget(this);
    auto *inputRow = new QHBoxLayout(m_inputRow);
    inputRow->setContentsMargins(0, 0, 0, 0);
    m_input = new QLineEdit(m_inputRow);
    m_input->setPlaceholderText(QStringLiteral("输入命令并发送到终端"));
    m_send = new QPushButton(QStringLiteral("发送"), m_inputRow);
    inputRow->addWidget(m_input, 1);
    inputRow->addWidget(m_send);
    column->addWidget(m_inputRow);
    // Each edit goes to the state at once, so sending needs no text passed along: the state
    // already holds it.
    connect(m_input, &QLineEdit::textChanged, this, [this](const QString &text) { m_state->setShellInputText(text); });
    // Enter and the button share one path. Disabling the button does not hold back Enter in the
    // field, so the state gets that call for blank input too.
    const auto send = [this] { m_state->_sendShellCommandFromInput(); };
    connect(m_input, &QLineEdit::returnPressed, this, send);
    connect(m_send, &QPushButton::clicked, this, send);

    m_terminalBox = new QWidget(this);
    m_terminalBox->setObjectName(QStringLiteral("workspace-terminal-box"));
    m_terminalBox->setAttribute(Qt::WA_StyledBackground);
    // The selector names the box, so the background does not spread to the widgets inside it.
    m_terminalBox->setStyleSheet(QStringLiteral("#workspace-terminal-box { background: %1; border-radius: 10px; }")
                                     .arg(StyleHelper::css(QColor::fromRgba(kTerminalBox))));
    m_terminalRow = new QBoxLayout(QBoxLayout::LeftToRight, m_terminalBox);
    m_terminalRow->setContentsMargins(6, 6, 6, 6);
    m_terminalRow->setSpacing(8);
    m_terminal = new TerminalView(m_state->terminal(), m_terminalBox);
    m_terminal->setObjectName(QStringLiteral("question-shell-terminal"));
    m_terminal->setTheme(TerminalTheme::dark());
    // The dark, rounded background belongs to the box around the terminal; a background drawn by
    // the view would cover it.
    m_terminal->setDrawsBackground(false);
    m_terminal->setKeyHook([this](QKeyEvent *event) { return onTerminalKeyEvent(event); });
    m_terminalRow->addWidget(m_terminal, 1);
    m_previewSlot = new QWidget(m_terminalBox);
    m_previewSlot->setObjectName(QStringLiteral("workspace-html-preview"));
    m_previewSlot->hide();
    m_previewSlot->setAttribute(Qt::WA_StyledBackground);
    m_previewSlot->setStyleSheet(StyleHelper::frameCss(QStringLiteral("workspace-html-preview"), 10));
    auto *slotLayout = new QVBoxLayout(m_previewSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_pinned = new HtmlPreviewBody(false, m_previewSlot);
    slotLayout->addWidget(m_pinned);
    // Without this attribute the button gets no HoverMove events, which the event filter uses to
    // move the floating box.
    m_previewToggle->setAttribute(Qt::WA_Hover);
    m_previewToggle->installEventFilter(this);
    m_terminalRow->addWidget(m_previewSlot);
    column->addWidget(m_terminalBox, 1);

    // arrange comes first because it sets the form; sync then fills in the texts and decides what
    // is visible from the state.
    arrange();
    sync();
}

void WorkspaceShellArea::setCompact(bool compact)
{
    // The same form again changes nothing, so this can be called on every resize.
    if (m_arranged && compact == m_compact)
        return;
    m_compact = compact;
    arrange();
    sync();
}

void WorkspaceShellArea::arrange()
{
    m_arranged = true;
    // Wide: one row, the status taking the free width; compact: the status
    // above the buttons.
    m_controlsLayout->setDirection(m_compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // In the wide row the status takes the spare width and pushes the buttons to the right. In the
    // column it must not stretch, or it would claim spare height.
    m_controlsLayout->setStretchFactor(m_status, m_compact ? 0 : 1);
    m_controlsLayout->setAlignment(m_buttons, m_compact ? Qt::AlignLeft : Qt::Alignment());

    m_inputRow->setVisible(m_compact);
    m_previewToggle->setToolTip(m_compact ? QString()
                                          : QStringLiteral("检测到完整 HTML，悬停可浮窗预览，点击可固定到右侧"));
    m_terminalRow->setDirection(m_compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // setFixedHeight and setFixedWidth set both the minimum and the maximum, so each form first
    // frees the dimension the other one fixed. Without that, a slot coming from the wide form
    // would stay 360 wide in the column instead of filling it.
    if (m_compact) {
        m_previewSlot->setMinimumWidth(0);
        m_previewSlot->setMaximumWidth(QWIDGETSIZE_MAX);
        m_previewSlot->setFixedHeight(WorkspaceLayout::kPinnedPreviewHeight);
    } else {
        m_previewSlot->setMinimumHeight(0);
        m_previewSlot->setMaximumHeight(QWIDGETSIZE_MAX);
        m_previewSlot->setFixedWidth(WorkspaceLayout::kPinnedPreviewWidth);
    }
    m_terminal->setTextInputEnabled(m_compact);
}

WorkspaceShellArea::~WorkspaceShellArea()
{
    // The floating box lives in the window; it goes with the page.
    removeFloatingPreview();
}

// Watches the toggle button in the wide form only. Events are observed and then passed on, so the
// button still reacts to hovering and clicks.
bool WorkspaceShellArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_previewToggle && !m_compact) {
        switch (event->type()) {
        case QEvent::Enter:
            // The event's position is relative to the button, while the box is a child of the
            // window, so it is mapped to window coordinates first.
            showFloatingPreviewAt(
                m_previewToggle->mapTo(window(), static_cast<QEnterEvent *>(event)->position().toPoint()));
            break;
        case QEvent::HoverMove:
            // The button tracks no plain mouse moves; hover moves reach it
            // at every pointer move and show the box there or move it.
            showFloatingPreviewAt(
                m_previewToggle->mapTo(window(), static_cast<QHoverEvent *>(event)->position().toPoint()));
            break;
        case QEvent::Leave:
            removeFloatingPreview();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Creates the box on the first call and afterwards only refills and moves it. Does nothing without
// a document or while the area is hidden.
void WorkspaceShellArea::showFloatingPreviewAt(QPoint windowPos)
{
    if (m_state->_latestHtmlDocument.isEmpty() || !isVisible())
        return;
    // Kept so that sync can refresh an open box in place when no pointer event supplies a
    // position.
    m_hoverPosition = windowPos;
    if (!m_floating) {
        // A child of the window rather than of this area, so that it is not clipped at the area's
        // edges.
        auto *box = new QWidget(window());
        box->setObjectName(QStringLiteral("html-preview-floating"));
        box->setAttribute(Qt::WA_StyledBackground);
        // If the box took mouse events, it could slide under the pointer and cause a Leave on the
        // button. That would delete the box, and the next Enter would bring it back, making it
        // flicker.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        QColor fill = StyleHelper::scheme().surfaceContainerHigh;
        fill.setAlphaF(0.97);
        box->setStyleSheet(QStringLiteral("QWidget#html-preview-floating { background: rgba(%1,%2,%3,%4); "
                                          "border: 1px solid %5; border-radius: 12px; }")
                               .arg(fill.red())
                               .arg(fill.green())
                               .arg(fill.blue())
                               .arg(fill.alphaF())
                               .arg(StyleHelper::css(StyleHelper::border())));
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new HtmlPreviewBody(true, box));
        box->resize(HtmlPreviewCapture::kHoverBox);
        m_floating = box;
    }
    // Filled again on every call, so a box that stays open shows the latest document.
    if (auto *body = m_floating->findChild<HtmlPreviewBody *>())
        body->setContent(m_state->_htmlOutline, m_state->_latestHtmlDocument);
    m_floating->move(HtmlPreviewCapture::hoverBoxPosition(windowPos, window()->size()));
    m_floating->show();
    m_floating->raise();
}

void WorkspaceShellArea::removeFloatingPreview()
{
    // Deleting null does nothing, so this may be called with no box open. m_floating is not reset
    // here; it has to clear itself, as a QPointer does, because later calls test it.
    delete m_floating.data();
}

void WorkspaceShellArea::sync()
{
    m_status->setText(QStringLiteral("交互式终端（PTY）状态: ")
                      + (m_state->_ptyConnected() ? QStringLiteral("已连接") : QStringLiteral("未连接")));
    const bool hasDocument = !m_state->_latestHtmlDocument.isEmpty();
    m_previewToggle->setVisible(hasDocument);
    m_previewToggle->setText(m_state->_htmlPreviewPinned ? QStringLiteral("关闭预览") : QStringLiteral("HTML 预览"));
    // The pinned slot needs both a document and the pin. The pin itself is left alone when the
    // document goes, so the slot returns with the next one.
    m_previewSlot->setVisible(hasDocument && m_state->_htmlPreviewPinned);
    if (hasDocument && m_state->_htmlPreviewPinned)
        m_pinned->setContent(m_state->_htmlOutline, m_state->_latestHtmlDocument);
    // Without a document, or in browser mode, there is nothing to float.
    if (!hasDocument || m_state->_browserMode)
        removeFloatingPreview();
    else if (m_floating)
        showFloatingPreviewAt(m_hoverPosition);
    // Reconnecting needs a session id; until the state has one, the button stays off.
    m_reconnect->setEnabled(!m_state->_sessionId.isEmpty());
    // Written only when it differs. Typing has already put the text in the state, and setting it
    // again would move the cursor to the end in the middle of an edit.
    if (m_input->text() != m_state->_shellInputText)
        m_input->setText(m_state->_shellInputText);
    m_send->setEnabled(!isBlank(m_state->_shellInputText));
}

// Sends Tab and both Enter keys to the state itself and returns true for them; everything else
// returns false.
bool WorkspaceShellArea::onTerminalKeyEvent(QKeyEvent *event)
{
    // Only the first press counts: a held Enter sends one "\r" from here, and its repeats and
    // release return false.
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat())
        return false;
    switch (event->key()) {
    case Qt::Key_Tab:
        m_state->_onShellTerminalOutput(QStringLiteral("\t"));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter is sent as a carriage return, the character a terminal's Enter key produces, and
        // not as a line feed.
        m_state->_onShellTerminalOutput(QStringLiteral("\r"));
        return true;
    default:
        return false;
    }
}

} // namespace zl
