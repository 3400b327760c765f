#pragma once

#include "pages/profile/profile_icon.h"

#include <QPushButton>

namespace zl {

// One row of the profile menu: a muted icon, the label and a chevron.
class ProfileMenuItem : public QPushButton {
    Q_OBJECT
public:
    ProfileMenuItem(AppIcons::Kind icon, const QString &label, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovered = false;
};

} // namespace zl
