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

    // Appends when `text` continues what is shown, else replaces it.
    void setShownText(const QString &text);
    const QString &shownText() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitWidth(qsizetype from);
    void applyLineHeight(QTextCursor &cursor);

    QString m_text;
    int m_maxWidth;
    int m_naturalWidth = 0;
    // A text long enough to fill the widest line: the width stays the widest.
    bool m_widest = false;
};

} // namespace zl
