#pragma once

#include <QEasingCurve>
#include <QPointF>
#include <QWidget>

class QVariantAnimation;

namespace zl {

class DelayScheduler;
class EntranceEffect;

// Lets a page section arrive: after `delay` it slides in from `offset` (a
// fraction of its own size), fades in and grows from `scale` about its top
// centre, all over `duration`. Until then the child keeps its place but is
// invisible. A zero delay starts right after the first frame. It runs once.
class AppEntrance : public QWidget {
    Q_OBJECT
public:
    struct Options {
        int delayMs = 0;
        int durationMs = 360;
        QPointF offset{0.0, 0.03};
        QEasingCurve curve{QEasingCurve::OutCubic};
        double scale = 0.985;
    };

    AppEntrance(QWidget *child, int delayMs, QWidget *parent = nullptr);
    AppEntrance(QWidget *child, const Options &options, QWidget *parent = nullptr,
                DelayScheduler *scheduler = nullptr);
    ~AppEntrance() override;

    QWidget *child() const { return m_child; }
    // Whether the entrance has started (it may still be animating).
    bool entranceStarted() const { return m_visible; }
    bool entranceFinished() const { return m_finished; }
    // The eased progress of the entrance, 0..1.
    double progress() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void start();
    void finish();

    Options m_options;
    DelayScheduler *m_scheduler;
    QWidget *m_child;
    EntranceEffect *m_effect = nullptr;
    QVariantAnimation *m_animation = nullptr;
    bool m_visible = false;
    bool m_finished = false;
    bool m_running = false;   // its animation under way
    bool m_waitingForFrame = false;
};

} // namespace zl
