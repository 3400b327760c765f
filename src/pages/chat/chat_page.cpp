/*
 * Joins one ChatPageState to the widgets of the chat page. build() creates the blocks once, and
 * applyForm() sets them into a wide form of three columns or a narrow form of one, moving them
 * over when the form changes. User actions call the state; its changed signal leads to refresh(),
 * which updates composer, picker, messages and manager panel. The picker and the message list keep
 * a copy of what they last showed and apply only the difference, and that copy is replaced before
 * the list is told of new rows.
 */
#include "pages/chat/chat_page.h"

#include "pages/chat/chat_composer.h"
#include "pages/chat/chat_manager_panel.h"
#include "pages/chat/live_tool_panel.h"
#include "pages/chat/message_bubble.h"
#include "pages/chat/tool_run_detail_dialog.h"
#include "platform/detached_task.h"
#include "platform/text.h"
#include "services/chat/chat_page_layout.h"
#include "services/chat/chat_page_state.h"
#include "services/chat/list_change.h"
#include "widgets/common/app_entrance.h"
#include "widgets/common/desktop_smooth_scroll.h"
#include "widgets/common/lazy_column.h"
#include "widgets/common/real_window.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/snack_bar.h"
#include "widgets/theme/style_helper.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

namespace zl {

namespace {

// Put in the field and sent at once by the demo button, while the quick prompts only fill the
// field.
const QString kDemoPrompt = QStringLiteral("请先给出一个 3 步排查计划，然后执行一个只读检测命令并解释结果。");

// The disabled rule is needed because the sheet fixes the text colour, which would otherwise look
// the same on a disabled button.
QPushButton *tonalButton(const QString &text, const char *name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    button->setCursor(Qt::PointingHandCursor);
    const ColorScheme &scheme = StyleHelper::scheme();
    button->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:16px;padding:6px 14px;}"
                                         "QPushButton:disabled{color:%3;}")
                              .arg(StyleHelper::css(scheme.secondaryContainer), StyleHelper::css(scheme.onSecondaryContainer),
                                   StyleHelper::css(StyleHelper::muted())));
    return button;
}

// %3 stands twice in the disabled rule, so text and border fade together.
QPushButton *outlinedButton(const QString &text, const char *name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    button->setCursor(Qt::PointingHandCursor);
    const ColorScheme &scheme = StyleHelper::scheme();
    button->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;border-radius:16px;padding:6px 14px;}"
                                         "QPushButton:disabled{color:%3;border-color:%3;}")
                              .arg(StyleHelper::css(scheme.primary), StyleHelper::css(scheme.outline),
                                   StyleHelper::css(StyleHelper::muted())));
    return button;
}

// When disabled, the fill changes along with the text, so the button loses its accent colour
// altogether.
QPushButton *raisedButton(const QString &text, const char *name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    button->setCursor(Qt::PointingHandCursor);
    const ColorScheme &scheme = StyleHelper::scheme();
    button->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:16px;padding:7px 18px;}"
                                         "QPushButton:disabled{background:%3;color:%4;}")
                              .arg(StyleHelper::css(scheme.primary), StyleHelper::css(scheme.onPrimary),
                                   StyleHelper::css(scheme.surfaceContainerHigh), StyleHelper::css(StyleHelper::muted())));
    return button;
}

} // namespace

// Starts the state only after the other constructor has connected its signals, so what start()
// sets off reaches the page.
ChatPage::ChatPage(QWidget *parent) : ChatPage(std::make_unique<ChatPageState>(), parent)
{
    m_state->start();
}

