#pragma once

#include "services/core/error_log_entry.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zl {

class SnackBar;

// The desktop's error-log drop-down at the top-left corner: a header with
// the count that opens a panel listing the entries, with copy and clear.
// It shows the entries it was last given.
class ErrorLogDropdown : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 560;
    static constexpr int kPanelMaxHeight = 360;

    // `onClear` empties the log; the shell then hands the entries again.
    ErrorLogDropdown(std::function<void()> onClear, SnackBar *notice, QWidget *parent = nullptr);

    void setEntries(const QList<ErrorLogEntry> &entries);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // Takes the current theme's colours.
    void restyle() { redraw(); }

    // What "复制全部" puts on the clipboard: newest first, an empty line between.
    static QString copyAllText(const QList<ErrorLogEntry> &entries);

signals:
    void geometryWanted();
    // The header was tapped; the shell hands the current entries.
    void toggled();

private:
    void redraw();

    std::function<void()> m_onClear;
    SnackBar *m_notice;
    QList<ErrorLogEntry> m_entries;
    bool m_expanded = false;
    QWidget *m_header;
    QLabel *m_arrow;
    QLabel *m_count;
    QWidget *m_panel;
    QLabel *m_total;
    QPushButton *m_copyAll;
    QPushButton *m_clear;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    QLabel *m_empty;
};

} // namespace zl
