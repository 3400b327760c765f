/*
 * Draws one chat message as a column: the thinking box when there is one, the coloured text
 * surface, then the block of tool runs. rebuild() remakes the whole column from m_message and the
 * three view-state fields, and each view-state setter changes its field and calls it. setMessage()
 * takes a shorter way while a reply streams: it feeds the new text to the existing view and
 * remakes the tool block only if it would look different. The builders return widgets without a
 * parent, which the layout they are added to adopts. An event filter on the surface and the text
 * runs the long-press timer that copies m_shown.
 */
#include "pages/chat/message_bubble.h"

#include "pages/chat/bubble_text_view.h"

#include "services/chat/message_bubble_text.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/style_helper.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zl {

namespace {

// Plain text format keeps markup inside a log or a thinking text from being rendered as rich text.
// The pixel size is rounded to the nearest whole number, so 11.5 gives 12 and 11.2 gives 11.
QLabel *selectable(const QString &text, double px)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = label->font();
    font.setPixelSize(int(px + 0.5));
    label->setFont(font);
    return label;
}

// The families are tried in order, and the style hint asks for another fixed-width font when none
// of them is installed. Sizes round as in selectable().
QFont monoFont(double px)
{
    QFont font(QStringLiteral("Consolas"));
    font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("Courier New"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(int(px + 0.5));
    return font;
}

// The colour is read from the scheme when the button is made, so a later scheme shows only after a
// rebuild.
QPushButton *smallTextButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton{padding:2px 6px;border:none;color:%1;}")
                              .arg(StyleHelper::css(StyleHelper::scheme().primary)));
    return button;
}

// What a clamped tile body is made from: more than its three lines hold.
constexpr qsizetype kClampedSourceChars = 8 * 1024;

// Gives a style sheet colour with the alpha passed in, dropping the alpha of the colour itself:
// red at 0.55 becomes rgba(255,0,0,0.55).
QString tint(const QColor &c, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

} // namespace

// Starts from the default view state: runs shortened, thinking closed, no tile expanded.
MessageBubble::MessageBubble(const ChatMessage &message, QWidget *parent) : MessageBubble(message, ViewState{}, parent)
{
}

