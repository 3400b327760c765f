#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QPropertyAnimation;

namespace zl {

class DelayScheduler;
class FadeEffect;

// Content with a loading overlay that appears only when loading lasts longer
// than `delay` and, once shown, stays for at least `minVisible`, so that fast
// loads never flash and slow ones are seen. Every change of `loading` starts
// a new generation; a wait of an older generation has no effect.
class DelayedLoading : public QWidget {
    Q_OBJECT
public:
    // Builds the overlay's content; it is placed on a translucent veil.
    using OverlayBuilder = std::function<QWidget *()>;

    static constexpr int kFadeMs = 180;

    DelayedLoading(bool loading, QWidget *child, int delayMs, int minVisibleMs, OverlayBuilder overlayBuilder,
                   QWidget *parent = nullptr, DelayScheduler *scheduler = nullptr);

    bool loading() const { return m_loading; }
    // Only a change of the value restarts the wait.
    void setLoading(bool loading);

    // Whether the overlay is (fading) in; its opacity follows over kFadeMs.
    bool overlayVisible() const { return m_visible; }
    double overlayOpacity() const;
    QWidget *child() const { return m_child; }
    QWidget *overlay() const { return m_overlay; }

signals:
    void overlayVisibleChanged(bool visible);

private:
    void sync();
    void setVisibleState(bool visible);

    DelayScheduler *m_scheduler;
    bool m_loading;
    int m_delayMs;
    int m_minVisibleMs;
    bool m_visible = false;
    int m_generation = 0;
    std::optional<qint64> m_shownAtMs;
    QWidget *m_child;
    QWidget *m_overlay;
    FadeEffect *m_opacity;
    QPropertyAnimation *m_fade;
};

} // namespace zl
