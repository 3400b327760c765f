#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace zl {

// A layer laid over the rest of its window: the launch splash, the
// first-launch gate, a modal sheet. While it is shown and no other layer of
// the window lies above it, it holds the input: pointer events and keys that
// reach it go no further, Tab and Backtab cycle through its own controls, and
// focus that a widget beneath takes is pulled back, so nothing typed lands
// unseen under the layer. When the layer hides, the focus goes back to where
// it was before.
// Subclasses that handle events themselves call this class's handlers.
class ModalLayer : public QWidget {
    Q_OBJECT
public:
    explicit ModalLayer(QWidget *parent = nullptr);
    ~ModalLayer() override;

    // Shown, and no other shown layer of the same window lies above it.
    bool holdsInput() const;

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool contains(const QWidget *widget) const;
    void onFocusChanged(QWidget *now);
    void pullFocusBack();
    // Where the focus goes when this layer hides, for focus that `widget` has.
    QWidget *returnTargetFor(QWidget *widget) const;

    QMetaObject::Connection m_focusWatch;
    QPointer<QWidget> m_lastInside;
    QPointer<QWidget> m_returnFocus;
};

} // namespace zl