// The view state is taken over before the body runs, since rebuild() at the end already reads it
// to decide what is open.
MessageBubble::MessageBubble(const ChatMessage &message, const ViewState &state, QWidget *parent)
    : QWidget(parent)
    , m_message(message)
    , m_showAllToolRuns(state.showAllToolRuns)
    , m_thinkingExpanded(state.thinkingExpanded)
    , m_expandedToolRuns(state.expandedToolRuns)
{
    setObjectName(QStringLiteral("messageBubble"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 8);
    m_column = new QWidget;
    m_column->setMaximumWidth(kMaxWidth);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(6);
    // The stretch takes the free width, so before the column it pushes a user's message to the
    // right, and after it keeps the others at the left.
    if (message.role == Role::user)
        row->addStretch(1);
    row->addWidget(m_column, 0);
    if (message.role != Role::user)
        row->addStretch(1);
    // The timer has to exist before rebuild(), which stops it and installs the event filter that
    // uses it.
    m_pressTimer = new QTimer(this);
    m_pressTimer->setSingleShot(true);
    m_pressTimer->setInterval(kLongPressMs);
    connect(m_pressTimer, &QTimer::timeout, this, &MessageBubble::copyShownText);
    rebuild();
}

// Keeps the widgets if it can. The short way needs the same role, because the role picks the
// colours, the same shown thinking, and text both before and after; otherwise the column is built
// anew.
void MessageBubble::setMessage(const ChatMessage &message)
{
    if (message == m_message)
        return;
    const bool sameRole = message.role == m_message.role;
    // Compared before m_message is overwritten, as the old runs are gone after that.
    const bool sameRuns = toolBlockLooksTheSame(m_message.toolRuns, message.toolRuns);
    m_message = message;
    const MessageBubbleText::Shown shown = MessageBubbleText::forMessage(m_message);
    // The text grew or the tool runs changed: change those, keep the rest
    // (the text view keeps what it has laid out and appends). A thinking
    // block quoted in the reply completes while it streams, so the thinking
    // shown is compared, not the message's own field.
    if (sameRole && shown.thinking == m_shownThinking && m_text && !shown.text.isEmpty() && !m_shown.isEmpty()) {
        // m_shown has to follow the view here as well, since a long press copies m_shown and not
        // what the view holds.
        m_shown = shown.text;
        m_text->setShownText(m_shown);
        // Even when the tiles stay as they are, m_message already holds the longer logs, so
        // expanding a tile later shows the full body.
        if (!sameRuns)
            rebuildToolBlock();
        return;
    }
    rebuild();
}

// Compares just what the tiles draw, under the current view state. The count comes first: it
// stands in the block's title, and it lets one index serve both lists.
bool MessageBubble::toolBlockLooksTheSame(const QList<LiveToolRun> &before, const QList<LiveToolRun> &after) const
{
    // A log that grows past what its clamped tile holds changes nothing drawn.
    if (before.size() != after.size())
        return false;
    // Runs that are not listed are skipped, as a change in them draws nothing until the list is
    // opened, and that rebuilds from m_message.
    for (const qsizetype i : MessageBubbleText::listedRuns(after.size(), m_showAllToolRuns)) {
        const LiveToolRun &a = before[i];
        const LiveToolRun &b = after[i];
        if (a.command != b.command || a.status != b.status || a.success != b.success)
            return false;
        const QStringView bodyA = MessageBubbleText::tileBody(a);
        const QStringView bodyB = MessageBubbleText::tileBody(b);
        // An expanded tile shows its whole body, so any difference counts. A clamped one is
        // compared by its first 8192 characters and by whether it has a toggle: a log growing from
        // 10000 to 12000 characters leaves the first part equal, and only a changed toggle answer
        // forces a redraw.
        if (m_expandedToolRuns.contains(i) ? bodyA != bodyB
                                           : bodyA.left(kClampedSourceChars) != bodyB.left(kClampedSourceChars)
                                                 || MessageBubbleText::_shouldShowInlineToggle(bodyA)
                                                        != MessageBubbleText::_shouldShowInlineToggle(bodyB))
            return false;
    }
    return true;
}

// Replaces the block in place. It is the last item of the column, so appending the new one puts it
// where the old one was.
void MessageBubble::rebuildToolBlock()
{
    // The old block is hidden at once because deleteLater() waits for the event loop, and until
    // then it would stay visible beside the new one.
    if (m_toolBlock) {
        m_columnLayout->removeWidget(m_toolBlock);
        m_toolBlock->hide();
        m_toolBlock->deleteLater();
        m_toolBlock = nullptr;
    }
    // With another role or no runs m_toolBlock stays null and the column ends with the text.
    if (m_message.role == Role::assistant && !m_message.toolRuns.isEmpty()) {
        m_toolBlock = buildToolBlock();
        m_columnLayout->addWidget(m_toolBlock);
    }
}

QString MessageBubble::shownText() const
{
    return m_shown;
}

// Reached from the long-press timer as well as by direct call. It copies the text as shown,
// without the sections cut from the message, and emits copied() even if that text is empty.
void MessageBubble::copyShownText()
{
    QApplication::clipboard()->setText(m_shown);
    emit copied();
}

// Rebuilds even if the value is unchanged. The caller is often a button inside the block being
// replaced, which works because rebuild() defers the deletion.
void MessageBubble::setShowAllToolRuns(bool all)
{
    m_showAllToolRuns = all;
    rebuild();
}

void MessageBubble::setThinkingExpanded(bool expanded)
{
    m_thinkingExpanded = expanded;
    rebuild();
}

// The index is the run's position in m_message.toolRuns, so an expanded run stays expanded while
// further runs are appended after it.
void MessageBubble::toggleRunExpanded(qsizetype index)
{
    if (m_expandedToolRuns.contains(index))
        m_expandedToolRuns.remove(index);
    else
        m_expandedToolRuns.insert(index);
    rebuild();
}

// Only watches: each event goes on to the base class, so selecting text with the mouse works as
// usual.
bool MessageBubble::eventFilter(QObject *watched, QEvent *event)
{
    // A long press anywhere on the bubble copies; a move past the drag
    // distance (a selection) or a release before the time cancels it.
    if (watched == m_surface || (m_text && (watched == m_text || watched == m_text->viewport()))) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                // Kept in global coordinates, because the surface, the text view and its viewport
                // each have their own local origin.
                m_pressAt = mouse->globalPosition().toPoint();
                m_pressTimer->start();
            }
            break;
        }
        case QEvent::MouseMove:
            // The distance is the sum of both axes: with a drag distance of 10, a move of 6 across
            // and 5 down makes 11 and cancels the press. Once the timer has fired or stopped,
            // moves are ignored.
            if (m_pressTimer->isActive()
                && (static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_pressAt).manhattanLength()
                       > QApplication::startDragDistance())
                m_pressTimer->stop();
            break;
        case QEvent::MouseButtonRelease:
        // The second press of a double click arrives as this event and not as a press, so it does
        // not start the timer.
        case QEvent::MouseButtonDblClick:
            m_pressTimer->stop();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Empties the column and fills it from top to bottom; the order of the addWidget calls is the