// Takes a state as it is and does not start it; that is left to the caller. The order inside
// matters: the snack bar and the blocks must exist before applyForm() uses them, and refresh()
// fills what build() made.
ChatPage::ChatPage(std::unique_ptr<ChatPageState> state, QWidget *parent) : QWidget(parent), m_state(std::move(state))
{
    setObjectName(QStringLiteral("page-chat"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, StyleHelper::scheme().surface);
    setPalette(pal);
    m_snackBar = new SnackBar(this);
    build();
    connect(m_state.get(), &ChatPageState::changed, this, &ChatPage::refresh);
    connect(m_state.get(), &ChatPageState::notice, this, [this](const QString &text) { m_snackBar->showMessage(text); });
    // The text comes from the state, so it is put in the field without being sent.
    connect(m_state.get(), &ChatPageState::composerTextReplaced, this,
            [this](const QString &text) { setComposerText(text, false); });
    // A renamed session is the conversation shown: its bubbles stay.
    connect(m_state.get(), &ChatPageState::sessionRenamed, this, [this](const QString &from, const QString &to) {
        // Without the new key refreshMessages() would see another conversation and build all
        // bubbles again, losing what was stored of their view state.
        if (m_shownSessionKey == QStringLiteral("s:") + from)
            m_shownSessionKey = QStringLiteral("s:") + to;
    });
    // Forced, as there is no earlier form to compare with.
    applyForm(true);
    refresh();
}

ChatPage::~ChatPage()
{
    // The page's end: the reveal written whole, the cache written, the send
    // cancelled; tasks still under way find the state gone.
    m_state->dispose();
    // Comes after dispose(), so what that still emits is delivered; later signals must not reach a
    // page that is being taken apart.
    disconnect(m_state.get(), nullptr, this, nullptr);
}

// The field's content as typed, without trimming.
QString ChatPage::draft() const
{
    return m_composer->toPlainText();
}

// Column widths and bottom inset go by the width RealWindow reports, while applyForm() picks the
// form by the page's own width.
int ChatPage::leftColumnWidth() const
{
    return ChatPageLayout::leftColumnWidth(RealWindow::width(this));
}

int ChatPage::rightColumnWidth() const
{
    return ChatPageLayout::rightColumnWidth(RealWindow::width(this));
}

int ChatPage::bottomInset() const
{
    return ChatPageLayout::bottomInset(RealWindow::width(this));
}

// Puts a child in a framed box and returns the box, which the caller has to place. The name also
// goes into the style selector, so the border applies to this frame and not to the widgets inside
// it. A child that already has a frame is moved to the new one.
QWidget *ChatPage::panel(QWidget *child, const char *name)
{
    auto *frame = new QFrame;
    frame->setObjectName(QLatin1String(name));
    const ColorScheme &scheme = StyleHelper::scheme();
    frame->setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:14px;}")
                             .arg(QLatin1String(name), StyleHelper::css(scheme.surfaceContainerLow),
                                  StyleHelper::css(scheme.outlineVariant)));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(child);
    return frame;
}

