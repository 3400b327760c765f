#pragma once

#include <QWidget>

#include <memory>

class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zl {

class QuestionSolvingWorkspaceState;

// The WriteUp editor: title and note, the text, and a footer with the
// character count and "复制" / "清空".
class WorkspaceWpEditor : public QWidget {
    Q_OBJECT
public:
    static const QString kHint;

    explicit WorkspaceWpEditor(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *parent = nullptr);

    void sync();

    QPlainTextEdit *editor() const { return m_editor; }
    QLabel *countLabel() const { return m_count; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *clearButton() const { return m_clear; }
    // Count and buttons on one line.
    bool footerOnOneLine() const { return m_oneLine; }

signals:
    void notice(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrangeFooter();

    std::shared_ptr<QuestionSolvingWorkspaceState> m_state;
    QPlainTextEdit *m_editor;
    QWidget *m_footer;
    QGridLayout *m_footerGrid;
    QLabel *m_count;
    QPushButton *m_copy;
    QPushButton *m_clear;
    bool m_oneLine = true;
    bool m_arranged = false;
};

} // namespace zl
