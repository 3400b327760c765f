#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace zl {

// The scrolling list of a question bank body: one column that fills a
// narrow window and, on the desktop, grows no wider than 1280 and stays
// centred at the top. This is the scroll view the shell's controls act on.
class QuestionBankColumnScroll : public QScrollArea {
    Q_OBJECT
public:
    QuestionBankColumnScroll(bool mobile, QWidget *parent = nullptr);

    bool isMobile() const { return m_mobile; }
    QWidget *column() const { return m_column; }
    QVBoxLayout *columnLayout() const { return m_columnLayout; }
    // Width left for content inside the column's padding.
    int availableWidth() const;

protected:
    bool viewportEvent(QEvent *event) override;
    // Called after the column got a new width.
    virtual void columnResized() {}

private:
    void fitColumn();

    bool m_mobile;
    QWidget *m_content = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
};

} // namespace zl