// Creates the blocks but places none of them; that is the work of applyForm(). Picker, new and
// delete buttons come first because buildToolbar() lays them out.
void ChatPage::build()
{
    m_root = new QVBoxLayout(this);

    // Toolbar pieces, shared by both forms.
    m_picker = new QComboBox;
    m_picker->setObjectName(QStringLiteral("sessionPicker"));
    m_picker->setMinimumWidth(120);
    // activated is emitted for a choice by the user only, so an index set by refreshPicker() does
    // not switch the session.
    connect(m_picker, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        m_state->_onSessionChanged(m_picker->itemData(index).toString());
    });
    m_new = tonalButton(QStringLiteral("新建"), "newChat");
    connect(m_new, &QPushButton::clicked, this, [this] { m_state->_createNewChat(); });
    m_delete = outlinedButton(QStringLiteral("删除"), "deleteChat");
    connect(m_delete, &QPushButton::clicked, this,
            [this] { runDetached(m_state->_deleteActiveSession(), QStringLiteral("chat.deleteActive")); });
    m_toolbar = buildToolbar();

    // The conversation: bubbles built for the rows in view only, the live
    // panel as the last row while it shows. It lives with the page and only
    // visits the list.
    m_livePanel = new LiveToolPanel(*m_state, this);
    // Stays hidden until buildMessageRow() hands it to the list.
    m_livePanel->hide();
    connect(m_livePanel, &LiveToolPanel::openRun, this, &ChatPage::openToolRun);
    m_messageList = new LazyColumn;
    m_messageList->setObjectName(QStringLiteral("messageList"));
    m_messageList->setPadding(QMargins(4, 4, 4, 4));
    m_messageList->setBuilder([this](int row) { return buildMessageRow(row); });
    // Called when the list gives up a row's widget; this is where the view state of a bubble is
    // stored and the live panel is brought back.
    m_messageList->setRelease([this](int row, QWidget *widget) { releaseMessageRow(row, widget); });
    // A guess at the height of a row without building it; rows past the messages are the live
    // panel. At a width of 304, if the bubble limit is no smaller, a line holds (304 - 24) / 14 =
    // 20 characters. A text of 90 with two line breaks counts 4 + 2 + 1 = 7 lines, so 26 + 140 =
    // 166 px. The minimum of 8 keeps the divisor positive in a very narrow list.
    m_messageList->setEstimate([this](int row, int width) {
        if (row >= m_shownMessages.size())
            return 120;
        const ChatMessage &m = m_shownMessages[row];
        // Bubble padding and gap, then lines of about 14 px glyphs.
        const int perLine = std::max(8, (std::min(width, MessageBubble::kMaxWidth) - 24) / 14);
        // The cap of 400 lines bounds the text's share at 8000 px, however long the message is.
        const int lines = int(std::min<qsizetype>(400, m.text.size() / perLine + m.text.count(u'\n') + 1));
        return 26 + 20 * lines + (m.thinking.isEmpty() ? 0 : 40) + (m.toolRuns.isEmpty() ? 0 : 160);
    });
    connect(m_messageList->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Dragging the conversation puts the keyboard away; a wheel or a
        // programmatic move leaves the focus where it is.
        if (!(QApplication::mouseButtons() & Qt::LeftButton))
            return;
        QWidget *focus = QApplication::focusWidget();
        // Focus outside the page is left alone.
        if (focus && isAncestorOf(focus))
            focus->clearFocus();
    });
    m_messageScroll = new DesktopSmoothScroll(m_messageList);
    m_emptyHint = new QLabel(QStringLiteral("发送第一条消息开始对话"));
    m_emptyHint->setObjectName(QStringLiteral("emptyConversation"));
    m_emptyHint->setAlignment(Qt::AlignCenter);
    StyleHelper::setMuted(m_emptyHint);
    auto *messages = new QWidget;
    auto *messagesLayout = new QVBoxLayout(messages);
    messagesLayout->setContentsMargins(0, 0, 0, 0);
    // Hint and list share the same space; refreshMessages() shows one of them at a time.
    messagesLayout->addWidget(m_emptyHint, 1);
    messagesLayout->addWidget(m_messageScroll, 1);
    m_messagesPanel = panel(messages, "messagesPanel");

    m_composerPanel = panel(buildComposer(), "composerPanel");
    m_leftTools = panel(buildLeftTools(), "leftToolsPanel");
    // The panel reads the state in its constructor already; later updates come through refresh().
    m_manager = new ChatManagerPanel(*m_state);
    m_managerPanel = panel(m_manager, "managerPanel");
}

QWidget *ChatPage::buildToolbar()
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_picker, 1);
    row->addWidget(m_new);
    row->addWidget(m_delete);
    return bar;
}

// Field, send and interrupt buttons in one row, with the error line below it.
QWidget *ChatPage::buildComposer()
{
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_composer = new ChatComposer;
    row->addWidget(m_composer, 1);
    m_send = raisedButton(QStringLiteral("发送"), "sendButton");
    // Aligned to the bottom, so the buttons stay beside the last line as the field grows.
    row->addWidget(m_send, 0, Qt::AlignBottom);
    m_interrupt = outlinedButton(QStringLiteral("■ 中断"), "interruptButton");
    row->addWidget(m_interrupt, 0, Qt::AlignBottom);
    column->addLayout(row);
    m_composerError = new QLabel(QStringLiteral("检测到违规字段 [QID:]，请删除后再发送"));
    m_composerError->setObjectName(QStringLiteral("composerError"));
    m_composerError->setTextFormat(Qt::PlainText);
    StyleHelper::setTextColor(m_composerError, StyleHelper::scheme().error);
    m_composerError->hide();
    column->addWidget(m_composerError);

    // Typing goes to the state first and the controls are updated after it, since they judge the
    // state's text. Changes made by setComposerText() are skipped here, because that method tells
    // the state itself.
    connect(m_composer, &QPlainTextEdit::textChanged, this, [this] {
        if (m_settingComposer)
            return;
        m_state->setComposerText(m_composer->toPlainText());
        updateComposerControls();
    });
    connect(m_composer, &ChatComposer::sendRequested, this,
            [this] { runDetached(m_state->_send(), QStringLiteral("chat.send")); });
    connect(m_send, &QPushButton::clicked, this, [this] { runDetached(m_state->_send(), QStringLiteral("chat.send")); });
    connect(m_interrupt, &QPushButton::clicked, this, [this] { m_state->_interruptSending(); });
    return block;
}

