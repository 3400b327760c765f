/*
 * Paints a terminal model into a scroll area and passes keys, pasted text and committed input to
 * it. The model's damage callback starts a one-shot timer, whose timeout takes the damage,
 * corrects the scroll position and repaints the rows concerned. A row of the view is the model's
 * row plus m_scrollBack, and negative model rows are history. Selection ends are kept as running
 * line numbers, so they stay on their text while output scrolls. Cell sizes must be computed
 * before the grid or any position, and the model must outlive the view.
 */
#include "widgets/terminal/terminal_view.h"

#include "platform/terminal/terminal_model.h"
#include "widgets/theme/no_scrollbar_behavior.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zl {

namespace {

// Code 0 is a cell without a character and is drawn as a blank, so gaps between words do not break
// a run.
bool isRunChar(std::uint32_t code)
{
    // Printable ASCII lines up in any monospace font, so it is drawn in runs;
    // everything else is drawn cell by cell, as fallback fonts may be wider.
    return code == 0 || (code >= 0x20 && code < 0x7F);
}

// The first character of a cell decides, so a letter with combining marks counts as the letter. An
// empty cell ends a word; slashes, dots, dashes and colons do not, so a double click takes a whole
// file path.
bool isWordChar(const std::u32string &chars)
{
    if (chars.empty())
        return false;
    static const std::u32string delimiters = U" \t()[]{}<>'\"`|;,";
    return delimiters.find(chars.front()) == std::u32string::npos;
}

// Meta is left out: the model is told of Shift, Alt and Ctrl only.
TerminalModifiers modifiersOf(const QKeyEvent *event)
{
    TerminalModifiers mods;
    if (event->modifiers() & Qt::ShiftModifier)
        mods |= TerminalModifier::Shift;
    if (event->modifiers() & Qt::AltModifier)
        mods |= TerminalModifier::Alt;
    if (event->modifiers() & Qt::ControlModifier)
        mods |= TerminalModifier::Ctrl;
    return mods;
}

// Sets key only when it returns true. Backtab becomes plain Tab here, and sendKeyToModel adds the
// Shift.
bool specialKey(int qtKey, TerminalKey &key)
{
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key = TerminalKey::Enter; return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: key = TerminalKey::Tab; return true;
    case Qt::Key_Backspace: key = TerminalKey::Backspace; return true;
    case Qt::Key_Escape: key = TerminalKey::Escape; return true;
    case Qt::Key_Up: key = TerminalKey::Up; return true;
    case Qt::Key_Down: key = TerminalKey::Down; return true;
    case Qt::Key_Left: key = TerminalKey::Left; return true;
    case Qt::Key_Right: key = TerminalKey::Right; return true;
    case Qt::Key_Insert: key = TerminalKey::Insert; return true;
    case Qt::Key_Delete: key = TerminalKey::Delete; return true;
    case Qt::Key_Home: key = TerminalKey::Home; return true;
    case Qt::Key_End: key = TerminalKey::End; return true;
    case Qt::Key_PageUp: key = TerminalKey::PageUp; return true;
    case Qt::Key_PageDown: key = TerminalKey::PageDown; return true;
    default: break;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
        // Relies on TerminalKey listing F1 to F12 in a row, as Qt does: F5 is F1 + 4.
        key = TerminalKey(int(TerminalKey::F1) + (qtKey - Qt::Key_F1));
        return true;
    }
    return false;
}

// Shift is required because Ctrl+C alone belongs to the shell and is sent to the model.
bool isCopyShortcut(const QKeyEvent *e)
{
    return e->key() == Qt::Key_C && (e->modifiers() & Qt::ControlModifier) && (e->modifiers() & Qt::ShiftModifier);
}

bool isPasteShortcut(const QKeyEvent *e)
{
    return e->key() == Qt::Key_V && (e->modifiers() & Qt::ControlModifier) && (e->modifiers() & Qt::ShiftModifier);
}

} // namespace

TerminalView::TerminalView(TerminalModel *model, QWidget *parent)
    : QAbstractScrollArea(parent), m_model(model), m_theme(TerminalTheme::dark())
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setProperty(NoScrollbarBehavior::kNoDragScrollProperty, true);
    viewport()->setAutoFillBackground(false);
    // The view fills every pixel it is asked to paint, so nothing behind it
    // has to be painted first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, m_drawsBackground);
    viewport()->setCursor(Qt::IBeamCursor);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(174, 175, 173, 110); border-radius: 4px; min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TerminalView::onScrollBarMoved);

    // One shot for each request: new damage starts it again, so an idle terminal wakes nothing up.
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setInterval(kFrameIntervalMs);
    connect(&m_frameTimer, &QTimer::timeout, this, &TerminalView::paintFrame);
    m_model->setDamageCallback([this] { scheduleFrame(); });
    // Kept so that applyDamage can tell when the program switches between the main and the
    // alternate screen.
    m_lastAltScreen = m_model->screen().altScreen();

    // The cell size is worked out here because the grid and the mouse positions divide by it. The
    // grid itself waits for showEvent, as updateGrid does nothing for a hidden view.
    updateMetrics();
    syncScrollBar();
}

