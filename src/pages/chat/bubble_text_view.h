#pragma once

#include <QTextEdit>

namespace zl {

// The text of a message bubble: plain, selectable, wrapped, with a line
// height of 1.4, as tall as its text and as wide as it needs up to its
// maximum. A reply that grows is appended at the end, so a reveal step costs
// the new characters, not the whole reply laid out again.
class BubbleTextView : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int kLineHeightPercent = 140;

    explicit BubbleTextView(int maxWidth, QWidget *parent = nullptr);

    // What one append writes at once; a longer one (the rest of a reply
    // written whole at its end) goes in by pieces, as many per turn of the
    // event loop as fit in a few milliseconds, so the window keeps drawing.
    static constexpr qsizetype kAppendAtOnceChars = 6 * 1024;
    static constexpr qsizetype kAppendPieceChars = 2 * 1024;
    static constexpr int kAppendBudgetMs = 4;

    // Appends when `text` continues what is shown, else replaces it.
    void setShownText(const QString &text);
    const QString &shownText() const { return m_text; }
    // Whether the view holds the whole shown text.
    bool caughtUp() const { return m_applied >= m_text.size(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitWidth(qsizetype from);
    void applyLineHeight(QTextCursor &cursor);
    // Appends what of the text the view does not hold yet.
    void catchUp();

    QString m_text;
    // How much of m_text the view holds.
    qsizetype m_applied = 0;
    bool m_catchUpQueued = false;
    int m_maxWidth;
    int m_naturalWidth = 0;
    // A text long enough to fill the widest line: the width stays the widest.
    bool m_widest = false;
};

} // namespace zl
