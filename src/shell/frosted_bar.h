#pragma once

#include "widgets/common/rounded_ground.h"

#include <QImage>
#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace zl {

// The floating bottom bar's surface: the page behind it, blurred, under the
// surface colour, slightly translucent, with rounded corners. It slides down
// and fades out when hidden and then takes no pointer input.
class FrostedBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 18;
    static constexpr int kSlideMs = 180;
    // The share of its height by which a hidden bar moves down.
    static constexpr double kHiddenDrop = 1.08;

    explicit FrostedBar(QWidget *parent = nullptr);

    void setFrosted(bool frosted);
    bool frosted() const { return m_frosted; }
    // Where the bar rests while shown, in its parent.
    void setRestGeometry(const QRect &rect);
    void setShown(bool shown, bool animate);
    bool shown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyProgress();
    QImage blurredBackdrop(QPainter &painter);

    bool m_frosted = true;
    bool m_shown = true;
    // 0 shown, 1 hidden.
    double m_hidden = 0;
    QRect m_rest;
    QVariantAnimation *m_slide;
    // The surface colour and border, drawn once per size and colour:
    // stroking the rounded outline anti-aliased cost more than the rest of
    // the bar, in every frame the page behind it changes. Its radius is
    // that of the border's outer edge, half a pixel out of the path the
    // backdrop is clipped to.
    RoundedGround m_surface{kRadius + 0.5, QColor(), QColor()};
};

} // namespace zl
