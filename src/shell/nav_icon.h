#pragma once

#include "widgets/common/app_icons.h"

#include <QAbstractButton>

namespace zl {

// One navigation icon of the right panel's column; the selected one is drawn
// in the stronger text colour.
class NavIcon : public QAbstractButton {
    Q_OBJECT
public:
    NavIcon(AppIcons::Kind icon, bool selected, QWidget *parent = nullptr);

    bool selected() const { return m_selected; }
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIcons::Kind m_icon;
    bool m_selected;
};

} // namespace zl