TerminalView::~TerminalView()
{
    // The callback holds a pointer to this view and must not be called once the view is gone.
    m_model->setDamageCallback({});
}

void TerminalView::setTheme(const TerminalTheme &theme)
{
    m_theme = theme;
    // The grid is counted in cells, so the new cell size has to be known first. The repaint at the
    // end is needed even when the grid stays the same, since the colours may differ.
    updateMetrics();
    updateGrid();
    viewport()->update();
}

void TerminalView::setDrawsBackground(bool draws)
{
    m_drawsBackground = draws;
    // The attribute must agree with what paintEvent fills: if the view claimed to be opaque but
    // left its background out, old pixels would stay behind the text.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, draws);
    viewport()->update();
}

void TerminalView::setTextInputEnabled(bool enabled)
{
    setAttribute(Qt::WA_InputMethodEnabled, enabled);
}

// Derives from the theme's font the cell size, the four styles, the ASCII glyph tables and the
// baseline. Glyphs shaped with the old fonts are dropped here too, so a font change has to go
// through this method.
void TerminalView::updateMetrics()
{
    QFont base = m_theme.font();
    const QFontMetricsF probe(base);
    // The advance over many characters, so that rounding is not hidden in one.
    const qreal advance = probe.horizontalAdvance(QString(100, QLatin1Char('W'))) / 100.0;
    // With an advance of 7.8 the cell is 8 wide and the spacing below 0.2, so a run of ten
    // characters covers 80 pixels, not 78, and stays on the grid.
    m_cellWidth = std::max(1, int(std::lround(advance)));
    // 13 pixels at a line height of 1.2 make 15.6, rounded up to 16.
    m_cellHeight = std::max(1, int(std::ceil(m_theme.fontPixelSize * m_theme.lineHeight)));
    // Runs of text must advance by exactly one cell per character.
    const qreal spacing = m_cellWidth - advance;
    // Bit 0 is bold and bit 1 italic, so entry 3 is both. m_metrics and m_ascii keep the same
    // order, and a style number indexes all three.
    for (int i = 0; i < 4; ++i) {
        QFont f = base;
        f.setBold(i & 1);
        f.setItalic(i & 2);
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        m_fonts[i] = f;
    }
    m_metrics.clear();
    m_shaped.clear();
    for (const QFont &f : m_fonts)
        m_metrics.emplace_back(f);
    QString ascii;
    for (char c = 0x20; c < 0x7F; ++c)
        ascii.append(QLatin1Char(c));
    for (int i = 0; i < 4; ++i) {
        AsciiGlyphs &glyphs = m_ascii[i];
        glyphs.font = QRawFont::fromFont(m_fonts[i]);
        const QList<quint32> indexes = glyphs.font.glyphIndexesForString(ascii);
        // Glyph 0 stands for a missing character. A font lacking even one of the 95 is not used
        // through the table; drawCells then calls drawText, which can fall back to other fonts.
        glyphs.usable = glyphs.font.isValid() && indexes.size() == qsizetype(glyphs.index.size())
            && std::none_of(indexes.begin(), indexes.end(), [](quint32 g) { return g == 0; });
        if (glyphs.usable)
            std::copy(indexes.begin(), indexes.end(), glyphs.index.begin());
    }
    const QFontMetricsF &fm = m_metrics[0];
    // Centres the text in the cell: 16 high with ascent 12 and descent 3 leaves 1 over, so the
    // baseline is at 0.5 + 12 = 12.5.
    m_baseline = (m_cellHeight - (fm.ascent() + fm.descent())) / 2.0 + fm.ascent();
}

void TerminalView::updateGrid()
{
    // A view not shown has no size of its own yet (on a tab not opened it
    // keeps a default of a few columns), and one laid out without room for a
    // single cell has not settled: the model keeps its size, and output
    // meanwhile its line length, until the view has a real one.
    if (!isVisible())
        return;
    // The padding counts on both sides, and whole-number division leaves a partial cell at the
    // right or bottom unused.
    const int cols = (viewport()->width() - 2 * kPadding) / m_cellWidth;
    const int rows = (viewport()->height() - 2 * kPadding) / m_cellHeight;
    if (cols < 1 || rows < 1)
        return;
    // Resizing by a few pixels often leaves the grid as it was; stopping here keeps the model and
    // the listeners of terminalResized from hearing of it.
    if (rows == m_model->rows() && cols == m_model->cols())
        return;
    // The model changes first, so the damage taken next and the receivers of the signal meet the
    // new size.
    m_model->resize(rows, cols);
    flushDamage();
    emit terminalResized(rows, cols);
}

void TerminalView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateGrid();
}

// A size set while the view was hidden was passed over by updateGrid, so the grid is brought up to
// date once the view is visible.
void TerminalView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    updateGrid();
}

