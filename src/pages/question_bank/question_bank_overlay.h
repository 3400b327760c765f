#pragma once

#include "widgets/common/modal_layer.h"

class QFrame;
class QVBoxLayout;

namespace zl {

class SnackBar;

// A dimmed layer over the whole window with one panel: a centred dialog or
// a bottom sheet. A press outside the panel or Escape dismisses it (unless
// held); it goes a while after it closed, so that late hand-offs can still
// read its fields.
class QuestionBankOverlay : public ModalLayer {
    Q_OBJECT
public:
    enum class Placement { centered, bottom };
    static constexpr int kDisposeDelayMs = 450;

    QuestionBankOverlay(QWidget *host, Placement placement, QWidget *parent = nullptr);

    QFrame *panel() const { return m_panel; }
    QVBoxLayout *panelLayout() const { return m_column; }
    // Messages shown while the overlay covers the page.
    SnackBar *snackBar() const { return m_snackBar; }
    bool isClosed() const { return m_closed; }
    // While held, outside presses and Escape do nothing.
    void setHeld(bool held) { m_held = held; }
    // Width of a centred panel; height rule of a bottom sheet.
    void setPanelWidth(int width);

public slots:
    void closeOverlay();

signals:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    virtual void place();
    // Called on a change of the window's size before the panel is placed.
    virtual void windowMetricsChanged() {}
    void openOverlay();

private:
    Placement m_placement;
    QFrame *m_panel;
    QVBoxLayout *m_column;
    SnackBar *m_snackBar;
    int m_width = 760;
    bool m_closed = false;
    bool m_held = false;
};

} // namespace zl
