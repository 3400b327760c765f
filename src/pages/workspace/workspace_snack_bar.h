#pragma once

#include <QLabel>

class QTimer;

namespace zl {

// A short notice floating at the bottom of its parent for four seconds.
class WorkspaceSnackBar : public QLabel {
    Q_OBJECT
public:
    static constexpr int kVisibleMs = 4000;

    explicit WorkspaceSnackBar(QWidget *parent);

    void showMessage(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QTimer *m_hideTimer;
};

} // namespace zl