// order on screen.
void MessageBubble::rebuild()
{
    // takeAt() hands over the layout item, which is deleted here, but not its widget. The widget
    // goes through deleteLater(), since the click that led here may come from a button inside it
    // and that button must outlive its own signal.
    while (QLayoutItem *item = m_columnLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // Cleared so that late events of the discarded widgets no longer match in eventFilter(), and
    // rebuildToolBlock() does not remove a block that is already gone.
    m_text = nullptr;
    m_surface = nullptr;
    m_toolBlock = nullptr;
    // A press that began on the old surface must not copy after the content has been replaced.
    m_pressTimer->stop();
    const ColorScheme &scheme = StyleHelper::scheme();
    const MessageBubbleText::Shown shown = MessageBubbleText::forMessage(m_message);
    m_shown = shown.text;
    // Stored for every role, as setMessage() compares against it to see whether the thinking box
    // is still right.
    m_shownThinking = shown.thinking;
    const bool assistant = m_message.role == Role::assistant;
    if (assistant && !shown.thinking.isEmpty())
        m_columnLayout->addWidget(buildThinking(shown.thinking));

    auto *surface = new QFrame;
    m_surface = surface;
    surface->setObjectName(QStringLiteral("bubbleSurface"));
    surface->installEventFilter(this);
    QColor fill = scheme.surfaceContainerHighest;
    QColor ink = scheme.onSurface;
    // A user's message takes the primary colours and a system message the error colours; other
    // roles keep the neutral pair set above. Fill and ink are switched together, so the error
    // container's ink is never put on the plain error fill.
    if (m_message.role == Role::user) {
        fill = scheme.primary;
        ink = scheme.onPrimary;
    } else if (m_message.role == Role::system) {
        fill = scheme.errorContainer.isValid() ? scheme.errorContainer : scheme.error;
        ink = scheme.errorContainer.isValid() ? scheme.onErrorContainer : scheme.onError;
    }
    surface->setStyleSheet(QStringLiteral("#bubbleSurface{background:%1;border-radius:14px;}")
                               .arg(StyleHelper::css(fill)));
    auto *surfaceLayout = new QVBoxLayout(surface);
    surfaceLayout->setContentsMargins(12, 9, 12, 9);
    // The 24 are the left and right margins of 12 set on the surface, which leaves the text 536 of
    // the 560 pixels.
    m_text = new BubbleTextView(kMaxWidth - 24);
    m_text->setObjectName(QStringLiteral("bubbleText"));
    QFont textFont = m_text->font();
    textFont.setPixelSize(14);
    m_text->setFont(textFont);
    StyleHelper::setTextColor(m_text, ink);
    m_text->setShownText(m_shown);
    // Both are watched because a scroll area gets the mouse events over its content at the
    // viewport, not at the view itself.
    m_text->installEventFilter(this);
    m_text->viewport()->installEventFilter(this);
    surfaceLayout->addWidget(m_text);
    // Aligned within the column too, so a short text gets a narrow surface on its sender's side
    // instead of one stretched to the full width.
    m_columnLayout->addWidget(surface, 0, m_message.role == Role::user ? Qt::AlignRight : Qt::AlignLeft);

    // Comes after the surface so that the block lands below it; the call also covers the case
    // without runs.
    rebuildToolBlock();
}

// The header is there in both states, while the text label is made only when open, so closed
// thinking costs no text layout. A click reads the current state, flips it and has this box built
// anew.
QWidget *MessageBubble::buildThinking(const QString &thinking)
{
    const ColorScheme &scheme = StyleHelper::scheme();
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("thinkingBlock"));
    box->setStyleSheet(QStringLiteral("#thinkingBlock{background:%1;border-radius:10px;}")
                           .arg(tint(scheme.tertiaryContainer, 0.55)));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 6, 10, 6);
    auto *header = new QToolButton;
    header->setObjectName(QStringLiteral("thinkingHeader"));
    header->setText(QStringLiteral("💭 思索  ") + (m_thinkingExpanded ? QStringLiteral("▴") : QStringLiteral("▾")));
    header->setAutoRaise(true);
    header->setCursor(Qt::PointingHandCursor);
    QPointer<MessageBubble> self(this);
    connect(header, &QToolButton::clicked, this, [self] {
        if (self)
            self->setThinkingExpanded(!self->m_thinkingExpanded);
    });
    layout->addWidget(header, 0, Qt::AlignLeft);
    if (m_thinkingExpanded) {
        QLabel *text = selectable(thinking, 11.5);
        text->setObjectName(QStringLiteral("thinkingText"));
        StyleHelper::setTextColor(text, scheme.onTertiaryContainer);
        layout->addWidget(text);
    }
    return box;
}

