#pragma once

#include "widgets/common/app_icons.h"

#include <QColor>
#include <QWidget>

namespace zl {

// One of the application's line icons as a small square view of the profile
// page, drawn in one colour.
class ProfileIcon : public QWidget {
    Q_OBJECT
public:
    ProfileIcon(AppIcons::Kind shape, int size, QColor color = QColor(), QWidget *parent = nullptr);
    void setShape(AppIcons::Kind shape);
    void setColor(const QColor &color);
    AppIcons::Kind shape() const { return m_shape; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIcons::Kind m_shape;
    QColor m_color;   // invalid: the muted text colour
};

} // namespace zl
