/*
 * Shows the assistant's status, input and transcript from a shared workspace state, and feeds the
 * user's typing, sending and interrupting back into it. sync redraws all but the transcript at
 * once and starts a short timer, whose timeout redraws the transcript. That redraw either appends
 * the new end of a growing reply or sets the whole text again, choosing by the size and ends
 * remembered from the last time. The typed text is kept in the state, so a send carries no text of
 * its own.
 */
#include "pages/workspace/workspace_ai_area.h"

#include "platform/detached_task.h"
#include "platform/text.h"
#include "services/workspace/question_solving_workspace_state.h"
#include "services/workspace/workspace_assistant_reducer.h"
#include "widgets/theme/style_helper.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

namespace zl {

namespace {

const QString kEmptyTranscript = QStringLiteral("这里显示对话与思考状态。");

// How many UTF-16 units of each end of the shown reply are kept for the comparison.
constexpr qsizetype kEdge = 64;

} // namespace

// Cheap check that the reply grew from what is shown by appending: a
// request's reply only grows, so its ends tell. Holding the shown reply
// itself would share the state's buffer and copy it on every piece.
bool WorkspaceAiArea::grewFromShown(const QString &now) const
{
    // Size 0 means no reply is shown, so there is nothing to append to. With 100 units shown, the
    // new text must begin with the 64 remembered as head and carry the 64 of the tail at positions
    // 36 to 99; what follows from 100 on is the new piece.
    if (m_shownSize == 0 || now.size() < m_shownSize)
        return false;
    return QStringView(now).left(m_shownHead.size()) == m_shownHead
        && QStringView(now).mid(m_shownSize - m_shownTail.size(), m_shownTail.size()) == m_shownTail;
}

void WorkspaceAiArea::rememberShown(const QString &text)
{
    m_shownSize = text.size();
    // toString copies the ends, so no buffer stays shared with the state. A text under 64 units is
    // kept whole in both.
    m_shownHead = QStringView(text).left(kEdge).toString();
    m_shownTail = QStringView(text).right(kEdge).toString();
}

WorkspaceAiArea::WorkspaceAiArea(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *parent)
    : QWidget(parent), m_state(std::move(state))
{
    setObjectName(QStringLiteral("workspace-ai-area"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    column->addWidget(StyleHelper::title(QStringLiteral("AI 协作区"), this));
    m_status = StyleHelper::wrappedLabel(QString(), this);
    StyleHelper::setMuted(m_status);
    column->addWidget(m_status);
    m_body = new QVBoxLayout;
    m_body->setSpacing(8);
    column->addLayout(m_body, 1);

    m_input = new QPlainTextEdit(this);
    m_input->setObjectName(QStringLiteral("workspace-ai-input"));
    m_input->setPlaceholderText(QStringLiteral("输入任务目标，Enter 发送"));
    m_input->setTabChangesFocus(true);
    m_input->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_input->installEventFilter(this);
    m_send = new QPushButton(this);
    m_interrupt = new QPushButton(QStringLiteral("中断"), this);
    m_inputRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_inputRow->setSpacing(8);
    m_inputRow->addWidget(m_input, 1);
    m_inputRow->addWidget(m_send);
    m_inputRow->addWidget(m_interrupt);
    m_body->addLayout(m_inputRow);
    m_inputError = StyleHelper::wrappedLabel(QStringLiteral("检测到违规字段 [QID:]，请删除后再发送"), this);
    StyleHelper::setTextColor(m_inputError, StyleHelper::red());
    m_body->addWidget(m_inputError);

    m_transcript = new QPlainTextEdit(this);
    m_transcript->setObjectName(QStringLiteral("workspace-ai-transcript"));
    m_transcript->setReadOnly(true);
    m_transcript->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_transcript->setMinimumHeight(kTranscriptMinHeight);
    m_body->addWidget(m_transcript, 1);
    // sync starts it only when it is idle: restarting it on each call would push the redraw back
    // for as long as pieces came faster than 16 ms.
    m_transcriptFrame = new QTimer(this);
    m_transcriptFrame->setSingleShot(true);
    m_transcriptFrame->setInterval(kTranscriptFrameMs);
    connect(m_transcriptFrame, &QTimer::timeout, this, &WorkspaceAiArea::showTranscript);

    // Connected before the first sync, so that text taken over from the state also sets the height
    // of the box.
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
        fitInputHeight();
        m_state->setAiInputText(m_input->toPlainText());
    });
    connect(m_send, &QPushButton::clicked, this, &WorkspaceAiArea::send);
    connect(m_interrupt, &QPushButton::clicked, this, [this] { m_state->_interruptAssistantMessage(); });
    fitInputHeight();
    sync();
    // sync only starts the timer; this fills the box without waiting for it.
    showTranscript();
}

bool WorkspaceAiArea::inputOnOneRow() const
{
    return m_inputRow->direction() == QBoxLayout::LeftToRight;
}

void WorkspaceAiArea::send()
{
    // The text is not passed: the textChanged handler has already given it to the state.
    runDetached(m_state->_sendAssistantMessage(), QStringLiteral("workspace assistant"));
}

bool WorkspaceAiArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier) {
                m_input->insertPlainText(QStringLiteral("\n"));
            } else {
                const QString text = trimText(m_input->toPlainText());
                if (!text.isEmpty() && !WorkspaceAssistantReducer::containsForbiddenQidField(text))
                    send();
            }
            // Enter is consumed even when the text is blank or forbidden, or the box would add a
            // line break of its own.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WorkspaceAiArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // With margins of 12 on each side, a width of 384 leaves 360 and keeps one row; 383 leaves 359
    // and stacks the buttons under the input.
    const int inner = width() - layout()->contentsMargins().left() - layout()->contentsMargins().right();
    const auto direction = inner >= kRowBreakpoint ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_inputRow->direction() != direction)
        m_inputRow->setDirection(direction);
}

