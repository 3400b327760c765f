#pragma once

#include "widgets/common/modal_layer.h"

class QFrame;
class QLabel;
class QVBoxLayout;

namespace zl {

// A modal bottom sheet over the whole window: a dimmed backdrop and a panel
// of a fixed share of the window's height holding a title and a body. A
// press on the backdrop or Escape closes it; it deletes itself once closed.
class ProfileSheet : public ModalLayer {
    Q_OBJECT
public:
    ProfileSheet(QWidget *host, double heightShare, const QString &title);

    QFrame *panel() const { return m_panel; }
    QVBoxLayout *body() const { return m_body; }
    double heightShare() const { return m_share; }
    bool isClosed() const { return m_closed; }
    void open();

public slots:
    void closeSheet();

signals:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    double m_share;
    QFrame *m_panel;
    QVBoxLayout *m_body;
    bool m_closed = false;
};

} // namespace zl
