#pragma once

#include "services/chat/live_tool_run.h"
#include "widgets/common/modal_layer.h"

class QPlainTextEdit;
class QTextDocument;

namespace zl {

// One command the assistant ran, in a dark terminal-like window over the
// dimmed page: its status and command in the title bar, its log and output
// below. A tap anywhere beside the window, "关闭" or Escape closes it. A
// snapshot: it does not follow later changes of the run.
class ToolRunDetailDialog : public ModalLayer {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 980;
    static constexpr int kMaxHeight = 680;
    static constexpr int kInset = 20;

    // Lies over the whole of `window` while it is open.
    ToolRunDetailDialog(const LiveToolRun &run, QWidget *window);

    // A long body opens with its first screenfuls; the whole text is built
    // meanwhile in a document of its own, by pieces of about this size, as
    // many per turn of the event loop as fit in a few milliseconds, and then
    // takes their place. Built in the view itself, every piece would redraw
    // the window over the page.
    static constexpr qsizetype kFillPieceChars = 2 * 1024;
    static constexpr int kFillBudgetMs = 6;
    // The first piece, set at once: more than a screenful.
    static constexpr qsizetype kFirstPieceChars = 16 * 1024;

    QString titleText() const { return m_title; }
    QString bodyText() const { return m_body; }
    // The text in the window now; the whole body once filled.
    QString shownBodyText() const;
    bool filled() const { return m_filledTo >= m_body.size(); }
    // The window's card, in this layer's coordinates.
    QRect cardGeometry() const;
    void open();
    void dismiss();

signals:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();
    // Appends the next piece of the body, ending at a line break.
    void fillMore();
    qsizetype pieceEnd(qsizetype from, qsizetype size) const;

    QString m_title;
    QString m_body;
    QWidget *m_card = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QTextDocument *m_building = nullptr;
    qsizetype m_filledTo = 0;
    bool m_closed = false;
};

} // namespace zl