// ---- damage and scrolling

void TerminalView::scheduleFrame()
{
    // A running timer is not restarted, so steady output cannot keep putting the frame off.
    if (m_frameTimer.isActive())
        return;
    // Twenty times the last frame: a typed key's frame comes after 16 ms, a
    // flood of output is not slowed down by repainting the whole screen.
    const qint64 interval = m_lastFrameNs * 20 / 1'000'000;
    // A last frame of 2 ms gives a wait of 40 ms, so painting takes about a twentieth of the time,
    // until the upper limit shortens the wait for very slow frames.
    m_frameTimer.start(int(std::clamp<qint64>(interval, kFrameIntervalMs, kMaxFrameIntervalMs)));
}

void TerminalView::flushDamage()
{
    // The damage is taken now, so a frame already waiting has nothing left to do.
    m_frameTimer.stop();
    applyDamage();
}

void TerminalView::paintFrame()
{
    // The whole frame is timed, not only the drawing: Qt's repaint of the
    // region and the backing store's flush cost as much again on some displays.
    QElapsedTimer timer;
    timer.start();
    // Painting must happen inside this call: an ordinary update would only be queued, and the time
    // read below would miss it.
    applyDamage(PaintNow::Yes);
    m_lastFrameNs = timer.nsecsElapsed();
}

// Turns the model's damage into a region of the viewport. The scroll position is settled before
// the region is worked out, because the place of a damaged row depends on it.
void TerminalView::applyDamage(PaintNow now)
{
    const TerminalScreen &screen = m_model->screen();
    const TerminalScreen::Damage damage = m_model->takeDamage();
    bool full = damage.all;
    // The two screens hold different text, so a selection or scroll position made on one means
    // nothing on the other.
    if (screen.altScreen() != m_lastAltScreen) {
        m_lastAltScreen = screen.altScreen();
        m_selAnchor = m_selHead = {};
        m_scrollBack = 0;
        full = true;
    }
    // At zero the view follows the output and stays there. Scrolled back by 10 when 3 lines enter
    // the history, it goes to 13 and shows the same text.
    if (m_scrollBack > 0 && damage.historyAdded > 0) {
        // Keep the lines the user is reading where they are.
        m_scrollBack += damage.historyAdded;
        full = true;
    }
    // The history may hold fewer lines than the view is scrolled back, for instance after lines
    // were dropped; the view then stops at the oldest one.
    m_scrollBack = std::min(m_scrollBack, screen.historySize());
    syncScrollBar();
    QRegion dirty;
    if (full) {
        dirty = viewport()->rect();
    } else {
        const int rows = int(damage.rows.size());
        // Joins neighbouring damaged rows into one rectangle: rows 2, 3, 4 and 9 give one of three
        // rows and one of a single row. Damage counts rows of the screen, so m_scrollBack is added
        // to find them in the view; rowsRect cuts off what has moved below it.
        for (int r = 0; r < rows;) {
            if (!damage.rows[r]) {
                ++r;
                continue;
            }
            const int first = r;
            while (r < rows && damage.rows[r])
                ++r;
            dirty += rowsRect(first + m_scrollBack, r - first);
        }
    }
    if (dirty.isEmpty())
        return;
    if (now == PaintNow::Yes)
        viewport()->repaint(dirty);
    else
        viewport()->update(dirty);
}

// Covers the full width, side padding included. When the range ends at the last row, the rectangle
// reaches the viewport's lower edge, so the strip too small for another row is repainted as well.
// A range starting below the grid gives an empty rectangle; firstRow must not be negative.
QRect TerminalView::rowsRect(int firstRow, int count) const
{
    const int rows = m_model->rows();
    if (firstRow >= rows)
        return {};
    count = std::min(count, rows - firstRow);
    const int top = kPadding + firstRow * m_cellHeight;
    const int bottom = firstRow + count == rows ? viewport()->height() : top + count * m_cellHeight;
    return QRect(0, top, viewport()->width(), bottom - top);
}

void TerminalView::updateRows(int firstRow, int count)
{
    const QRect rect = rowsRect(firstRow, count);
    if (!rect.isEmpty())
        viewport()->update(rect);
}

void TerminalView::syncScrollBar()
{
    const int history = m_model->screen().historySize();
    // Changing the range or value emits valueChanged, and onScrollBarMoved would take the
    // half-updated bar for a user's move. The flag shuts those signals out.
    m_syncingScrollBar = true;
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, history);
    bar->setPageStep(m_model->rows());
    bar->setSingleStep(1);
    // The bar counts from the oldest line down and m_scrollBack from the bottom up: with 100 lines
    // of history, 30 back is value 70.
    bar->setValue(history - m_scrollBack);
    m_syncingScrollBar = false;
}

void TerminalView::onScrollBarMoved(int value)
{
    if (m_syncingScrollBar)
        return;
    const int back = std::clamp(m_model->screen().historySize() - value, 0, m_model->screen().historySize());
    if (back == m_scrollBack)
        return;
    m_scrollBack = back;
    viewport()->update();
}

