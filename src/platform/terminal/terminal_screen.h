#pragma once

#include "platform/terminal/terminal_line.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zl {

// The cells of a terminal: the main screen with its scrollback, and the
// alternate screen of full-screen programs.
//
// The main screen and its scrollback share one ring of lines: the screen is
// the last `rows` lines of the ring, so scrolling the whole screen up hands
// its top line to the scrollback and reuses the oldest line as the new bottom
// line; no cell moves. Scroll regions rotate line objects, which swaps their
// storage and copies no cells either.
//
// Lines are addressed by index: 0 .. rows-1 are the rows of the screen shown
// (main or alternate), -1 .. -historySize() the scrollback, newest first.
class TerminalScreen {
public:
    struct Damage {
        std::vector<std::uint8_t> rows;   // one flag per screen row
        int historyAdded = 0;             // lines handed to the scrollback since the last take
        bool all = false;                 // resize, screen switch: everything changed
    };

    TerminalScreen(int rows, int cols, int historyLimit);

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    int historyLimit() const { return m_historyLimit; }
    // Lines of scrollback reachable now; none while the alternate screen is shown.
    int historySize() const { return m_alt ? 0 : m_stored - m_rows; }
    // Lines that fell off the top of the full scrollback since the start; with
    // historySize() it gives every line a number that does not change.
    std::int64_t linesDropped() const { return m_dropped; }
    bool altScreen() const { return m_alt; }

    const TerminalLine &line(int index) const;
    TerminalLine &row(int r) { return m_alt ? m_altLines[r] : m_ring[slot(m_stored - m_rows + r)]; }
    const TerminalLine &row(int r) const { return m_alt ? m_altLines[r] : m_ring[slot(m_stored - m_rows + r)]; }

    // Switching to the alternate screen clears it.
    void setAltScreen(bool on);

    // Moves the rows top..bottom-1 (full width) up by n (n > 0) or down by -n;
    // the rows that come in are blank with the colours of `blank`. Rows leaving
    // the top of the main screen go to the scrollback.
    void scroll(int top, int bottom, int n, const TerminalCell &blank);
    void clearLine(TerminalLine &line, const TerminalCell &blank) const;

    // New size. Fewer rows hand top lines to the scrollback (after dropping
    // blank lines below the cursor), but never the cursor's line: what still
    // does not fit is cut off below it. More rows take lines back. Returns how
    // far the cursor's row moves with its content.
    int resize(int rows, int cols, int cursorRow);

    // Characters with combining marks are kept once in a table; a cell holds
    // their index. The table is bounded: past its size only the base
    // character is kept.
    std::uint32_t internCluster(const std::uint32_t *chars);
    std::u32string cellChars(const TerminalCell &cell) const;
    void appendCellText(QString &out, const TerminalCell &cell) const;

    // The cells of the row text is being written to, marked dirty once; it
    // holds until the lines move (scroll, resize, screen switch) or the
    // damage is taken.
    int hotRow() const { return m_hotRow; }
    TerminalCell *hotCells() const { return m_hotCells; }
    TerminalCell *makeHot(int r)
    {
        markDirty(r);
        m_hotRow = r;
        m_hotCells = row(r).cells.data();
        return m_hotCells;
    }

    void markDirty(int row)
    {
        if (!m_dirty[row]) {
            m_dirty[row] = 1;
            notify();
        }
    }
    void markDirty(int firstRow, int lastRow);
    void markAll();
    Damage takeDamage();
    // Called on the first damage after a takeDamage(), not again until the
    // next; at once when damage is already waiting.
    void setDamageListener(std::function<void()> listener)
    {
        m_listener = std::move(listener);
        if (m_pending && m_listener)
            m_listener();
    }

private:
    int slot(int i) const
    {
        const int s = m_head + i;
        return s >= m_capacity ? s - m_capacity : s;
    }
    void dropHot() { m_hotRow = -1; }
    void pushLineUp(const TerminalCell &blank);
    void swapRows(int a, int b);
    void reverseRows(int from, int to);
    void fitColumns(TerminalLine &line, int cols) const;
    void notify()
    {
        if (!m_pending) {
            m_pending = true;
            if (m_listener)
                m_listener();
        }
    }

    int m_rows;
    int m_cols;
    int m_historyLimit;

    std::vector<TerminalLine> m_ring;   // main screen and scrollback
    int m_capacity = 0;                 // historyLimit + rows
    int m_head = 0;                     // ring slot of the oldest line
    int m_stored = 0;                   // lines in the ring, screen included
    std::int64_t m_dropped = 0;

    std::vector<TerminalLine> m_altLines;
    bool m_alt = false;

    std::vector<std::u32string> m_clusters;
    std::unordered_map<std::u32string, std::uint32_t> m_clusterIndex;

    mutable std::vector<TerminalCell> m_blankLine;   // for clearLine()

    int m_hotRow = -1;
    TerminalCell *m_hotCells = nullptr;

    std::vector<std::uint8_t> m_dirty;
    int m_historyAdded = 0;
    bool m_allDirty = false;
    bool m_pending = false;
    std::function<void()> m_listener;
};

} // namespace zl
