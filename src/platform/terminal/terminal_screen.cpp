#include "platform/terminal/terminal_screen.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace zl {

namespace {

// Enough for any real session; a program printing endless new combinations
// must not grow the table without bound.
constexpr std::size_t kMaxClusters = 65536;
constexpr int kMaxClusterChars = 8;

static_assert(std::is_trivially_copyable_v<TerminalCell>);

bool isBlankLine(const TerminalLine &line)
{
    return std::all_of(line.cells.begin(), line.cells.end(),
                       [](const TerminalCell &c) { return c.isBlank() && c.bg.isDefault() && !c.inverse; });
}

void appendCodePoint(QString &out, char32_t cp)
{
    if (cp < 0x10000) {
        out.append(QChar(char16_t(cp)));
    } else {
        out.append(QChar(QChar::highSurrogate(cp)));
        out.append(QChar(QChar::lowSurrogate(cp)));
    }
}

void prefetchForWrite(const TerminalLine &line)
{
#if defined(__GNUC__) || defined(__clang__)
    const char *bytes = reinterpret_cast<const char *>(line.cells.data());
    const std::size_t size = line.cells.size() * sizeof(TerminalCell);
    for (std::size_t at = 0; at < size; at += 64)
        __builtin_prefetch(bytes + at, 1, 3);
#else
    (void)line;
#endif
}

} // namespace

TerminalScreen::TerminalScreen(int rows, int cols, int historyLimit)
    : m_rows(std::max(1, rows)), m_cols(std::max(1, cols)), m_historyLimit(std::max(0, historyLimit))
{
    m_capacity = m_historyLimit + m_rows;
    m_ring.resize(m_capacity);
    m_stored = m_rows;
    for (int r = 0; r < m_rows; ++r)
        clearLine(m_ring[r], TerminalCell{});
    m_altLines.resize(m_rows);
    for (TerminalLine &line : m_altLines)
        clearLine(line, TerminalCell{});
    m_dirty.assign(m_rows, 1);
    m_allDirty = true;
    m_pending = true;
}

const TerminalLine &TerminalScreen::line(int index) const
{
    static const TerminalLine empty;
    if (index >= 0)
        return index < m_rows ? row(index) : empty;
    if (index < -historySize())
        return empty;
    return m_ring[slot(m_stored - m_rows + index)];
}

void TerminalScreen::setAltScreen(bool on)
{
    if (on == m_alt)
        return;
    dropHot();
    m_alt = on;
    if (on) {
        for (TerminalLine &line : m_altLines)
            clearLine(line, TerminalCell{});
    }
    markAll();
}

void TerminalScreen::clearLine(TerminalLine &line, const TerminalCell &blank) const
{
    // Every line scrolled in is cleared: it is copied whole from a blank line
    // kept for the last blank cell used, rather than written cell by cell.
    const std::size_t n = std::size_t(m_cols);
    if (m_blankLine.size() != n || std::memcmp(&m_blankLine[0], &blank, sizeof blank) != 0)
        m_blankLine.assign(n, blank);
    line.cells.resize(n);
    std::memcpy(static_cast<void *>(line.cells.data()), m_blankLine.data(), n * sizeof(TerminalCell));
    line.wrapped = false;
    line.size = TerminalLine::Size::Normal;
}

void TerminalScreen::pushLineUp(const TerminalCell &blank)
{
    if (m_stored < m_capacity) {
        ++m_stored;
    } else {
        m_head = slot(1);
        ++m_dropped;
    }
    clearLine(m_ring[slot(m_stored - 1)], blank);
    ++m_historyAdded;
    // The line the next scroll clears was last written thousands of lines
    // ago and is far out of the cache: fetch it now, while the text of this
    // line is read, rather than wait for it then.
    prefetchForWrite(m_ring[slot(m_stored)]);
}

void TerminalScreen::swapRows(int a, int b)
{
    std::swap(row(a), row(b));
}

void TerminalScreen::reverseRows(int from, int to)
{
    for (int a = from, b = to - 1; a < b; ++a, --b)
        swapRows(a, b);
}

void TerminalScreen::scroll(int top, int bottom, int n, const TerminalCell &blank)
{
    top = std::clamp(top, 0, m_rows);
    bottom = std::clamp(bottom, top, m_rows);
    const int height = bottom - top;
    if (height == 0 || n == 0)
        return;
    n = std::clamp(n, -height, height);
    dropHot();

    if (n > 0 && !m_alt && top == 0) {
        for (int k = 0; k < n; ++k) {
            pushLineUp(blank);
            // The new line came in at the bottom of the screen; lift it to the
            // bottom of the region so the rows below it stay where they were.
            for (int r = m_rows - 1; r >= bottom; --r)
                swapRows(r, r - 1);
        }
    } else if (n > 0) {
        reverseRows(top, top + n);
        reverseRows(top + n, bottom);
        reverseRows(top, bottom);
        for (int r = bottom - n; r < bottom; ++r)
            clearLine(row(r), blank);
    } else {
        const int m = -n;
        reverseRows(top, bottom - m);
        reverseRows(bottom - m, bottom);
        reverseRows(top, bottom);
        for (int r = top; r < top + m; ++r)
            clearLine(row(r), blank);
    }
    markDirty(top, bottom - 1);
}