// Called after keys, committed text and pastes, so that typing brings the prompt back into view.
// The early return spares a full repaint for each key typed at the bottom.
void TerminalView::scrollToBottom()
{
    if (m_scrollBack == 0)
        return;
    m_scrollBack = 0;
    syncScrollBar();
    viewport()->update();
}

// ---- keys

bool TerminalView::focusNextPrevChild(bool)
{
    // Tab belongs to the shell (completion), never to the focus chain.
    return false;
}

// Gets keys ahead of Qt's own handling. The hook sees presses and releases first and ends the
// matter by returning true. Tab goes straight to keyPressEvent, because QWidget would first try to
// move the focus with it.
bool TerminalView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_keyHook && m_keyHook(key)) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            keyPressEvent(key);
            return true;
        }
        break;
    }
    case QEvent::ShortcutOverride: {
        // Keys typed into the terminal are the shell's, not the window's shortcuts.
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepting the override makes Qt deliver the key as an ordinary press, which then passes
        // through the key hook and keyPressEvent. Modifier keys on their own are left to the base
        // class.
        switch (key->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_AltGr:
            break;
        default:
            event->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QAbstractScrollArea::event(event);
}

// Copy, paste and paging are tested first, since sendKeyToModel would take the same keys for the
// shell. A key that nobody uses is ignored and so passes to the parent widget.
void TerminalView::keyPressEvent(QKeyEvent *event)
{
    if (isCopyShortcut(event)) {
        copySelection();
        event->accept();
        return;
    }
    if (isPasteShortcut(event)) {
        pasteClipboard();
        event->accept();
        return;
    }
    if (event->modifiers() == Qt::ShiftModifier
        && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        QScrollBar *bar = verticalScrollBar();
        // Moves one row less than a screenful, 23 for 24 rows, so one line stays visible as a
        // guide. The bar limits the value, and its signal does the scrolling.
        bar->setValue(bar->value() + (event->key() == Qt::Key_PageUp ? -1 : 1) * std::max(1, m_model->rows() - 1));
        event->accept();
        return;
    }
    if (sendKeyToModel(event)) {
        scrollToBottom();
        event->accept();
        return;
    }
    event->ignore();
}

void TerminalView::keyReleaseEvent(QKeyEvent *event)
{
    // Releases send nothing; accepting them keeps them from the parent widgets.
    event->accept();
}

// Picks the form in which the model gets a key: a named key, a character with modifiers, or plain
// text. The order matters: named keys come first because Enter or Escape also carry text, and
// AltGr must be seen before Ctrl and Alt are tested singly. False means that nothing was sent.
bool TerminalView::sendKeyToModel(QKeyEvent *event)
{
    TerminalModifiers mods = modifiersOf(event);
    TerminalKey key;
    if (specialKey(event->key(), key)) {
        // Qt turns Shift+Tab into a key of its own, and specialKey has made it Tab again, so the
        // Shift is put back.
        if (event->key() == Qt::Key_Backtab)
            mods |= TerminalModifier::Shift;
        m_model->sendKey(key, mods);
        return true;
    }
    const QString text = event->text();
    const bool ctrl = mods & TerminalModifier::Ctrl;
    const bool alt = mods & TerminalModifier::Alt;
    // AltGr arrives as Ctrl+Alt with the character it makes.
    if (ctrl && alt && !text.isEmpty() && text.at(0).isPrint()) {
        m_model->sendText(text);
        return true;
    }
    // With Ctrl the text is usually a control character or empty, so the key code is used: Ctrl+C
    // is sent as 'a' + 2 = 'c' with the Ctrl flag.
    if (ctrl) {
        const int k = event->key();
        // Letters go out in lower case whether or not Shift is held; Shift is seen only in mods.
        if (k >= Qt::Key_A && k <= Qt::Key_Z) {
            m_model->sendChar(char32_t('a' + (k - Qt::Key_A)), mods);
            return true;
        }
        // In this range Qt's key codes equal the ASCII characters, so Ctrl+[ is sent as '['.
        if (k >= 0x20 && k < 0x7F) {
            m_model->sendChar(char32_t(k), mods);
            return true;
        }
        return false;
    }
    if (text.isEmpty())
        return false;
    // Joins surrogate pairs, so an emoji made of two UTF-16 units counts as one character in the
    // tests below.
    const QList<uint> chars = text.toUcs4();
    if (alt) {
        m_model->sendChar(char32_t(chars.first()), mods);
        return true;
    }
    if (chars.size() == 1 && chars.first() < 0x20)
        return false;   // control characters come from the keys above
    m_model->sendText(text);
    return true;
}

void TerminalView::inputMethodEvent(QInputMethodEvent *event)
{
    // Text still being composed is not sent; the model hears only what was committed.
    if (!event->commitString().isEmpty()) {
        m_model->sendText(event->commitString());
        scrollToBottom();
    }
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const TerminalModel::Position cursor = m_model->cursor();
    switch (query) {
    case Qt::ImCursorRectangle:
        // The input method places its window by this rectangle. cellRect counts from the viewport,
        // while the answer must be in the view's own coordinates, hence the shift.
        return cellRect(cursor.row + m_scrollBack, cursor.col, 1).translated(viewport()->pos());
    case Qt::ImEnabled:
        return testAttribute(Qt::WA_InputMethodEnabled);
    case Qt::ImFont:
        return m_fonts[0];
    case Qt::ImHints:
        return int(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// The cursor is painted only while the view has the focus, so its row is repainted when the focus
// comes, and again in focusOutEvent when it goes.
void TerminalView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    const TerminalModel::Position c = m_model->cursor();
    updateRows(c.row + m_scrollBack, 1);
}

void TerminalView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    const TerminalModel::Position c = m_model->cursor();
    updateRows(c.row + m_scrollBack, 1);
}

// ---- selection, copy and paste

std::int64_t TerminalView::lineNumberOfIndex(int index) const
{
    const TerminalScreen &s = m_model->screen();
    return s.linesDropped() + s.historySize() + index;
}

int TerminalView::indexOfLineNumber(std::int64_t line) const
{
    // For a line already dropped the result lies below -historySize, so a caller with an old line
    // number has to check it, as selectedText does.
    const TerminalScreen &s = m_model->screen();
    return int(line - s.linesDropped() - s.historySize());
}

// With boundary set, the column is the nearest edge between cells, as the ends of a selection
// need; without it, the cell under the pointer. In cells 8 wide, a point 13 pixels past the
// padding is at 1.625: edge 2, but cell 1. The column can equal cols, the edge after the last
// cell. Points outside the grid are held to its border rows and columns, so a drag may leave the
// view.
TerminalView::Point TerminalView::pointAt(const QPoint &pos, bool boundary) const
{
    const int row = std::clamp((pos.y() - kPadding) / m_cellHeight, 0, m_model->rows() - 1);
    const qreal x = qreal(pos.x() - kPadding) / m_cellWidth;
    const int col = boundary ? int(std::lround(x)) : int(std::floor(x));
    return {lineNumberOfIndex(row - m_scrollBack), std::clamp(col, 0, m_model->cols())};
}

// The row counts from the top of the view, so callers add m_scrollBack first. The result may lie
// outside the viewport.
QRect TerminalView::cellRect(int visibleRow, int col, int width) const
{
    return QRect(kPadding + col * m_cellWidth, kPadding + visibleRow * m_cellHeight, width * m_cellWidth,
                 m_cellHeight);
}

bool TerminalView::hasSelection() const
{
    // A plain click puts both ends in one place, which counts as no selection.
    return m_selAnchor != m_selHead;
}

QString TerminalView::selectedText() const
{
    if (!hasSelection())
        return {};
    // A drag may run upwards, so the ends are put in order before use.
    const Point from = std::min(m_selAnchor, m_selHead);
    const Point to = std::max(m_selAnchor, m_selHead);
    const int oldest = -m_model->screen().historySize();
    int fromIndex = indexOfLineNumber(from.line);
    int fromCol = from.col;
    // The first selected lines may have left the history since. The text then begins at the first
    // column of the oldest line kept, and there is none once the last selected line is gone too.
    if (fromIndex < oldest) {
        fromIndex = oldest;
        fromCol = 0;
    }
    const int toIndex = indexOfLineNumber(to.line);
    if (toIndex < oldest)
        return {};
    return m_model->text(fromIndex, fromCol, toIndex, to.col);
}

void TerminalView::clearSelection()
{
    if (!hasSelection())
        return;
    m_selAnchor = m_selHead = {};
    viewport()->update();
}

void TerminalView::copySelection()
{
    const QString text = selectedText();
    // Copying with nothing selected leaves the clipboard as it was.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TerminalView::pasteClipboard()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    m_model->paste(text);
    scrollToBottom();
}

void TerminalView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Both ends start at the press, which drops the earlier selection; moving the pointer then
    // shifts only m_selHead.
    m_selAnchor = m_selHead = pointAt(event->position().toPoint(), true);
    m_selecting = true;
    viewport()->update();
    event->accept();
}

void TerminalView::mouseMoveEvent(QMouseEvent *event)
{
    // After a double click m_selecting is off, so a small movement before the release does not
    // change the selected word.
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint pos = event->position().toPoint();
    QScrollBar *bar = verticalScrollBar();
    // The bar moves before the point is taken: its signal changes m_scrollBack at once, so the new
    // end falls on the line just brought into view.
    if (pos.y() < 0)
        bar->setValue(bar->value() - 1);
    else if (pos.y() > viewport()->height())
        bar->setValue(bar->value() + 1);
    m_selHead = pointAt(pos, true);
    viewport()->update();
    event->accept();
}

void TerminalView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_selecting)
        return;
    m_selecting = false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Only some platforms, such as X11, have this second clipboard, which the middle button
    // pastes. The ordinary clipboard is left alone.
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
    event->accept();
}