// Shortcuts that mostly lead to setComposerText() or to the state, with the session counts below.
// It is shown in the wide form only.
QWidget *ChatPage::buildLeftTools()
{
    auto *tools = new QWidget;
    auto *column = new QVBoxLayout(tools);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *heading = new QLabel(QStringLiteral("辅助功能"));
    StyleHelper::scaleFont(heading, 1.05, QFont::Bold);
    column->addWidget(heading);
    auto *chips = new QWidget;
    auto *flow = new FlowLayout(chips, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &prompt : {QStringLiteral("请总结当前系统的主要安全风险。"), QStringLiteral("根据日志给出排查思路。"),
                                  QStringLiteral("生成一份渗透复盘模板。")}) {
        QAbstractButton *chip = StyleHelper::chip(prompt, false);
        chip->setObjectName(QStringLiteral("quickPrompt"));
        // The prompt is captured by value, as the list it comes from is gone once the loop ends.
        connect(chip, &QAbstractButton::clicked, this, [this, prompt] { setComposerText(prompt, false); });
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    column->addSpacing(4);
    m_demo = outlinedButton(QStringLiteral("演示一轮"), "demoRound");
    connect(m_demo, &QPushButton::clicked, this, [this] { setComposerText(kDemoPrompt, true); });
    column->addWidget(m_demo);
    QPushButton *newChat = tonalButton(QStringLiteral("＋ 新建对话"), "newConversation");
    connect(newChat, &QPushButton::clicked, this, [this] { m_state->_createNewChat(); });
    column->addWidget(newChat);
    QPushButton *clear = outlinedButton(QStringLiteral("清空输入"), "clearComposer");
    // Clearing goes the same way as any other text, so the state's copy is emptied along with the
    // field.
    connect(clear, &QPushButton::clicked, this, [this] { setComposerText(QString(), false); });
    column->addWidget(clear);
    m_export = outlinedButton(QStringLiteral("导出对话"), "exportConversation");
    connect(m_export, &QPushButton::clicked, this, &ChatPage::exportConversation);
    column->addWidget(m_export);
    column->addSpacing(4);
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("countsBox"));
    box->setStyleSheet(QStringLiteral("#countsBox{background:%1;border:1px solid %2;border-radius:10px;}")
                           .arg(StyleHelper::css(StyleHelper::scheme().surface),
                                StyleHelper::css(StyleHelper::scheme().outline)));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(10, 10, 10, 10);
    // Left empty here; refresh() writes the text.
    m_counts = new QLabel;
    m_counts->setObjectName(QStringLiteral("countsText"));
    m_counts->setTextFormat(Qt::PlainText);
    QFont f = m_counts->font();
    f.setPixelSize(12);
    m_counts->setFont(f);
    boxLayout->addWidget(m_counts);
    column->addWidget(box);
    // Takes up the spare height, so the tools stay together at the top.
    column->addStretch(1);
    return tools;
}