void WorkspaceAiArea::fitInputHeight()
{
    // One to four lines; more scroll.
    const int lines = qBound(1, m_input->document()->lineCount(), 4);
    const int margins = int(m_input->document()->documentMargin() * 2) + m_input->frameWidth() * 2;
    // Two lines at a spacing of 17, with a document margin of 4 and a frame of 1, give 34 + 10 + 4
    // = 48.
    m_input->setFixedHeight(m_input->fontMetrics().lineSpacing() * lines + margins + 4);
}

void WorkspaceAiArea::sync()
{
    const QuestionSolvingWorkspaceState &s = *m_state;
    m_status->setText(s._sessionOpening ? QStringLiteral("模型状态：准备中...")
                                        : QStringLiteral("模型状态：") + s._aiStatus);
    // Setting equal text would still reset the cursor and the undo history under the user's hands.
    // The check also ends the round trip, since setPlainText fires textChanged, which writes to
    // the state again.
    if (m_input->toPlainText() != s._aiInputText)
        m_input->setPlainText(s._aiInputText);
    const bool forbidden = WorkspaceAssistantReducer::containsForbiddenQidField(trimText(s._aiInputText));
    m_inputError->setVisible(forbidden);
    m_send->setText(s._aiStreaming ? QStringLiteral("发送中") : QStringLiteral("发送"));
    m_send->setEnabled(!s._aiStreaming && !forbidden);
    m_interrupt->setVisible(s._aiStreaming);
    // A reply of one paragraph is laid out again whole on every change: the
    // box follows at most once per frame, not once per streamed piece.
    if (!m_transcriptFrame->isActive())
        m_transcriptFrame->start();
}

void WorkspaceAiArea::showTranscript()
{
    const QuestionSolvingWorkspaceState &s = *m_state;
    const bool reply = !s._aiReplyText.isEmpty();
    QString wanted;
    // A reply goes before the messages, and the placeholder stands only when there is neither.
    if (reply)
        wanted = s._aiReplyText;
    else if (!s._aiMessages.isEmpty())
        wanted = s._aiMessages.join(QStringLiteral("\n\n"));
    else
        wanted = kEmptyTranscript;
    if (reply && m_showingReply && grewFromShown(wanted)) {
        if (wanted.size() == m_shownSize)
            return;
        // A streamed piece: only the new text is laid out.
        QScrollBar *bar = m_transcript->verticalScrollBar();
        // Read before the insert, which can raise the maximum: a user who has scrolled up stays
        // there, one at the end follows the text.
        const bool atEnd = bar->value() == bar->maximum();
        // A cursor apart from the box's own one appends without replacing text the user has
        // selected.
        QTextCursor end(m_transcript->document());
        end.movePosition(QTextCursor::End);
        end.insertText(QStringView(wanted).mid(m_shownSize).toString());
        if (atEnd)
            bar->setValue(bar->maximum());
        rememberShown(wanted);
    } else if (reply || m_showingReply || wanted != m_shown) {
        // Reached by the first piece of a reply, a reply that did not grow from the shown one, the
        // change from a reply to messages, and changed messages. Unchanged messages are left
        // alone, which keeps their scroll position and selection.
        m_transcript->setPlainText(wanted);
        m_transcript->verticalScrollBar()->setValue(m_transcript->verticalScrollBar()->maximum());
        if (reply) {
            rememberShown(wanted);
            m_shown.clear();
        } else {
            m_shown = wanted;
            // Makes grewFromShown refuse until a reply has been shown again.
            m_shownSize = 0;
        }
    }
    m_showingReply = reply;
}

} // namespace zl