// Selects the word under the pointer by growing from the clicked cell both ways. It stays within
// one line, so a word wrapped onto the next is taken only up to the edge. A click on a delimiter
// or an empty cell leaves the selection as it is.
void TerminalView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Point at = pointAt(event->position().toPoint(), false);
    const TerminalScreen &screen = m_model->screen();
    const TerminalLine &line = screen.line(indexOfLineNumber(at.line));
    if (!isWordChar(screen.cellChars(line.cell(at.col))))
        return;
    int start = at.col;
    int end = at.col + 1;
    // The second half of a wide character counts as part of the word without its text being looked
    // at, so a word of CJK characters is not cut after its first one.
    auto wordAt = [&](int c) {
        const TerminalCell &cell = line.cell(c);
        return cell.isWideTail() || isWordChar(screen.cellChars(cell));
    };
    while (start > 0 && wordAt(start - 1))
        --start;
    while (end < line.length() && wordAt(end))
        ++end;
    m_selAnchor = {at.line, start};
    m_selHead = {at.line, end};
    // The release that follows must not be taken for the end of a drag.
    m_selecting = false;
    viewport()->update();
    event->accept();
}

void TerminalView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(QStringLiteral("复制"), this, &TerminalView::copySelection);
    copy->setEnabled(hasSelection());
    QAction *paste = menu.addAction(QStringLiteral("粘贴"), this, &TerminalView::pasteClipboard);
    paste->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    menu.exec(event->globalPos());
    event->accept();
}

