#pragma once

#include "widgets/common/rounded_ground.h"

#include <QFrame>

namespace zl {

// A card: the surface colour inside a 1 px border with rounded corners,
// placed as a frame with that look as its style sheet would be (its contents
// 1 px in). Painted directly: a style sheet on the card made every widget
// inside it go through the style-sheet style, to be polished against its
// rules when built and looked up on every paint, and drew the rounded border
// arc by arc.
class SurfaceFrame : public QFrame {
    Q_OBJECT
public:
    explicit SurfaceFrame(int radius = 16, QWidget *parent = nullptr);

    // Takes the theme's surface and border colours again (after a theme change).
    void restyle();
    // Other colours than the theme's surface and border.
    void setColors(const QColor &fill, const QColor &border);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RoundedGround m_ground;
};

} // namespace zl
