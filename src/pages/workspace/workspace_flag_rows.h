#pragma once

#include <QHash>
#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace zl {

class QuestionSolvingWorkspaceState;
class WorkspaceFlagRow;

// The suspected and the confirmed flags of the info panel, each under its
// heading with its count. Rows are kept and updated on a refresh, not built
// anew, and at most kMaxSuspectedRows suspected rows are drawn, the likeliest
// first: a page of minified style sheets holds thousands of brace words.
class WorkspaceFlagRows : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxSuspectedRows = 100;

    explicit WorkspaceFlagRows(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *parent = nullptr);
    ~WorkspaceFlagRows() override;

    void sync();

    QLabel *suspectedHeading() const { return m_suspectedHeading; }
    QLabel *confirmedHeading() const { return m_confirmedHeading; }
    QLabel *hiddenNote() const { return m_hidden; }
    // The row of a flag in a list, or null when it is not drawn.
    WorkspaceFlagRow *suspectedRow(const QString &flag) const { return m_suspectedRows.value(flag); }
    WorkspaceFlagRow *confirmedRow(const QString &flag) const { return m_confirmedRows.value(flag); }
    int suspectedRowCount() const { return int(m_suspectedRows.size()); }

signals:
    void notice(const QString &text);

private:
    void copyFlag(const QString &flag);

    std::shared_ptr<QuestionSolvingWorkspaceState> m_state;
    QLabel *m_suspectedHeading;
    QVBoxLayout *m_suspectedList;
    QLabel *m_hidden;
    QLabel *m_confirmedHeading;
    QVBoxLayout *m_confirmedList;
    QHash<QString, WorkspaceFlagRow *> m_suspectedRows;
    QHash<QString, WorkspaceFlagRow *> m_confirmedRows;
    QStringList m_suspectedOrder;
    QStringList m_confirmedOrder;
};

} // namespace zl