// ---- painting

void TerminalView::paintEvent(QPaintEvent *event)
{
    // Paints in layers: the ground, each row's cells with the selection over them, and the cursor
    // last. As selection and block cursor lie over the text, their colours need some transparency
    // or they would hide it.
    QPainter p(viewport());
    const QRect clip = event->rect();
    if (m_drawsBackground)
        p.fillRect(clip, m_model->reverseVideo() ? m_theme.foreground : m_theme.background);

    const int rows = m_model->rows();
    const int cols = m_model->cols();
    // The painted area may lie in the padding or in the strip below the last row, so both ends are
    // held to the grid.
    const int first = std::clamp((clip.top() - kPadding) / m_cellHeight, 0, rows - 1);
    const int last = std::clamp((clip.bottom() - kPadding) / m_cellHeight, 0, rows - 1);
    const TerminalScreen &screen = m_model->screen();
    for (int vr = first; vr <= last; ++vr) {
        // Scrolled back by 3, the top row of the view shows line -3, the third line up in the
        // history.
        drawLine(p, screen.line(vr - m_scrollBack), vr, cols);
        drawSelection(p, vr);
    }
    drawCursor(p);
}

void TerminalView::drawLine(QPainter &p, const TerminalLine &line, int visibleRow, int cols)
{
    const qreal top = kPadding + visibleRow * m_cellHeight;
    if (line.size == TerminalLine::Size::Normal) {
        // Whole pixels there and back, cheaper than saving the painter's state.
        p.translate(kPadding, top);
        drawCells(p, line, cols, 0);
        p.translate(-kPadding, -top);
        return;
    }
    // Double-width lines show half the columns at twice the width; double
    // height shows the top or the bottom half of text twice as tall.
    p.save();
    // Set before scaling, in plain pixels: enlarged text would otherwise spill into the
    // neighbouring rows or past the last column.
    p.setClipRect(QRectF(kPadding, top, cols * m_cellWidth, m_cellHeight), Qt::IntersectClip);
    p.translate(kPadding, top);
    if (line.size == TerminalLine::Size::DoubleWidth) {
        p.scale(2, 1);
    } else {
        p.scale(2, 2);
        // Half a cell up becomes a whole cell after the doubling, which brings the lower half of
        // the text onto this row.
        if (line.size == TerminalLine::Size::DoubleHeightBottom)
            p.translate(0, -m_cellHeight / 2.0);
    }
    // Rounded up for an odd width: 81 columns draw 41 cells, and the clip cuts the last one in
    // half.
    drawCells(p, line, (cols + 1) / 2, 0);
    p.restore();
}