// Chooses the form for the present width and builds a new body for it. The blocks themselves are
// only moved, so the draft, the conversation and the picker survive a change of form.
void ChatPage::applyForm(bool force)
{
    const bool desktop = ChatPageLayout::isDesktop(width());
    const int windowWidth = RealWindow::width(this);
    // A rebuild is skipped while the form stays the same and the left column would keep its width,
    // so most small resizes cost only new margins.
    if (!force && m_formBuilt && desktop == m_desktop
        && ChatPageLayout::leftColumnWidth(windowWidth) == ChatPageLayout::leftColumnWidth(m_windowWidth)) {
        m_windowWidth = windowWidth;
        // The inset depends on the window's width and is set even when the form stays.
        m_root->setContentsMargins(12, 12, 12, 12 + bottomInset());
        return;
    }
    m_desktop = desktop;
    m_windowWidth = windowWidth;
    m_formBuilt = true;
    // The blocks outlive the forms: take them out before the old form goes.
    for (QWidget *block : {m_leftTools, m_toolbar, m_messagesPanel, m_composerPanel, m_managerPanel}) {
        block->hide();
        // The page becomes the parent for now. Blocks that the new form does not use stay here,
        // hidden, until a later form takes them.
        block->setParent(this);
    }
    if (m_body) {
        m_root->removeWidget(m_body);
        // Takes the old layouts, entrance wrappers and toolbar frame with it.
        delete m_body;
    }
    m_body = new QWidget;
    m_root->addWidget(m_body);
    m_root->setContentsMargins(12, 12, 12, 12 + bottomInset());
    m_snackBar->setBottomOffset(bottomInset());
    // Wraps a block for its entrance and makes it visible again after the hiding above. In the
    // wide form the delays run left tools 20, toolbar 60, manager 90, messages 120, composer 170,
    // so the blocks do not all come in together.
    const auto enter = [](QWidget *block, int delay) {
        block->show();
        return new AppEntrance(block, delay);
    };
    if (desktop) {
        auto *row = new QHBoxLayout(m_body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        AppEntrance *left = enter(m_leftTools, 20);
        // The width is set on the wrapper, as that is the item the row lays out.
        left->setFixedWidth(ChatPageLayout::leftColumnWidth(windowWidth));
        row->addWidget(left);
        auto *centre = new QVBoxLayout;
        centre->setSpacing(10);
        // Deleting from the toolbar belongs to the wide form; the narrow one hides the button.
        m_delete->show();
        m_toolbar->layout()->setContentsMargins(0, 0, 0, 0);
        auto *toolbarPanel = new QWidget;
        auto *toolbarLayout = new QVBoxLayout(toolbarPanel);
        toolbarLayout->setContentsMargins(0, 0, 0, 0);
        // Framed anew for each form, because the previous frame went with the old body. The
        // toolbar was hidden on the way and needs its own show().
        toolbarLayout->addWidget(panel(m_toolbar, "toolbarPanel"));
        m_toolbar->show();
        centre->addWidget(new AppEntrance(toolbarPanel, 60));
        // The messages alone have a stretch and take the height that toolbar and composer leave.
        centre->addWidget(enter(m_messagesPanel, 120), 1);
        centre->addWidget(enter(m_composerPanel, 170));
        row->addLayout(centre, 1);
        AppEntrance *right = enter(m_managerPanel, 90);
        right->setFixedWidth(ChatPageLayout::rightColumnWidth(windowWidth));
        row->addWidget(right);
    } else {
        // One column of toolbar, messages and composer; the side panels stay out of it.
        auto *column = new QVBoxLayout(m_body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        m_delete->hide();
        auto *toolbarPanel = new QWidget;
        auto *toolbarLayout = new QVBoxLayout(toolbarPanel);
        toolbarLayout->setContentsMargins(0, 0, 0, 0);
        toolbarLayout->addWidget(panel(m_toolbar, "toolbarPanel"));
        m_toolbar->show();
        column->addWidget(new AppEntrance(toolbarPanel, 20));
        column->addWidget(enter(m_messagesPanel, 80), 1);
        column->addWidget(enter(m_composerPanel, 130));
    }
    // When a resize brings the new form, the page may be on screen already, and a child created
    // then is not visible by itself.
    m_body->show();
}

void ChatPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // While the page is hidden its resize waits until something draws the
    // window (QWidget::render sends every waiting resize), and comes with
    // the page's updates held off for that moment: a form built then would
    // inherit that and never draw. It is built on the next turn instead.
    if (!updatesEnabled()) {
        // The page is the context, so the call is dropped if it is destroyed first. Several
        // waiting calls do no harm: each compares the widths as they are when it runs.
        QMetaObject::invokeMethod(this, [this] { applyForm(false); }, Qt::QueuedConnection);
        return;
    }
    applyForm(false);
}

void ChatPage::mousePressEvent(QMouseEvent *event)
{
    // A press that no control takes removes the keyboard focus.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}

// The one way to put text in the field from code. textChanged is emitted inside setPlainText(), so
// the flag is up just for that stretch and the state hears of the text once, below.
void ChatPage::setComposerText(const QString &text, bool send)
{
    m_settingComposer = true;
    m_composer->setPlainText(text);
    QTextCursor cursor = m_composer->textCursor();
    // setPlainText() leaves the caret at the start; at the end the user can type on.
    cursor.movePosition(QTextCursor::End);
    m_composer->setTextCursor(cursor);
    m_settingComposer = false;
    // Has to come before the send, which works on the state's text, and before the controls are
    // updated.
    m_state->setComposerText(text);
    updateComposerControls();
    if (send)
        runDetached(m_state->_send(), QStringLiteral("chat.send"));
}

// Runs at each edit and each refresh. It checks the state's text and not the field, so the state
// must have been told of the new text before.
void ChatPage::updateComposerControls()
{
    const bool forbidden = ChatPageState::_containsForbiddenQidField(trimText(m_state->composerText()));
    m_composerError->setVisible(forbidden);
    const bool sending = m_state->sending();
    m_send->setText(sending ? QStringLiteral("发送中") : QStringLiteral("发送"));
    m_send->setEnabled(!sending && !forbidden);
}

// Answers each change of the state. Parts that could be costly compare first and leave alone what
// is the same.
void ChatPage::refresh()
{
    updateComposerControls();
    const bool sending = m_state->sending();
    m_interrupt->setVisible(sending);
    // Needs a session to delete and no send under way.
    m_delete->setEnabled(m_state->activeSessionId().has_value() && !sending);
    m_demo->setEnabled(!sending);
    refreshPicker();
    refreshMessages();
    m_export->setEnabled(!m_state->_activeSession().messages.isEmpty());
    m_counts->setText(countsText());
    // The panel itself listens only for renamed sessions and depends on this call for everything
    // else.
    m_manager->refresh();
}

// With three sessions and one of them active this reads "总会话：3" and, on the next line, "当前：已选中".
QString ChatPage::countsText() const
{
    return QStringLiteral("总会话：%1\n当前：%2")
        .arg(m_state->sessions().size())
        .arg(m_state->activeSessionId() ? QStringLiteral("已选中") : QStringLiteral("未选中"));
}

// Each item is a pair of label and id. Items are changed first, then the current one is chosen by
// id, as its position may have moved.
void ChatPage::refreshPicker()
{
    QList<std::pair<QString, QString>> items = m_state->_sessionItems();
    const bool changed = items != m_pickerItems;
    if (changed) {
        // A send adds one session and renames it: only the items between
        // the unchanged head and tail are set, taken or put in.
        const QSignalBlocker block(m_picker);
        const QList<std::pair<QString, QString>> old = std::exchange(m_pickerItems, std::move(items));
        const QList<std::pair<QString, QString>> &now = m_pickerItems;
        const auto [head, gone, come] = listChange(old, now);
        // Positions that exist before and after are overwritten. With head 1, gone 2 and come 3,
        // items 1 and 2 get new text and data, and item 3 is inserted.
        const qsizetype kept = std::min(gone, come);
        for (qsizetype i = head; i < head + kept; ++i) {
            m_picker->setItemText(int(i), now[i].first);
            m_picker->setItemData(int(i), now[i].second);
        }
        // The index stays the same in each round, because the items behind a removed one move up.
        for (qsizetype i = kept; i < gone; ++i)
            m_picker->removeItem(int(head + kept));
        // Going upwards, each item lands at its final place in the new list.
        for (qsizetype i = kept; i < come; ++i)
            m_picker->insertItem(int(head + i), now[head + i].first, now[head + i].second);
    }
    // With no active session the item whose data is "__new__" is looked for.
    const QString current = m_state->activeSessionId().value_or(QStringLiteral("__new__"));
    int index = m_picker->findData(current);
    // As a picker filled afresh, one whose current item is not listed shows the first.
    if (index < 0 && changed)
        index = 0;
    // Also turns the picker back if the user chose an item and the state stayed with another. An
    // id that is not listed, with the items unchanged, leaves the selection as it is.
    if (index >= 0 && index != m_picker->currentIndex()) {
        const QSignalBlocker block(m_picker);
        m_picker->setCurrentIndex(index);
    }
}

// Only the bubbles built at the moment; the cast leaves out the live panel's row.
QList<MessageBubble *> ChatPage::bubbles() const
{
    QList<MessageBubble *> out;
    for (const int row : m_messageList->builtRows())
        if (auto *bubble = qobject_cast<MessageBubble *>(m_messageList->rowWidget(row)))
            out.push_back(bubble);
    return out;
}

// Called by the list for a row it needs. The row after the last message is the live panel, the
// same widget each time, brought up to date before it is shown. A bubble gets back the view state
// stored for its row, or the default one.
QWidget *ChatPage::buildMessageRow(int row)
{
    if (row >= m_shownMessages.size()) {
        m_livePanel->refresh();
        return m_livePanel;
    }
    auto *bubble = new MessageBubble(m_shownMessages[row], m_bubbleStates.value(row));
    connect(bubble, &MessageBubble::copied, this, [this] { m_snackBar->showMessage(QStringLiteral("已复制消息")); });
    return bubble;
}

// The live panel goes back to the page, since it is used again and must not stay a child of the
// list. For a bubble only a view state that differs from the default is stored. The row can serve
// as key because a conversation kept in place grows only at its end.
void ChatPage::releaseMessageRow(int row, QWidget *widget)
{
    if (widget == m_livePanel) {
        m_livePanel->hide();
        m_livePanel->setParent(this);
        return;
    }
    if (auto *bubble = qobject_cast<MessageBubble *>(widget)) {
        if (bubble->viewState() == MessageBubble::ViewState{})
            m_bubbleStates.remove(row);
        else
            m_bubbleStates.insert(row, bubble->viewState());
    }
}

// Either resets the list for another conversation or changes it in place. The live panel is always
// the row right after the last message, so its index is the number of messages.
void ChatPage::refreshMessages()
{
    const ChatSession session = m_state->_activeSession();
    // The prefix keeps the key of a session apart from "draft", whatever its id is.
    const QString key = session.id ? QStringLiteral("s:") + *session.id : QStringLiteral("draft");
    const QList<ChatMessage> &messages = session.messages;
    const bool live = m_state->showsLivePanel(session);
    if (live)
        m_livePanel->refresh();
    const qsizetype old = m_shownMessages.size();
    // Fewer messages than before also lead to a reset, as the steps below can only append.
    if (key != m_shownSessionKey || messages.size() < old) {
        // Another conversation: its bubbles start afresh, with no view state.
        m_shownSessionKey = key;
        m_shownMessages = messages;
        m_liveRowShown = live;
        m_bubbleStates.clear();
        // With 5 messages and the live panel there are 6 rows, and the panel is row 5.
        m_messageList->resetRows(int(messages.size()) + (live ? 1 : 0));
    } else {
        // Replaced before any row is inserted: the builder and the height estimate read it, and
        // its size tells them which row is the live panel.
        m_shownMessages = messages;
        // Built bubbles follow their messages; one whose message is the same
        // returns at once, so a growing reply redraws its own bubble only.
        for (const int row : m_messageList->builtRows()) {
            // Until the insertion below, a row at or past the old count is the live panel and
            // matches no message.
            if (row >= old)
                continue;
            if (auto *bubble = qobject_cast<MessageBubble *>(m_messageList->rowWidget(row))) {
                if (!(bubble->message() == messages[row])) {
                    bubble->setMessage(messages[row]);
                    m_messageList->rowChanged(row);
                }
            }
        }
        // New messages go in at the old count, which is before a live panel already there and
        // moves it down.
        if (messages.size() > old)
            m_messageList->insertRows(int(old), int(messages.size() - old));
        // Comes after the messages, so the panel's index is the new count. From 3 messages with
        // the panel to 4 without it: one row goes in at 3, the panel moves to 4, and row 4 is
        // removed.
        if (live != m_liveRowShown) {
            m_liveRowShown = live;
            if (live)
                m_messageList->insertRows(int(messages.size()), 1);
            else
                m_messageList->removeRows(int(messages.size()), 1);
        } else if (live) {
            // The panel stays in place, but its refresh above may have changed its height.
            m_messageList->rowChanged(int(messages.size()));
        }
    }
    // The hint appears when there is neither a message nor a live panel; the list's condition is
    // the exact opposite.
    m_emptyHint->setVisible(messages.isEmpty() && !live);
    m_messageScroll->setVisible(!messages.isEmpty() || live);
}

// Without a text from the state nothing happens: the clipboard keeps its content and no message is
// shown.
void ChatPage::exportConversation()
{
    const std::optional<QString> text = m_state->exportActiveConversationText();
    if (!text)
        return;
    QApplication::clipboard()->setText(*text);
    m_snackBar->showMessage(QStringLiteral("已导出当前对话到剪贴板"));
}

void ChatPage::openToolRun(const LiveToolRun &run)
{
    auto *dialog = new ToolRunDetailDialog(run, window());
    m_detail = dialog;
    // open() returns at once and blocks input to the window without a nested event loop, so the
    // state goes on working behind the dialog.
    dialog->open();
}

} // namespace zl
