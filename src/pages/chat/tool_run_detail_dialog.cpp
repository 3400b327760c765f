/*
 * Shows one tool run's title and output on a dark card over a dimmed layer that covers the window.
 * Both texts are taken from the run at construction, so later changes to the run do not appear.
 * The constructor fills the view with a first piece; for a longer body fillMore() builds the whole
 * text in a second document, a little per turn of the event loop, and then swaps it in. open()
 * places and shows the layer, a filter on the window keeps it fitted, and dismiss() ends it once,
 * stopping the filling too.
 */
#include "pages/chat/tool_run_detail_dialog.h"

#include "services/chat/live_tool_panel_rules.h"

#include <QElapsedTimer>
#include <QEvent>

#include <utility>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace zl {

namespace {

QFont mono(int px, QFont::Weight weight = QFont::Normal)
{
    QFont font(QStringLiteral("Consolas"));
    font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("Courier New"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(px);
    font.setWeight(weight);
    return font;
}

} // namespace

// Builds the card hidden and without a position; open() gives it both.
ToolRunDetailDialog::ToolRunDetailDialog(const LiveToolRun &run, QWidget *window)
    : ModalLayer(window),
      m_title(LiveToolPanelRules::detailTitle(run)),
      m_body(LiveToolPanelRules::detailBody(run))
{
    setObjectName(QStringLiteral("toolRunDetail"));
    setAttribute(Qt::WA_DeleteOnClose);
    hide();
    auto *card = new QFrame(this);
    m_card = card;
    card->setObjectName(QStringLiteral("toolRunCard"));
    card->setStyleSheet(QStringLiteral("#toolRunCard{background:#0E1116;border:1px solid #2A3140;border-radius:16px;}"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("toolRunBar"));
    bar->setFixedHeight(52);
    bar->setStyleSheet(QStringLiteral("#toolRunBar{border-bottom:1px solid #2A3140;}"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 0, 12, 0);
    barLayout->setSpacing(8);
    for (const char *color : {"#FF5F57", "#FEBC2E", "#28C840"}) {
        auto *dot = new QLabel;
        dot->setFixedSize(12, 12);
        dot->setStyleSheet(QStringLiteral("background:%1;border-radius:6px;").arg(QLatin1String(color)));
        barLayout->addWidget(dot);
    }
    barLayout->addSpacing(8);
    auto *title = new QLabel;
    title->setObjectName(QStringLiteral("toolRunTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    title->setFont(mono(16, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color:#9BE59B;"));
    // Elided to the widest card less 220 pixels, which are left for the dots, the margins and the
    // button. The font is set first because the cut is measured with it.
    title->setText(title->fontMetrics().elidedText(m_title, Qt::ElideRight, kMaxWidth - 220));
    barLayout->addWidget(title, 1);
    auto *close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("toolRunClose"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton{color:#C9D4E5;border:none;padding:4px 10px;}"));
    connect(close, &QPushButton::clicked, this, &ToolRunDetailDialog::dismiss);
    barLayout->addWidget(close);
    layout->addWidget(bar);

    auto *body = new QPlainTextEdit;
    m_text = body;
    body->setObjectName(QStringLiteral("toolRunBody"));
    body->setReadOnly(true);
    body->setFont(mono(15));
    body->setFrameShape(QFrame::NoFrame);
    body->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;color:#B8C7E0;padding:16px 18px;}"));
    layout->addWidget(body, 1);
    // The first screenfuls at once, the rest in pieces while it is shown.
    const qsizetype first = pieceEnd(0, kFirstPieceChars);
    body->setPlainText(m_body.left(first));
    if (first < m_body.size()) {
        // Filled out of sight, so the visible text is not laid out again for each piece.
        // QPlainTextEdit accepts only a document with this layout class, and the same font and
        // margin keep the lines in place at the swap. As a child of the dialog it is freed if the
        // dialog closes midway.
        m_building = new QTextDocument(this);
        m_building->setDocumentLayout(new QPlainTextDocumentLayout(m_building));
        m_building->setDefaultFont(body->document()->defaultFont());
        m_building->setDocumentMargin(body->document()->documentMargin());
        QTimer::singleShot(0, this, &ToolRunDetailDialog::fillMore);
    } else {
        m_filledTo = first;
    }

    // The layer is not in a layout, so it learns of a new window size only through this filter.
    if (window)
        window->installEventFilter(this);
}

// Returns where the piece starting at `from` ends, exclusive. For size 10 and a line break at 7
// the first piece is 0 to 7, and the next begins with the break itself. The size must be above 1,
// or a surrogate pair could yield an empty piece.
qsizetype ToolRunDetailDialog::pieceEnd(qsizetype from, qsizetype size) const
{
    if (m_body.size() - from <= size)
        return m_body.size();
    // Up to a line break, so every piece adds whole lines; a piece with
    // no break in it is cut where it is, between two characters.
    const qsizetype limit = from + size;
    const qsizetype breakAt = m_body.lastIndexOf(u'\n', limit);
    // A break at `from` is the one that ended the previous piece; returning it would add nothing
    // and the filling would stand still.
    if (breakAt > from)
        return breakAt;
    // A low surrogate at the limit belongs to the character before it, so the cut moves back by
    // one and the pair stays whole.
    return m_body.at(limit).isLowSurrogate() ? limit - 1 : limit;
}

void ToolRunDetailDialog::fillMore()
{
    if (m_closed || filled() || !m_building)
        return;
    QElapsedTimer spent;
    spent.start();
    QTextCursor cursor(m_building);
    cursor.movePosition(QTextCursor::End);
    // The time is checked between pieces, so a round can overrun its budget by the piece in hand.
    while (!filled() && spent.elapsed() < kFillBudgetMs) {
        const qsizetype end = pieceEnd(m_filledTo, kFillPieceChars);
        cursor.insertText(QStringView(m_body).sliced(m_filledTo, end - m_filledTo).toString());
        m_filledTo = end;
    }
    // A zero timer queues the next round behind waiting events, so the dialog keeps painting and
    // answering input.
    if (!filled()) {
        QTimer::singleShot(0, this, &ToolRunDetailDialog::fillMore);
        return;
    }
    // The whole text takes the place of its start where the reader is.
    // The view's own first document goes with the swap.
    const int at = m_text->verticalScrollBar()->value();
    // Leaves m_building null, which makes any further call return at the top.
    m_text->setDocument(std::exchange(m_building, nullptr));
    // The first piece is the beginning of the same text, so the old scroll value points at the
    // same line.
    m_text->verticalScrollBar()->setValue(at);
}

// Until the swap this is just the first piece of a long body.
QString ToolRunDetailDialog::shownBodyText() const
{
    return m_text->toPlainText();
}

QRect ToolRunDetailDialog::cardGeometry() const
{
    return m_card->geometry();
}

// Placed before it is shown, so the first paint has the right size. The focus brings Escape to
// keyPressEvent().
void ToolRunDetailDialog::open()
{
    place();
    show();
    raise();
    setFocus();
}

// m_closed lets closed() go out once, however often this is called. Deletion is deferred, so the
// slots and the button whose click led here still find the dialog alive.
void ToolRunDetailDialog::dismiss()
{
    if (m_closed)
        return;
    m_closed = true;
    hide();
    emit closed();
    deleteLater();
}

void ToolRunDetailDialog::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    setGeometry(window->rect());
    // 20 px from the window's edges at most, centred.
    const int w = std::max(0, std::min(kMaxWidth, width() - 2 * kInset));
    // With an inset of 20, a window 500 high leaves at most 460, centred from 20. A window smaller
    // than both insets gives 0 instead of a negative size.
    const int h = std::max(0, std::min(kMaxHeight, height() - 2 * kInset));
    m_card->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

bool ToolRunDetailDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && !m_closed)
        place();
    return ModalLayer::eventFilter(watched, event);
}

void ToolRunDetailDialog::mousePressEvent(QMouseEvent *event)
{
    // A tap anywhere beside the window closes it.
    if (!m_card->geometry().contains(event->position().toPoint()))
        dismiss();
    // Accepted on the card as well, so a press does not pass through to the page below.
    event->accept();
}

void ToolRunDetailDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    ModalLayer::keyPressEvent(event);
}

void ToolRunDetailDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Black at 96 of 255, a bit over a third, dims the page without hiding it.
    painter.fillRect(rect(), QColor(0, 0, 0, 96));
}

} // namespace zl
