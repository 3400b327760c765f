#include "platform/terminal/terminal_model.h"

#include <QList>

#include <vterm.h>

#include <algorithm>
#include <cstring>

namespace zl {

namespace {

// Bytes for libvterm to read, past the input filter.
void feedVTerm(VTerm *vt, QByteArrayView bytes)
{
    vterm_input_write(vt, bytes.data(), std::size_t(bytes.size()));
}

// CUP to a 1-based row and column.
QByteArray cursorTo(int row, int col)
{
    return "\x1b[" + QByteArray::number(row) + ';' + QByteArray::number(col) + 'H';
}

VTermModifier toVTerm(TerminalModifiers modifiers)
{
    int mod = VTERM_MOD_NONE;
    if (modifiers & TerminalModifier::Shift)
        mod |= VTERM_MOD_SHIFT;
    if (modifiers & TerminalModifier::Alt)
        mod |= VTERM_MOD_ALT;
    if (modifiers & TerminalModifier::Ctrl)
        mod |= VTERM_MOD_CTRL;
    return VTermModifier(mod);
}

VTermKey toVTerm(TerminalKey key)
{
    switch (key) {
    case TerminalKey::Enter: return VTERM_KEY_ENTER;
    case TerminalKey::Tab: return VTERM_KEY_TAB;
    case TerminalKey::Backspace: return VTERM_KEY_BACKSPACE;
    case TerminalKey::Escape: return VTERM_KEY_ESCAPE;
    case TerminalKey::Up: return VTERM_KEY_UP;
    case TerminalKey::Down: return VTERM_KEY_DOWN;
    case TerminalKey::Left: return VTERM_KEY_LEFT;
    case TerminalKey::Right: return VTERM_KEY_RIGHT;
    case TerminalKey::Insert: return VTERM_KEY_INS;
    case TerminalKey::Delete: return VTERM_KEY_DEL;
    case TerminalKey::Home: return VTERM_KEY_HOME;
    case TerminalKey::End: return VTERM_KEY_END;
    case TerminalKey::PageUp: return VTERM_KEY_PAGEUP;
    case TerminalKey::PageDown: return VTERM_KEY_PAGEDOWN;
    default: break;
    }
    return VTermKey(VTERM_KEY_FUNCTION(int(key) - int(TerminalKey::F1) + 1));
}

TerminalColor toColor(const VTermColor &c)
{
    if (c.type & VTERM_COLOR_DEFAULT_MASK)
        return TerminalColor();
    if (VTERM_COLOR_IS_INDEXED(&c))
        return TerminalColor::indexed(c.indexed.idx);
    return TerminalColor::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

TerminalCell blankCell(TerminalColor bg)
{
    TerminalCell cell;
    cell.bg = bg;
    return cell;
}

bool allDigits(QByteArrayView s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The answers the terminal may give while it reads the program's output:
// device attributes, "status OK" and the cursor position. Everything else
// libvterm would answer (mode reports, setting reports) holds values the
// program chose, and is dropped.
bool isPermittedAnswer(QByteArrayView a)
{
    if (a == "\x1b[?1;2c" || a == "\x1b[>0;100;0c" || a == "\x1b[0n")
        return true;
    if (!a.startsWith("\x1b[") || !a.endsWith('R'))
        return false;
    QByteArrayView body = a.sliced(2, a.size() - 3);
    if (body.startsWith('?'))
        body = body.sliced(1);
    const qsizetype semicolon = body.indexOf(';');
    return semicolon > 0 && allDigits(body.first(semicolon)) && allDigits(body.sliced(semicolon + 1));
}

} // namespace

// Everything but the common case of putglyph below: wide characters, marks,
// protected cells, the row's edges, a new row, and halves of wide characters
// written over.
[[gnu::noinline]] int TerminalModel::putGlyph(const std::uint32_t *chars, int width, bool protectedCell, int row, int col)
{
    const int cols = this->cols();
    if (row < 0 || row >= rows() || col < 0 || col >= cols)
        return 1;
    // libvterm hands on what its width table says, -1 included for some
    // characters: every glyph takes one or two cells.
    if (width > 0) {
        m_lastGlyph[0] = chars[0];
        if (chars[0] == 0 || chars[1] == 0) {
            m_lastGlyph[1] = 0;
        } else {
            int n = 1;
            while (n < int(m_lastGlyph.size()) - 1 && chars[n]) {
                m_lastGlyph[n] = chars[n];
                ++n;
            }
            m_lastGlyph[n] = 0;
        }
        m_lastGlyphWidth = width;
    } else {
        m_lastGlyphWidth = 0;
    }
    width = std::clamp(width, 1, 2);

    if (col == 0 && m_wrapRow >= 0 && row == m_wrapRow + 1 && m_wrapEnd >= cols - 1)
        m_screen.row(m_wrapRow).wrapped = true;
    m_wrapRow = row;
    m_wrapEnd = col + width;

    TerminalCell *cells = m_screen.hotRow() == row ? m_screen.hotCells() : m_screen.makeHot(row);
    TerminalCell &target = cells[col];
    // Writing over half of a wide character blanks its other half.
    if (target.width == 0 && col > 0 && cells[col - 1].width == 2)
        cells[col - 1] = blankCell(cells[col - 1].bg);
    const int end = std::min(col + width, cols);
    if (end < cols && cells[end].width == 0)
        cells[end] = blankCell(cells[end].bg);

    const std::uint32_t code = chars[1] ? m_screen.internCluster(chars) : chars[0];
    const bool wide = width == 2 && col + 1 < cols;
    // The pen holds code 0, width 1 and no protection.
    target = m_pen;
    target.code = code;
    if (wide)
        target.width = 2;
    if (protectedCell)
        target.protect = 1;
    if (wide) {
        TerminalCell &tail = cells[col + 1];
        tail = m_pen;
        tail.width = 0;
        if (protectedCell)
            tail.protect = 1;
    }
    return 1;
}

// Trampolines from libvterm's C callbacks to the model.
struct TerminalModelCallbacks {
    static TerminalModel &self(void *user) { return *static_cast<TerminalModel *>(user); }

    // Runs once per character printed, the hottest path of the terminal. The
    // common case, one narrow character without marks inside the row being
    // written, between cells that are no halves of wide characters, stays
    // here and touches nothing else; the rest goes to putGlyph.
    static int putglyph(VTermGlyphInfo *info, VTermPos pos, void *user)
    {
        TerminalModel &m = self(user);
        const std::uint32_t *chars = info->chars;
        TerminalScreen &screen = m.m_screen;
        if (info->width == 1 && chars[1] == 0 && !info->protected_cell && pos.row == screen.hotRow()
            && unsigned(pos.col - 1) < unsigned(screen.cols() - 2)) {
            TerminalCell *cell = screen.hotCells() + pos.col;
            if (cellCodeIsLowBits() && cell[0].width != 0 && cell[1].width != 0) {
                // The pen's code is 0: the character goes into its first word,
                // built in a register, and the colours follow as they are.
                const std::uint32_t code = chars[0];
                const std::uint32_t word = cellFirstWord(m.m_pen) | (code & 0x1FFFFF);
                std::uint64_t colours;
                std::memcpy(&colours, reinterpret_cast<const char *>(&m.m_pen) + sizeof word, sizeof colours);
                std::memcpy(static_cast<void *>(cell), &word, sizeof word);
                std::memcpy(reinterpret_cast<char *>(cell) + sizeof word, &colours, sizeof colours);
                m.m_lastGlyph[0] = code;
                m.m_lastGlyph[1] = 0;
                m.m_lastGlyphWidth = 1;
                m.m_wrapRow = pos.row;
                m.m_wrapEnd = pos.col + 1;
                return 1;
            }
        }
        // A wide character the same way, when the cell after its right half
        // is no right half either.
        if (info->width == 2 && chars[1] == 0 && !info->protected_cell && pos.row == screen.hotRow()
            && unsigned(pos.col - 1) < unsigned(screen.cols() - 3)) {
            TerminalCell *cell = screen.hotCells() + pos.col;
            if (cellCodeIsLowBits() && cell[0].width != 0 && cell[2].width != 0) {
                const std::uint32_t code = chars[0];
                const std::uint32_t tail = cellFirstWord(m.m_pen) & ~cellWidthBits(3);
                const std::uint32_t lead = tail | cellWidthBits(2) | (code & 0x1FFFFF);
                std::uint64_t colours;
                std::memcpy(&colours, reinterpret_cast<const char *>(&m.m_pen) + sizeof lead, sizeof colours);
                char *bytes = reinterpret_cast<char *>(cell);
                std::memcpy(bytes, &lead, sizeof lead);
                std::memcpy(bytes + sizeof lead, &colours, sizeof colours);
                std::memcpy(bytes + sizeof(TerminalCell), &tail, sizeof tail);
                std::memcpy(bytes + sizeof(TerminalCell) + sizeof tail, &colours, sizeof colours);
                m.m_lastGlyph[0] = code;
                m.m_lastGlyph[1] = 0;
                m.m_lastGlyphWidth = 2;
                m.m_wrapRow = pos.row;
                m.m_wrapEnd = pos.col + 2;
                return 1;
            }
        }
        return m.putGlyph(chars, info->width, info->protected_cell, pos.row, pos.col);
    }
    static int movecursor(VTermPos pos, VTermPos, int, void *user)
    {
        return self(user).moveCursor(pos.row, pos.col);
    }
    static int scrollrect(VTermRect r, int downward, int rightward, void *user)
    {
        return self(user).scrollRect(r.start_row, r.end_row, r.start_col, r.end_col, downward, rightward);
    }
    static int moverect(VTermRect dest, VTermRect src, void *user)
    {
        return self(user).moveRect(dest.start_row, dest.end_row, dest.start_col, dest.end_col, src.start_row,
                                   src.start_col);
    }
    static int erase(VTermRect r, int selective, void *user)
    {
        return self(user).erase(r.start_row, r.end_row, r.start_col, r.end_col, selective != 0);
    }
    static int initpen(void *user)
    {
        self(user).m_pen = TerminalCell{};   // code 0, width 1, as putGlyph expects
        return 1;
    }
    static int setpenattr(VTermAttr attr, VTermValue *val, void *user)
    {
        TerminalCell &pen = self(user).m_pen;
        switch (attr) {
        case VTERM_ATTR_BOLD: pen.bold = val->boolean != 0; break;
        case VTERM_ATTR_UNDERLINE: pen.underline = std::clamp(val->number, 0, 3); break;
        case VTERM_ATTR_ITALIC: pen.italic = val->boolean != 0; break;
        case VTERM_ATTR_BLINK: pen.blink = val->boolean != 0; break;
        case VTERM_ATTR_REVERSE: pen.inverse = val->boolean != 0; break;
        case VTERM_ATTR_STRIKE: pen.strike = val->boolean != 0; break;
        case VTERM_ATTR_FOREGROUND: pen.fg = toColor(val->color); break;
        case VTERM_ATTR_BACKGROUND: pen.bg = toColor(val->color); break;
        default: break;
        }
        return 1;
    }
    static int settermprop(VTermProp prop, VTermValue *val, void *user)
    {
        TerminalModel &m = self(user);
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE:
            m.m_cursorVisible = val->boolean != 0;
            m.markRowDirty(m.m_cursor.row);
            break;
        case VTERM_PROP_CURSORBLINK:
            m.m_cursorBlink = val->boolean != 0;
            break;
        case VTERM_PROP_ALTSCREEN:
            m.m_screen.setAltScreen(val->boolean != 0);
            m.m_wrapRow = -1;
            break;
        case VTERM_PROP_REVERSE:
            m.m_reverseVideo = val->boolean != 0;
            m.m_screen.markAll();
            break;
        case VTERM_PROP_CURSORSHAPE:
            m.m_cursorShape = val->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? TerminalModel::CursorShape::Underline
                : val->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT             ? TerminalModel::CursorShape::Bar
                                                                             : TerminalModel::CursorShape::Block;
            m.markRowDirty(m.m_cursor.row);
            break;
        default:
            // Title and icon name are not shown or reported; mouse reporting is
            // not offered (the mouse selects text).
            break;
        }
        return 1;
    }
    static int resize(int rows, int cols, VTermPos *delta, void *user)
    {
        delta->row += self(user).resized(rows, cols);
        return 1;
    }
    static int setlineinfo(int row, const VTermLineInfo *info, const VTermLineInfo *, void *user)
    {
        TerminalModel &m = self(user);
        if (row < 0 || row >= m.rows())
            return 1;
        TerminalLine::Size size = TerminalLine::Size::Normal;
        if (info->doubleheight == 1)
            size = TerminalLine::Size::DoubleHeightTop;
        else if (info->doubleheight == 2)
            size = TerminalLine::Size::DoubleHeightBottom;
        else if (info->doublewidth)
            size = TerminalLine::Size::DoubleWidth;
        m.m_screen.row(row).size = size;
        m.m_screen.markDirty(row);
        return 1;
    }
    static void output(const char *bytes, std::size_t len, void *user)
    {
        self(user).onOutputBytes(bytes, len);
    }

    static const VTermStateCallbacks table;
};

const VTermStateCallbacks TerminalModelCallbacks::table = {
    &TerminalModelCallbacks::putglyph,
    &TerminalModelCallbacks::movecursor,
    &TerminalModelCallbacks::scrollrect,
    &TerminalModelCallbacks::moverect,
    &TerminalModelCallbacks::erase,
    &TerminalModelCallbacks::initpen,
    &TerminalModelCallbacks::setpenattr,
    &TerminalModelCallbacks::settermprop,
    nullptr, // bell
    &TerminalModelCallbacks::resize,
    &TerminalModelCallbacks::setlineinfo,
};

TerminalModel::TerminalModel(int rows, int cols, int historyLimit)
    : m_screen(rows, cols, historyLimit)
{
    m_vt = vterm_new(m_screen.rows(), m_screen.cols());
    vterm_set_utf8(m_vt, 1);
    vterm_output_set_callback(m_vt, &TerminalModelCallbacks::output, this);
    m_state = vterm_obtain_state(m_vt);
    vterm_state_set_callbacks(m_state, &TerminalModelCallbacks::table, this);
    vterm_state_set_bold_highbright(m_state, 0);
    vterm_state_reset(m_state, 1);
    m_inputFilter.setColumns(m_screen.cols());
}

TerminalModel::~TerminalModel()
{
    vterm_free(m_vt);
}

void TerminalModel::setDamageCallback(DamageCallback callback)
{
    m_screen.setDamageListener(std::move(callback));
}

void TerminalModel::write(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    m_inWrite = true;
    m_inputFilter.feed(
        bytes,
        [this](QByteArrayView kept) {
            feedVTerm(m_vt, kept);
            keepCursorOnScreen();
        },
        [this](int count) { repeatLastGlyph(count); });
    m_inWrite = false;
    syncCursor();
    // Answers leave after the whole chunk is read, so a callback that writes
    // to the terminal again cannot run inside libvterm.
    std::vector<QByteArray> answers;
    answers.swap(m_answers);
    for (const QByteArray &answer : answers)
        emitOutput(answer);
}

void TerminalModel::write(const QString &text)
{
    write(QByteArrayView(text.toUtf8()));
}

void TerminalModel::resize(int rows, int cols)
{
    rows = std::max(1, rows);
    cols = std::max(1, cols);
    if (rows == this->rows() && cols == this->cols())
        return;
    vterm_set_size(m_vt, rows, cols);
    m_inputFilter.setColumns(cols);
    repairMargins();
}

void TerminalModel::repairMargins()
{
    // libvterm 0.1.4 bounds the bottom and right margins on a resize but not
    // the top and left ones; a top margin below the new screen makes it move
    // memory by a negative size. Ask libvterm for its margins and reset those
    // that lie outside, keeping the cursor where it is.
    auto ask = [this](QByteArrayView query) {
        return capture([&] { feedVTerm(m_vt, query); });
    };
    auto first = [](const QByteArray &answer) {
        // "ESC P 1 $ r <first> ; <last> <final> ESC \\"
        const qsizetype at = answer.indexOf("$r");
        return at < 0 ? 1 : answer.mid(at + 2).split(';').value(0).toInt();
    };
    int top = first(ask("\x1bP$qr\x1b\\"));
    // The side margins are reported only while they are enabled, and kept
    // (to come back) while they are not.
    const bool sideMargins = ask("\x1b[?69$p").contains(";1$y");
    int left = first(ask(sideMargins ? QByteArrayView("\x1bP$qs\x1b\\") : QByteArrayView("\x1b[?69h\x1bP$qs\x1b\\\x1b[?69l")));
    if (top <= rows() && left <= cols())
        return;
    const bool origin = ask("\x1b[?6$p").contains(";1$y");
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    QByteArray fix;
    if (top > rows()) {
        fix += "\x1b[r";
        top = 1;
    }
    if (left > cols()) {
        // CSI s sets the side margins only while they are enabled.
        fix += sideMargins ? "\x1b[s" : "\x1b[?69h\x1b[s\x1b[?69l";
        left = 1;
    }
    // Resetting margins homes the cursor; in origin mode it is placed
    // relative to the margins.
    const int row = pos.row + 1 - (origin ? top - 1 : 0);
    const int col = pos.col + 1 - (origin && sideMargins ? left - 1 : 0);
    fix += cursorTo(std::max(row, 1), std::max(col, 1));
    feedVTerm(m_vt, fix);
}

template <typename F> QByteArray TerminalModel::capture(F &&produce) const
{
    m_capturing = true;
    m_captured.clear();
    produce();
    m_capturing = false;
    QByteArray out;
    out.swap(m_captured);
    return out;
}

void TerminalModel::onOutputBytes(const char *bytes, std::size_t len) const
{
    QByteArray chunk(bytes, qsizetype(len));
    // libvterm puts a control at the start of its chunk; in 8-bit mode that is
    // a single C1 byte, which is no UTF-8: send its 7-bit ESC form instead.
    if (!chunk.isEmpty() && uchar(chunk[0]) >= 0x80 && uchar(chunk[0]) <= 0x9F) {
        const char c1 = char(uchar(chunk[0]) - 0x40);
        chunk[0] = c1;
        chunk.prepend('\x1b');
    }
    if (m_capturing) {
        m_captured += chunk;
    } else if (m_inWrite && isPermittedAnswer(chunk)) {
        m_answers.push_back(chunk);
    }
}

void TerminalModel::emitOutput(const QByteArray &bytes)
{
    if (!bytes.isEmpty() && m_output)
        m_output(QString::fromUtf8(bytes));
}

void TerminalModel::sendKey(TerminalKey key, TerminalModifiers modifiers)
{
    emitOutput(capture([&] { vterm_keyboard_key(m_vt, toVTerm(key), toVTerm(modifiers)); }));
}

void TerminalModel::sendChar(char32_t ch, TerminalModifiers modifiers)
{
    if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        return;
    emitOutput(capture([&] { vterm_keyboard_unichar(m_vt, ch, toVTerm(modifiers)); }));
}

void TerminalModel::sendText(const QString &text)
{
    emitOutput(text.toUtf8());
}

bool TerminalModel::bracketedPaste() const
{
    // libvterm keeps the mode and writes the start marker only while it is on.
    return !capture([&] { vterm_keyboard_start_paste(m_vt); }).isEmpty();
}

void TerminalModel::paste(const QString &text)
{
    QString body = text;
    body.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    body.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    if (!bracketedPaste()) {
        emitOutput(body.toUtf8());
        return;
    }
    // The end marker inside the pasted text would end the paste early and let
    // the rest run as typed commands.
    const QLatin1String endMarker("\x1b[201~");
    while (body.contains(endMarker))
        body.remove(endMarker);
    QByteArray out = capture([&] { vterm_keyboard_start_paste(m_vt); });
    out += body.toUtf8();
    out += capture([&] { vterm_keyboard_end_paste(m_vt); });
    emitOutput(out);
}

TerminalCell TerminalModel::eraseCell() const
{
    return blankCell(m_pen.bg);
}

void TerminalModel::syncCursor()
{
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    if (pos.row != m_cursor.row || pos.col != m_cursor.col)
        moveCursor(pos.row, pos.col);
}

void TerminalModel::keepCursorOnScreen()
{
    // libvterm 0.1.4 restores a saved cursor (ESC 8) as it was saved, also
    // when the screen has since become smaller, and then reads and writes
    // the line state of rows that no longer exist. The filter passes ESC 8
    // on its own, so the cursor is back on the screen before anything else.
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    if (pos.row >= 0 && pos.row < rows() && pos.col >= 0 && pos.col < cols())
        return;
    // In origin mode the position counts from the margins and is bounded by
    // them: it lands on the screen either way.
    feedVTerm(m_vt, cursorTo(std::clamp(pos.row, 0, rows() - 1) + 1, std::clamp(pos.col, 0, cols() - 1) + 1));
}

void TerminalModel::markRowDirty(int row)
{
    if (row >= 0 && row < rows())
        m_screen.markDirty(row);
}

void TerminalModel::repairWideChars(TerminalLine &line, int col) const
{
    // A wide character cut in two by an edit leaves no half behind.
    const int cols = line.length();
    for (int c = std::max(0, col - 1); c <= std::min(col, cols - 1); ++c) {
        TerminalCell &cell = line.cells[c];
        const bool orphanLead = cell.width == 2 && (c + 1 >= cols || line.cells[c + 1].width != 0);
        const bool orphanTail = cell.width == 0 && (c == 0 || line.cells[c - 1].width != 2);
        if (orphanLead || orphanTail)
            cell = blankCell(cell.bg);
    }
}

void TerminalModel::repeatLastGlyph(int count)
{
    // As libvterm does it: the last character again, up to the end of the row.
    if (m_lastGlyphWidth <= 0 || m_lastGlyph[0] == 0)
        return;
    const int room = (cols() - std::clamp(m_cursor.col, 0, cols() - 1)) / m_lastGlyphWidth;
    const int times = std::min(count, std::max(room, 1));
    QString glyph;
    for (std::size_t i = 0; i < m_lastGlyph.size() && m_lastGlyph[i]; ++i) {
        const char32_t cp = m_lastGlyph[i];
        glyph.append(QString::fromUcs4(&cp, 1));
    }
    feedVTerm(m_vt, glyph.repeated(times).toUtf8());
}

int TerminalModel::moveCursor(int row, int col)
{
    if (m_wrapRow >= 0 && !(row == m_wrapRow && col == std::min(m_wrapEnd, cols() - 1)))
        m_wrapRow = -1;
    markRowDirty(m_cursor.row);
    m_cursor = {row, col};
    markRowDirty(row);
    return 1;
}

int TerminalModel::scrollRect(int top, int bottom, int left, int right, int downward, int rightward)
{
    // Whole lines are rotated; anything narrower is left to libvterm, which
    // moves and erases the cells through moverect and erase.
    if (rightward != 0 || left != 0 || right != cols())
        return 0;
    m_screen.scroll(top, bottom, downward, eraseCell());
    if (m_wrapRow >= top && m_wrapRow < bottom) {
        m_wrapRow -= downward;
        if (m_wrapRow < top || m_wrapRow >= bottom)
            m_wrapRow = -1;
    }
    return 1;
}

int TerminalModel::moveRect(int destTop, int destBottom, int destLeft, int destRight, int srcTop, int srcLeft)
{
    const int height = destBottom - destTop;
    const int width = destRight - destLeft;
    if (height <= 0 || width <= 0 || destTop < 0 || srcTop < 0 || destLeft < 0 || srcLeft < 0
        || std::max(destBottom, srcTop + height) > rows() || std::max(destRight, srcLeft + width) > cols())
        return 1;
    auto copyRow = [&](int i) {
        const TerminalLine &from = m_screen.row(srcTop + i);
        TerminalLine &to = m_screen.row(destTop + i);
        const TerminalCell *src = from.cells.data() + srcLeft;
        TerminalCell *dest = to.cells.data() + destLeft;
        if (&from == &to && dest > src)
            std::copy_backward(src, src + width, dest + width);
        else
            std::copy(src, src + width, dest);
    };
    if (destTop <= srcTop) {
        for (int i = 0; i < height; ++i)
            copyRow(i);
    } else {
        for (int i = height - 1; i >= 0; --i)
            copyRow(i);
    }
    for (int r = destTop; r < destBottom; ++r) {
        TerminalLine &line = m_screen.row(r);
        repairWideChars(line, destLeft);
        repairWideChars(line, destRight);
    }
    m_screen.markDirty(destTop, destBottom - 1);
    return 1;
}

int TerminalModel::erase(int top, int bottom, int left, int right, bool selective)
{
    const TerminalCell blank = eraseCell();
    top = std::max(0, top);
    bottom = std::min(bottom, rows());
    left = std::max(0, left);
    right = std::min(right, cols());
    for (int r = top; r < bottom; ++r) {
        TerminalLine &line = m_screen.row(r);
        for (int c = left; c < right; ++c) {
            if (!selective || !line.cells[c].protect)
                line.cells[c] = blank;
        }
        repairWideChars(line, left);
        repairWideChars(line, right);
        if (right == cols())
            line.wrapped = false;
    }
    m_screen.markDirty(top, bottom - 1);
    return 1;
}

int TerminalModel::resized(int rows, int cols)
{
    m_wrapRow = -1;
    // libvterm's own cursor, which the last movecursor may not show (a cursor
    // restored into a scroll region), and it does not keep it from going
    // above the screen: the move is bounded here.
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    m_cursor = {pos.row, pos.col};
    return std::max(m_screen.resize(rows, cols, pos.row), -std::max(pos.row, 0));
}

QString TerminalModel::text(int fromRow, int fromCol, int toRow, int toCol) const
{
    QString out;
    for (int r = fromRow; r <= toRow; ++r) {
        const TerminalLine &line = m_screen.line(r);
        const int start = r == fromRow ? std::max(0, fromCol) : 0;
        const int end = r == toRow ? std::min(toCol, line.length()) : line.length();
        const bool toLineEnd = end >= line.length();
        const qsizetype lineStart = out.size();
        for (int c = start; c < end; ++c) {
            const TerminalCell &cell = line.cells[c];
            if (!cell.isWideTail())
                m_screen.appendCellText(out, cell);
        }
        if (toLineEnd) {
            qsizetype keep = out.size();
            while (keep > lineStart && out.at(keep - 1) == QLatin1Char(' '))
                --keep;
            out.truncate(keep);
        }
        if (r < toRow && !(toLineEnd && line.wrapped))
            out.append(QLatin1Char('\n'));
    }
    return out;
}

QString TerminalModel::rowText(int row) const
{
    return text(row, 0, row, cols() + 1);
}

} // namespace zl
