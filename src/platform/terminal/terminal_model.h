#pragma once

#include "platform/terminal/terminal_input_filter.h"
#include "platform/terminal/terminal_key.h"
#include "platform/terminal/terminal_screen.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct VTerm;
struct VTermState;

namespace zl {

// A VT terminal: the output of a program (text with escape sequences) goes in
// through write(), the screen with 5000 lines of scrollback comes out, and
// everything the terminal sends back to the program (the user's keys and
// pastes, and its own answers to queries) leaves through one output callback.
//
// libvterm parses and keeps the terminal state (cursor, modes, pen, margins);
// the cells live in a TerminalScreen of our own.
//
// The terminal answers only queries whose answer is fixed or is the cursor
// position: device attributes (primary and secondary), the status report and
// the cursor position report. It reports no title, no colour, no setting and
// no clipboard (OSC 52 is ignored), so no text from the program can come back
// to it as if the user had typed it. Device control strings (setting
// requests and the like) and C1 controls written as UTF-8 are dropped before
// libvterm reads them, and REP is done here (TerminalInputFilter).
class TerminalModel {
public:
    using OutputCallback = std::function<void(const QString &data)>;
    using DamageCallback = std::function<void()>;

    static constexpr int kDefaultHistoryLines = 5000;

    struct Position {
        int row = 0;
        int col = 0;
        bool operator==(const Position &) const = default;
    };
    enum class CursorShape { Block, Underline, Bar };

    explicit TerminalModel(int rows = 24, int cols = 80, int historyLimit = kDefaultHistoryLines);
    ~TerminalModel();
    TerminalModel(const TerminalModel &) = delete;
    TerminalModel &operator=(const TerminalModel &) = delete;

    // Every output leaves here as one call per key, paste or answer; the text
    // is always well-formed UTF-8 (8-bit control codes are sent as ESC pairs).
    void setOutputCallback(OutputCallback callback) { m_output = std::move(callback); }
    // Called on the first change after takeDamage(), not again until the
    // next; at once when changes are already waiting (a new model has some).
    void setDamageCallback(DamageCallback callback);

    // Output of the program. UTF-8 and escape sequences may be split anywhere
    // between calls.
    void write(QByteArrayView bytes);
    void write(const QString &text);

    void resize(int rows, int cols);
    int rows() const { return m_screen.rows(); }
    int cols() const { return m_screen.cols(); }

    // What the user does. Each call gives exactly one output call (or none).
    void sendKey(TerminalKey key, TerminalModifiers modifiers = {});
    // A character typed with modifiers: Ctrl+C gives 0x03, Alt+x gives ESC x.
    void sendChar(char32_t ch, TerminalModifiers modifiers = {});
    // Text typed as it is (an input method's commit).
    void sendText(const QString &text);
    // Line ends become carriage returns; the text is wrapped in bracketed-paste
    // markers when the program asked for them.
    void paste(const QString &text);

    bool bracketedPaste() const;
    const TerminalScreen &screen() const { return m_screen; }
    Position cursor() const { return m_cursor; }
    bool cursorVisible() const { return m_cursorVisible; }
    bool cursorBlink() const { return m_cursorBlink; }
    CursorShape cursorShape() const { return m_cursorShape; }
    bool reverseVideo() const { return m_reverseVideo; }

    // The text from (fromRow, fromCol) up to, not including, (toRow, toCol);
    // rows are TerminalScreen line indices (negative for the scrollback).
    // Blanks at line ends are dropped; lines are joined by "\n" unless the
    // first one wrapped into the next.
    QString text(int fromRow, int fromCol, int toRow, int toCol) const;
    // One row's text without trailing blanks.
    QString rowText(int row) const;

    TerminalScreen::Damage takeDamage() { return m_screen.takeDamage(); }

private:
    friend struct TerminalModelCallbacks;

    void emitOutput(const QByteArray &bytes);
    template <typename F> QByteArray capture(F &&produce) const;
    void onOutputBytes(const char *bytes, std::size_t len) const;
    TerminalCell eraseCell() const;
    void repairWideChars(TerminalLine &line, int col) const;
    void markRowDirty(int row);
    void syncCursor();
    void repairMargins();
    void keepCursorOnScreen();
    void repeatLastGlyph(int count);

    int putGlyph(const std::uint32_t *chars, int width, bool protectedCell, int row, int col);
    int moveCursor(int row, int col);
    int scrollRect(int top, int bottom, int left, int right, int downward, int rightward);
    int moveRect(int destTop, int destBottom, int destLeft, int destRight, int srcTop, int srcLeft);
    int erase(int top, int bottom, int left, int right, bool selective);
    int resized(int rows, int cols);

    VTerm *m_vt = nullptr;
    VTermState *m_state = nullptr;
    TerminalInputFilter m_inputFilter;
    TerminalScreen m_screen;

    TerminalCell m_pen;
    Position m_cursor;
    bool m_cursorVisible = true;
    bool m_cursorBlink = true;
    CursorShape m_cursorShape = CursorShape::Block;
    bool m_reverseVideo = false;

    // Automatic wrap: the row of the last glyph and where it ended, until the
    // cursor moves anywhere else.
    int m_wrapRow = -1;
    int m_wrapEnd = 0;

    // The last character printed, for REP; none while its width is 0.
    std::array<std::uint32_t, 8> m_lastGlyph{};
    int m_lastGlyphWidth = 0;

    OutputCallback m_output;
    // What libvterm writes goes to one of these, chosen by what is running.
    mutable bool m_capturing = false;
    mutable QByteArray m_captured;
    bool m_inWrite = false;
    mutable std::vector<QByteArray> m_answers;
};

} // namespace zl
