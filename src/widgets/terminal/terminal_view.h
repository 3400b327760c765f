#pragma once

#include "widgets/terminal/terminal_theme.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QKeyEvent;

namespace zl {

class TerminalModel;
struct TerminalLine;

// Shows a TerminalModel and turns the user's keys, pastes and input-method
// text into its input. The model is not owned and must outlive the view.
//
// - Changes of the model are drawn once per frame: the model reports damage,
//   a 16 ms timer coalesces it, and only the rows that changed are repainted.
// - Tab and Backtab go to the terminal, not to the focus chain.
// - A key hook sees every key press and release first and may consume it.
// - The mouse selects text (drag, double-click for a word); Ctrl+Shift+C and
//   the context menu copy, Ctrl+Shift+V and the context menu paste (bracketed
//   when the program asked for it). The wheel and Shift+PageUp/PageDown move
//   through the scrollback; typing returns to the bottom.
// - The grid follows the widget's size: rows and columns from the cell size.
class TerminalView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Returns true when it handled the event; the view then does nothing more with it.
    using KeyHook = std::function<bool(QKeyEvent *event)>;

    static constexpr int kFrameIntervalMs = 16;
    // While output floods in, frames come further apart so that painting
    // takes at most about a twentieth of the time; never slower than this.
    static constexpr int kMaxFrameIntervalMs = 50;
    static constexpr int kPadding = 4;

    explicit TerminalView(TerminalModel *model, QWidget *parent = nullptr);
    ~TerminalView() override;

    TerminalModel *model() const { return m_model; }

    void setKeyHook(KeyHook hook) { m_keyHook = std::move(hook); }
    void setTheme(const TerminalTheme &theme);
    const TerminalTheme &theme() const { return m_theme; }
    // When off, cells with the default background are left unpainted so the
    // parent's colour shows through.
    void setDrawsBackground(bool draws);
    bool drawsBackground() const { return m_drawsBackground; }
    // On top of hardware keys, take text from the platform's input method
    // (soft keyboards, CJK input).
    void setTextInputEnabled(bool enabled);

    QSize cellSize() const { return {m_cellWidth, m_cellHeight}; }
    // Lines scrolled up from the bottom of the scrollback; 0 follows the output.
    int scrollBack() const { return m_scrollBack; }
    void scrollToBottom();

    bool hasSelection() const;
    QString selectedText() const;
    void clearSelection();
    void copySelection();
    void pasteClipboard();

    // Applies the model's pending changes now rather than at the next frame.
    void flushDamage();

signals:
    void terminalResized(int rows, int cols);

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // A place between two cells, in line numbers that stay with the text
    // while it scrolls.
    struct Point {
        std::int64_t line = 0;
        int col = 0;
        auto operator<=>(const Point &) const = default;
    };

    bool sendKeyToModel(QKeyEvent *event);
    void scheduleFrame();
    // The frame timer's frame: the damage painted at once, and timed.
    void paintFrame();
    enum class PaintNow { No, Yes };
    void applyDamage(PaintNow now = PaintNow::No);
    void syncScrollBar();
    void onScrollBarMoved(int value);
    void updateGrid();
    void updateMetrics();
    QRect rowsRect(int firstRow, int count) const;
    void updateRows(int firstRow, int count);

    std::int64_t lineNumberOfIndex(int index) const;
    int indexOfLineNumber(std::int64_t line) const;
    Point pointAt(const QPoint &pos, bool boundary) const;
    QRect cellRect(int visibleRow, int col, int width) const;

    void drawLine(QPainter &p, const TerminalLine &line, int visibleRow, int cols);
    void drawCells(QPainter &p, const TerminalLine &line, int cols, qreal y);
    void drawSelection(QPainter &p, int visibleRow);
    void drawCursor(QPainter &p);
    // Index into m_fonts and m_metrics.
    static int styleOf(bool bold, bool italic) { return (bold ? 1 : 0) | (italic ? 2 : 0); }
    const QFont &fontFor(bool bold, bool italic) const { return m_fonts[styleOf(bold, italic)]; }

    TerminalModel *m_model;
    TerminalTheme m_theme;
    KeyHook m_keyHook;
    bool m_drawsBackground = true;

    std::array<QFont, 4> m_fonts;
    std::vector<QFontMetricsF> m_metrics;   // of m_fonts, same order
    int m_cellWidth = 8;
    int m_cellHeight = 16;
    qreal m_baseline = 12;

    QTimer m_frameTimer;
    qint64 m_lastFrameNs = 0;   // the frame timer's last frame, drawing and flush
    // Printable ASCII as glyphs of each style's font, laid on the grid
    // without shaping; a style whose font lacks one of them is drawn as text.
    struct AsciiGlyphs {
        QRawFont font;
        std::array<quint32, 0x7F - 0x20> index{};
        bool usable = false;
    };
    std::array<AsciiGlyphs, 4> m_ascii;
    std::vector<quint32> m_runGlyphs;
    std::vector<QPointF> m_runPositions;   // one cell apart
    QGlyphRun m_run;
    // Any other single character by code and style: shaped once (fallback
    // fonts included), then drawn from its glyphs in every frame.
    struct ShapedChar {
        QList<QGlyphRun> runs;
        qreal advance = 0;
    };
    QHash<std::uint32_t, ShapedChar> m_shaped;
    const ShapedChar &shaped(std::uint32_t code, int style);
    int m_scrollBack = 0;
    bool m_syncingScrollBar = false;
    bool m_lastAltScreen = false;

    Point m_selAnchor;
    Point m_selHead;
    bool m_selecting = false;
};

} // namespace zl