// Lays out a title with the total count, the listed tiles and, when there are more runs than the
// collapsed limit, buttons to open or shorten the list.
QWidget *MessageBubble::buildToolBlock()
{
    const ColorScheme &scheme = StyleHelper::scheme();
    auto *block = new QFrame;
    block->setObjectName(QStringLiteral("toolBlock"));
    block->setStyleSheet(QStringLiteral("#toolBlock{background:%1;border-radius:10px;}")
                             .arg(tint(scheme.secondaryContainer, 0.6)));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(6);
    const qsizetype count = m_message.toolRuns.size();
    QPointer<MessageBubble> self(this);
    // Makes a click handler with its target state fixed. That holds because m_showAllToolRuns
    // changes only through a rebuild, which makes new buttons with new targets.
    const auto toggleAll = [self](bool all) {
        return [self, all] {
            if (self)
                self->setShowAllToolRuns(all);
        };
    };

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral(">_  命令执行 (%1)").arg(count));
    title->setObjectName(QStringLiteral("toolBlockTitle"));
    title->setTextFormat(Qt::PlainText);
    StyleHelper::scaleFont(title, 1.0, QFont::DemiBold);
    header->addWidget(title, 1);
    if (count > MessageBubbleText::kCollapsedRuns) {
        QPushButton *button = smallTextButton(m_showAllToolRuns ? QStringLiteral("简略") : QStringLiteral("展开"));
        button->setObjectName(QStringLiteral("toolBlockHeaderToggle"));
        connect(button, &QPushButton::clicked, this, toggleAll(!m_showAllToolRuns));
        header->addWidget(button);
    }
    layout->addLayout(header);

    // These are positions in the full list and not in the shortened one, so buildTile() and
    // m_expandedToolRuns speak of the same run in either state.
    const QList<qsizetype> listed = MessageBubbleText::listedRuns(count, m_showAllToolRuns);
    for (const qsizetype i : listed)
        layout->addWidget(buildTile(i));
    // The end of the block has three forms. With 9 runs and 4 listed, the label counts the other 5
    // beside an open button; with all listed but over the limit, a button shortens the list again;
    // with few runs nothing follows.
    if (listed.size() < count) {
        auto *more = new QHBoxLayout;
        auto *label = new QLabel(QStringLiteral("还有 %1 条命令记录").arg(count - listed.size()));
        label->setObjectName(QStringLiteral("toolBlockMore"));
        StyleHelper::setMuted(label);
        more->addWidget(label, 1);
        QPushButton *button = smallTextButton(QStringLiteral("展开"));
        button->setObjectName(QStringLiteral("toolBlockExpand"));
        connect(button, &QPushButton::clicked, this, toggleAll(true));
        more->addWidget(button);
        layout->addLayout(more);
    } else if (count > MessageBubbleText::kCollapsedRuns) {
        QPushButton *button = smallTextButton(QStringLiteral("简略"));
        button->setObjectName(QStringLiteral("toolBlockCollapse"));
        connect(button, &QPushButton::clicked, this, toggleAll(false));
        layout->addWidget(button, 0, Qt::AlignRight);
    }
    return block;
}

