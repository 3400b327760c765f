#pragma once

#include "services/chat/live_tool_run.h"
#include "widgets/common/modal_layer.h"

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

    QString titleText() const { return m_title; }
    QString bodyText() const { return m_body; }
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

    QString m_title;
    QString m_body;
    QWidget *m_card = nullptr;
    bool m_closed = false;
};

} // namespace zl
