#include "pages/chat/bubble_text_view.h"

#include "widgets/theme/no_scrollbar_behavior.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zl {

namespace {

// Lines longer than this fill the widest bubble at any font used here.
constexpr qsizetype kWidestLineChars = 400;

} // namespace

BubbleTextView::BubbleTextView(int maxWidth, QWidget *parent) : QTextEdit(parent), m_maxWidth(maxWidth)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // It never scrolls: the application's scroll bar rule leaves it alone.
    setProperty(NoScrollbarBehavior::kKeepScrollBarsProperty, true);
    // A click gives it the focus, so a selection can be copied with the keys.
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit{background:transparent;border:none;}"));
    document()->setDocumentMargin(0);
    viewport()->setCursor(Qt::IBeamCursor);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
}

void BubbleTextView::applyLineHeight(QTextCursor &cursor)
{
    QTextBlockFormat format = cursor.blockFormat();
    format.setLineHeight(kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
    cursor.setBlockFormat(format);
}

void BubbleTextView::setShownText(const QString &text)
{
    if (text == m_text)
        return;
    if (!m_text.isEmpty() && text.size() > m_text.size() && text.startsWith(m_text)) {
        const qsizetype from = m_text.size();
        m_text = text;
        catchUp();
        fitWidth(from);
        return;
    }
    m_text = text;
    m_applied = text.size();
    setPlainText(text);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    applyLineHeight(cursor);
    m_naturalWidth = 0;
    m_widest = false;
    fitWidth(0);
}

void BubbleTextView::catchUp()
{
    if (caughtUp())
        return;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // New blocks take the block format of the one they split from.
    if (m_text.size() - m_applied <= kAppendAtOnceChars) {
        cursor.insertText(QStringView(m_text).sliced(m_applied).toString());
        m_applied = m_text.size();
        return;
    }
    QElapsedTimer spent;
    spent.start();
    do {
        // Whole lines where there are line breaks; never half a surrogate pair.
        qsizetype end = std::min(m_text.size(), m_applied + kAppendPieceChars);
        if (end < m_text.size()) {
            const qsizetype lineEnd = m_text.lastIndexOf(u'\n', end);
            if (lineEnd > m_applied)
                end = lineEnd;
            else if (m_text.at(end).isLowSurrogate())
                --end;
        }
        cursor.insertText(QStringView(m_text).sliced(m_applied, end - m_applied).toString());
        m_applied = end;
        // Laid out here, inside the budget, not later when it is measured.
        document()->size();
    } while (!caughtUp() && spent.elapsed() < kAppendBudgetMs);
    if (caughtUp() || m_catchUpQueued)
        return;
    m_catchUpQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_catchUpQueued = false;
        catchUp();
    });
}

void BubbleTextView::fitWidth(qsizetype from)
{
    if (m_widest)
        return;
    // Only the lines touched since `from` can widen the text.
    const QFontMetrics metrics(font());
    qsizetype start = m_text.lastIndexOf(u'\n', from > 0 ? from - 1 : 0);
    start = start < 0 ? 0 : start + 1;
    int widest = m_naturalWidth;
    while (start <= m_text.size()) {
        qsizetype end = m_text.indexOf(u'\n', start);
        if (end < 0)
            end = m_text.size();
        const qsizetype length = end - start;
        if (length > kWidestLineChars) {
            widest = m_maxWidth;
            break;
        }
        widest = std::max(widest, metrics.horizontalAdvance(m_text.mid(start, length)) + 2);
        if (widest >= m_maxWidth)
            break;
        start = end + 1;
    }
    const int natural = std::min(widest, m_maxWidth);
    m_widest = natural >= m_maxWidth;
    if (natural != m_naturalWidth) {
        m_naturalWidth = natural;
        updateGeometry();
    }
}

int BubbleTextView::heightForWidth(int width) const
{
    const int frame = 2 * frameWidth();
    const int textWidth = std::max(1, width - frame);
    if (std::abs(document()->textWidth() - textWidth) < 0.5)
        return int(std::ceil(document()->size().height())) + frame;
    // Another width than the one laid out: measure on a copy.
    const std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setTextWidth(textWidth);
    return int(std::ceil(copy->size().height())) + frame;
}

QSize BubbleTextView::sizeHint() const
{
    const int width = std::max(m_naturalWidth, 16) + 2 * frameWidth();
    return QSize(width, heightForWidth(width));
}

QSize BubbleTextView::minimumSizeHint() const
{
    // Its natural width is what it asks for, not a floor: a column narrower
    // than that wraps the text instead of cutting it off.
    return QSize(std::min(std::max(m_naturalWidth, 16), 48) + 2 * frameWidth(), fontMetrics().lineSpacing());
}

void BubbleTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // Its height follows the text at the width it was given.
    const int wanted = heightForWidth(event->size().width());
    if (wanted != event->size().height())
        updateGeometry();
}

} // namespace zl
