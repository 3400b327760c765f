#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace zl {

// Shows the main workspace or the browser view; the view that comes in
// fades in while it slides from 3 % of the width to its place (260 ms).
class WorkspaceModeSwitcher : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSwitchMs = 260;

    WorkspaceModeSwitcher(QWidget *mainView, QWidget *browserView, QWidget *parent = nullptr);

    void setBrowserMode(bool on, bool animate = true);
    bool browserMode() const { return m_browserMode; }
    QWidget *current() const { return m_browserMode ? m_browser : m_main; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(double progress);

    QPointer<QWidget> m_main;
    QPointer<QWidget> m_browser;
    bool m_browserMode = false;
    QVariantAnimation *m_animation;
};

} // namespace zl