// Draws from x 0 in the painter's current coordinates, so the shift and scale set by drawLine
// apply. The backgrounds are finished before the first character, so that a glyph reaching into
// the next cell is not painted over by that cell's fill.
void TerminalView::drawCells(QPainter &p, const TerminalLine &line, int cols, qreal y)
{
    // The cells are read by plain pointer below, so the count must not go past the end of a line
    // shorter than the grid.
    cols = std::min(cols, line.length());
    const TerminalCell *cells = line.cells.data();
    const bool reverse = m_model->reverseVideo();
    auto colours = [&](const TerminalCell &c) {
        QColor fg = m_theme.resolve(c.fg, true);
        QColor bg = m_theme.resolve(c.bg, false);
        // A cell's own inversion and the screen's reverse mode cancel each other: the colours swap
        // only when exactly one is on.
        if (bool(c.inverse) != reverse)
            std::swap(fg, bg);
        return std::pair{fg, bg};
    };
    auto paintsBackground = [&](const TerminalCell &c) {
        return !c.bg.isDefault() || bool(c.inverse) != reverse;
    };

    // Backgrounds, in runs of one colour.
    for (int c = 0; c < cols;) {
        const TerminalCell &start = cells[c];
        const int from = c;
        while (c < cols && cells[c].bg == start.bg && cells[c].inverse == start.inverse
               && (!start.inverse || cells[c].fg == start.fg))
            ++c;
        // Cells of the default background are skipped, as paintEvent has filled it already. In
        // reverse mode that fill was the foreground colour, so a cell whose two inversions cancel
        // has to be painted even with the default background.
        if (paintsBackground(start) || (reverse && m_drawsBackground))
            p.fillRect(QRectF(from * m_cellWidth, y, (c - from) * m_cellWidth, m_cellHeight), colours(start).second);
    }

    // Text: runs of ASCII with one style, other characters one by one. Glyph
    // runs carry their own font; the painter's font and pen change only when
    // the next run needs another.
    const QFont *currentFont = nullptr;
    // Fonts are told apart by address, so those passed in must stay in place while the line is
    // drawn.
    const auto useFont = [&](const QFont &font) {
        if (&font != currentFont) {
            p.setFont(font);
            currentFont = &font;
        }
    };
    QColor currentPen;
    const AsciiGlyphs *currentRunFont = nullptr;
    // In a cell 16 high the underline is at 14.5, and underline value 2 adds another at 12.5.
    // Plain rectangles cover blanks as well, so a line under several words has no gaps.
    auto decorate = [&](const TerminalCell &c, qreal x, qreal width, const QColor &fg) {
        if (c.underline) {
            const qreal uy = y + m_cellHeight - 1.5;
            p.fillRect(QRectF(x, uy, width, 1), fg);
            if (c.underline == 2)
                p.fillRect(QRectF(x, uy - 2, width, 1), fg);
        }
        if (c.strike)
            p.fillRect(QRectF(x, y + m_cellHeight / 2.0, width, 1), fg);
    };
    for (int c = 0; c < cols;) {
        const TerminalCell &start = cells[c];
        // A wide character's second half was covered along with its first. A blank is passed over
        // only if it carries no line to draw.
        if (start.isWideTail() || (start.isBlank() && !start.underline && !start.strike)) {
            ++c;
            continue;
        }
        const QColor fg = colours(start).first;
        // currentPen starts out invalid, so the first character sets the pen whatever its colour.
        if (fg != currentPen || !currentPen.isValid()) {
            p.setPen(fg);
            currentPen = fg;
        }
        const qreal x = c * m_cellWidth;
        const int style = styleOf(start.bold, start.italic);
        if (isRunChar(start.code) && start.width == 1) {
            const int from = c;
            // The run is drawn with the first cell's style and colour, so it ends where the style
            // changes and at a wide or non-ASCII character.
            while (c < cols && cells[c].width == 1 && isRunChar(cells[c].code) && cells[c].sameStyle(start))
                ++c;
            const AsciiGlyphs &glyphs = m_ascii[style];
            if (glyphs.usable) {
                // Blanks inside the run keep their cell; they need no glyph.
                m_runGlyphs.clear();
                m_runPositions.clear();
                for (int i = from; i < c; ++i) {
                    const std::uint32_t code = cells[i].code;
                    if (code > 0x20) {
                        // The table starts at the space, so 'A' (0x41) is entry 33. Positions
                        // count whole cells from the start of the run, which keeps the glyphs on
                        // the grid without letter spacing.
                        m_runGlyphs.push_back(glyphs.index[code - 0x20]);
                        m_runPositions.emplace_back(qreal(i - from) * m_cellWidth, 0);
                    }
                }
                if (!m_runGlyphs.empty()) {
                    if (currentRunFont != &glyphs) {
                        m_run.setRawFont(glyphs.font);
                        currentRunFont = &glyphs;
                    }
                    // The run only points at the two arrays, so they must stay unchanged until it
                    // is drawn; the next run then reuses them.
                    m_run.setRawData(m_runGlyphs.data(), m_runPositions.data(), int(m_runGlyphs.size()));
                    p.drawGlyphRun(QPointF(x, y + m_baseline), m_run);
                }
            } else {
                QString run;
                for (int i = from; i < c; ++i)
                    run.append(QLatin1Char(cells[i].code ? char(cells[i].code) : ' '));
                // Here the letter spacing set in updateMetrics brings each character to the width
                // of a cell.
                useFont(fontFor(start.bold, start.italic));
                p.drawText(QPointF(x, y + m_baseline), run);
            }
            decorate(start, x, (c - from) * m_cellWidth, fg);
            continue;
        }
        const int width = start.width == 2 ? 2 : 1;
        // Codes from kClusterBase up are not characters themselves; the text they stand for is
        // fetched from the screen.
        if (start.code >= TerminalCell::kClusterBase) {
            // Characters with combining marks are rare; they are shaped each time.
            QString text;
            m_model->screen().appendCellText(text, start);
            const qreal advance = m_metrics[style].horizontalAdvance(text);
            const qreal dx = width == 2 ? std::max<qreal>(0, (2 * m_cellWidth - advance) / 2) : 0;
            useFont(fontFor(start.bold, start.italic));
            p.drawText(QPointF(x + dx, y + m_baseline), text);
        } else {
            const ShapedChar &glyphs = shaped(start.code, style);
            // Centres the glyph in its two cells: 16 pixels with an advance of 13 leave 1.5 on the
            // left. One wider than its cells starts at the left edge instead of reaching back over
            // the cell before it.
            const qreal dx = width == 2 ? std::max<qreal>(0, (2 * m_cellWidth - glyphs.advance) / 2) : 0;
            for (const QGlyphRun &run : glyphs.runs)
                p.drawGlyphRun(QPointF(x + dx, y + m_baseline), run);
        }
        decorate(start, x, width * m_cellWidth, fg);
        // Moves past both cells of a wide character.
        c += width;
    }
}

