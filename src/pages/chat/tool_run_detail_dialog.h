#pragma once

#include "services/chat/live_tool_run.h"

#include <QDialog>

namespace zl {

// One command the assistant ran, in a dark terminal-like window: its status
// and command in the title bar, its log and output below. A snapshot: it
// does not follow later changes of the run.
class ToolRunDetailDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 980;
    static constexpr int kMaxHeight = 680;

    explicit ToolRunDetailDialog(const LiveToolRun &run, QWidget *parent = nullptr);

    QString titleText() const { return m_title; }
    QString bodyText() const { return m_body; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_title;
    QString m_body;
    QWidget *m_card = nullptr;
};

} // namespace zl