// A tile is a head with badge and command, then the body if there is one, then its toggle if the
// body needs it.
QWidget *MessageBubble::buildTile(qsizetype index)
{
    const LiveToolRun &run = m_message.toolRuns[index];
    const ColorScheme &scheme = StyleHelper::scheme();
    auto *tile = new QFrame;
    tile->setObjectName(QStringLiteral("toolTile"));
    tile->setStyleSheet(QStringLiteral("#toolTile{background:%1;border:1px solid %2;border-radius:8px;}")
                            .arg(StyleHelper::css(scheme.surface), StyleHelper::css(scheme.outlineVariant)));
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    auto *head = new QHBoxLayout;
    const MessageBubbleText::Badge badge = MessageBubbleText::badge(run);
    // QColor made from a QRgb ignores the alpha byte, so the colour is opaque and tint() sets how
    // strong the fill and the border are.
    const QColor color = QColor(QRgb(badge.color));
    auto *pill = new QLabel(badge.text);
    pill->setObjectName(QStringLiteral("toolBadge"));
    pill->setTextFormat(Qt::PlainText);
    QFont pillFont = pill->font();
    pillFont.setPixelSize(11);
    pillFont.setBold(true);
    pill->setFont(pillFont);
    pill->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border:1px solid %3;border-radius:7px;padding:0 6px;}")
                            .arg(StyleHelper::css(color), tint(color, 0.14), tint(color, 0.55)));
    head->addWidget(pill);
    auto *command = new QLabel;
    command->setObjectName(QStringLiteral("toolCommand"));
    command->setTextFormat(Qt::PlainText);
    command->setFont(monoFont(11.5));
    // Cut by the metrics of the font set just above, so the font has to come first. The tooltip
    // carries more of the command, up to 2000 characters.
    command->setText(command->fontMetrics().elidedText(run.command, Qt::ElideRight, 420));
    PlainText::setToolTip(command, run.command.left(2000));
    head->addWidget(command, 1);
    layout->addLayout(head);

    // A view that owns no text: use it within this call, before m_message can change.
    const QStringView body = MessageBubbleText::tileBody(run);
    if (body.isEmpty())
        return tile;
    const bool expanded = m_expandedToolRuns.contains(index);
    QFont bodyFont = font();
    bodyFont.setPixelSize(11);
    if (expanded) {
        QLabel *text = selectable(body.toString(), 11.2);
        text->setObjectName(QStringLiteral("toolBody"));
        layout->addWidget(text);
    } else {
        // Three lines as drawn, a wrapped long line counting as several; the
        // last one ends in an ellipsis when the body goes on.
        // Three lines keep far fewer characters than this.
        auto *text = new ElidedLabel(body.left(kClampedSourceChars).toString(), 3);
        text->setObjectName(QStringLiteral("toolBodyClamped"));
        text->setKeepsLineBreaks(true);
        text->setFont(bodyFont);
        text->setLineHeight(1.32);
        layout->addWidget(text);
    }
    // Asked of the whole body and not of the clamped part, the same question that
    // toolBlockLooksTheSame() compares.
    if (MessageBubbleText::_shouldShowInlineToggle(body)) {
        QPushButton *toggle = smallTextButton(expanded ? QStringLiteral("简略") : QStringLiteral("展开"));
        toggle->setObjectName(QStringLiteral("toolBodyToggle"));
        QPointer<MessageBubble> self(this);
        // Captures the index and no reference to the run, as setMessage() can replace the list
        // while this button lives on.
        connect(toggle, &QPushButton::clicked, this, [self, index] {
            if (self)
                self->toggleRunExpanded(index);
        });
        layout->addWidget(toggle, 0, Qt::AlignRight);
        if (!expanded) {
            auto *hint = new QLabel(QStringLiteral("（可展开查看完整输出）"));
            hint->setObjectName(QStringLiteral("toolBodyHint"));
            QFont f = hint->font();
            f.setPixelSize(11);
            hint->setFont(f);
            StyleHelper::setMuted(hint);
            layout->addWidget(hint);
        }
    }
    return tile;
}

} // namespace zl