// Gives the glyphs of one character in one style, laid out on first use. The reference points into
// m_shaped, and a later call may insert or clear there, so it must be used before the next one.
const TerminalView::ShapedChar &TerminalView::shaped(std::uint32_t code, int style)
{
    // A code point fits in 21 bits, so the style goes in the bits above: 0x4E2D in bold has the
    // key 0x204E2D.
    const std::uint32_t key = code | std::uint32_t(style) << 21;
    auto it = m_shaped.constFind(key);
    if (it != m_shaped.constEnd())
        return *it;
    // Bounds the memory when output runs through many characters. Clearing costs only a new layout
    // for each character still in use.
    if (m_shaped.size() >= 8192)
        m_shaped.clear();
    const char32_t cp = code;
    const QString text = QString::fromUcs4(&cp, 1);
    ShapedChar entry;
    entry.advance = m_metrics[style].horizontalAdvance(text);
    // Laid out as drawText lays out one character, fallback fonts included;
    // the glyphs are kept relative to the baseline.
    QTextLayout layout(text, m_fonts[style]);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (line.isValid()) {
        // A layout counts from the top of the line but drawGlyphRun from the baseline, so without
        // this shift the glyphs would sit one ascent too low.
        const QPointF origin(0, line.y() + line.ascent());
        for (QGlyphRun run : line.glyphRuns()) {
            QList<QPointF> positions = run.positions();
            for (QPointF &pos : positions)
                pos -= origin;
            run.setPositions(positions);
            entry.runs.append(run);
        }
    }
    return *m_shaped.insert(key, std::move(entry));
}

void TerminalView::drawSelection(QPainter &p, int visibleRow)
{
    if (!hasSelection())
        return;
    const Point from = std::min(m_selAnchor, m_selHead);
    const Point to = std::max(m_selAnchor, m_selHead);
    const std::int64_t line = lineNumberOfIndex(visibleRow - m_scrollBack);
    if (line < from.line || line > to.line)
        return;
    const int cols = m_model->cols();
    const int start = line == from.line ? from.col : 0;
    const int end = line == to.line ? to.col : cols;
    if (end > start)
        p.fillRect(cellRect(visibleRow, start, end - start), m_theme.selection);
}

void TerminalView::drawCursor(QPainter &p)
{
    if (!hasFocus() || !m_model->cursorVisible())
        return;
    const TerminalModel::Position c = m_model->cursor();
    const int visibleRow = c.row + m_scrollBack;
    // Scrolling back pushes the cursor's row down: row 20 scrolled back by 5 is 25, outside a view
    // of 24 rows, and nothing is drawn.
    if (visibleRow >= m_model->rows() || c.col >= m_model->cols())
        return;
    const TerminalLine &line = m_model->screen().line(c.row);
    // On a wide character the cursor covers both cells.
    const int width = line.cell(c.col).width == 2 ? 2 : 1;
    const QRect cell = cellRect(visibleRow, c.col, width);
    switch (m_model->cursorShape()) {
    case TerminalModel::CursorShape::Block: p.fillRect(cell, m_theme.cursor); break;
    case TerminalModel::CursorShape::Underline:
        // QRect's bottom is the last pixel row inside the cell, so starting one above it puts the
        // two-pixel line flush with the lower edge.
        p.fillRect(QRect(cell.left(), cell.bottom() - 1, cell.width(), 2), m_theme.cursor);
        break;
    case TerminalModel::CursorShape::Bar: p.fillRect(QRect(cell.left(), cell.top(), 2, cell.height()), m_theme.cursor); break;
    }
}

} // namespace zl