void TerminalScreen::fitColumns(TerminalLine &line, int cols) const
{
    if (int(line.cells.size()) > cols) {
        line.cells.resize(cols);
        if (!line.cells.empty() && line.cells.back().width == 2) {
            TerminalCell blank;
            blank.bg = line.cells.back().bg;
            line.cells.back() = blank;
        }
    } else if (int(line.cells.size()) < cols) {
        line.cells.resize(cols, TerminalCell{});
    }
}

int TerminalScreen::resize(int rows, int cols, int cursorRow)
{
    rows = std::max(1, rows);
    cols = std::max(1, cols);
    int delta = 0;
    dropHot();

    // The main screen and its scrollback, oldest first.
    std::vector<TerminalLine> lines;
    lines.reserve(std::max(m_stored, m_stored - m_rows + rows));
    for (int i = 0; i < m_stored; ++i)
        lines.push_back(std::move(m_ring[slot(i)]));
    int screenRows = m_rows;
    if (rows < screenRows) {
        int excess = screenRows - rows;
        // Blank lines under the cursor go first. While the alternate screen is
        // shown the main cursor is not known here, so any blank bottom line goes.
        const int keepAbove = m_alt ? -1 : std::clamp(cursorRow, 0, screenRows - 1);
        while (excess > 0 && screenRows - 1 > keepAbove && isBlankLine(lines.back())) {
            lines.pop_back();
            --screenRows;
            --excess;
        }
        // The rest leave the screen at the top, into the scrollback, but never
        // the cursor's own line: the cursor must stay on the screen, so what
        // still does not fit is cut off below it.
        const int up = m_alt ? excess : std::min(excess, std::clamp(cursorRow, 0, screenRows - 1));
        lines.erase(lines.end() - (excess - up), lines.end());
        screenRows -= excess;
        if (!m_alt)
            delta = -up;
    } else if (rows > screenRows) {
        const int add = rows - screenRows;
        const int history = int(lines.size()) - screenRows;
        const int pull = m_alt ? 0 : std::min(add, history);
        if (!m_alt)
            delta = pull;
        for (int i = pull; i < add; ++i)
            lines.emplace_back();
        screenRows = rows;
    }
    const int history = int(lines.size()) - screenRows;
    if (history > m_historyLimit) {
        const int drop = history - m_historyLimit;
        lines.erase(lines.begin(), lines.begin() + drop);
        m_dropped += drop;
    }
    for (std::size_t i = lines.size() - screenRows; i < lines.size(); ++i)
        fitColumns(lines[i], cols);

    m_capacity = m_historyLimit + rows;
    m_ring.clear();
    m_ring.resize(m_capacity);
    std::move(lines.begin(), lines.end(), m_ring.begin());
    m_head = 0;
    m_stored = int(lines.size());

    if (m_alt) {
        if (rows < m_rows) {
            const int cut = std::clamp(cursorRow - (rows - 1), 0, m_rows - rows);
            m_altLines.erase(m_altLines.begin(), m_altLines.begin() + cut);
            delta = -cut;
        }
    }
    m_altLines.resize(rows);
    for (TerminalLine &line : m_altLines)
        fitColumns(line, cols);

    m_rows = rows;
    m_cols = cols;
    m_dirty.assign(m_rows, 1);
    m_allDirty = true;
    notify();
    return delta;
}

std::uint32_t TerminalScreen::internCluster(const std::uint32_t *chars)
{
    std::u32string s;
    for (int i = 0; i < kMaxClusterChars && chars[i]; ++i)
        s.push_back(char32_t(chars[i]));
    if (s.empty())
        return 0;
    if (s.size() == 1)
        return s[0];
    if (auto it = m_clusterIndex.find(s); it != m_clusterIndex.end())
        return TerminalCell::kClusterBase + it->second;
    if (m_clusters.size() >= kMaxClusters)
        return s[0];
    const auto index = std::uint32_t(m_clusters.size());
    m_clusters.push_back(s);
    m_clusterIndex.emplace(std::move(s), index);
    return TerminalCell::kClusterBase + index;
}

std::u32string TerminalScreen::cellChars(const TerminalCell &cell) const
{
    if (cell.code >= TerminalCell::kClusterBase) {
        const std::size_t index = cell.code - TerminalCell::kClusterBase;
        return index < m_clusters.size() ? m_clusters[index] : std::u32string();
    }
    return cell.code ? std::u32string(1, char32_t(cell.code)) : std::u32string();
}

void TerminalScreen::appendCellText(QString &out, const TerminalCell &cell) const
{
    if (cell.code == 0) {
        out.append(QLatin1Char(' '));
    } else if (cell.code < TerminalCell::kClusterBase) {
        appendCodePoint(out, char32_t(cell.code));
    } else {
        for (char32_t cp : cellChars(cell))
            appendCodePoint(out, cp);
    }
}

void TerminalScreen::markDirty(int firstRow, int lastRow)
{
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, m_rows - 1);
    for (int r = firstRow; r <= lastRow; ++r)
        m_dirty[r] = 1;
    if (firstRow <= lastRow)
        notify();
}

void TerminalScreen::markAll()
{
    std::fill(m_dirty.begin(), m_dirty.end(), 1);
    m_allDirty = true;
    notify();
}

TerminalScreen::Damage TerminalScreen::takeDamage()
{
    dropHot();
    Damage d;
    d.rows.assign(m_rows, 0);
    d.rows.swap(m_dirty);
    d.historyAdded = m_historyAdded;
    d.all = m_allDirty;
    m_historyAdded = 0;
    m_allDirty = false;
    m_pending = false;
    return d;
}

} // namespace zl
