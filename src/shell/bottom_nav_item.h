#pragma once

#include "widgets/common/app_icons.h"

#include <QPushButton>

class QVariantAnimation;

namespace zl {

// One navigation item of the bottom bar: its icon and, on windows wider
// than 760, the label of the selected item after it. The pill behind the
// selected item fades in over 180 ms; the label slides and fades over 220 ms.
class BottomNavItem : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kPillMs = 180;
    static constexpr int kLabelMs = 220;
    static constexpr int kLabelSlide = 14;

    BottomNavItem(int index, AppIcons::Kind icon, const QString &label, QWidget *parent = nullptr);

    void setShowLabels(bool show);
    // "nav-label-on-<index>" while the label shows, "nav-label-off" otherwise.
    QString labelKey() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow(bool animate);

    int m_index;
    AppIcons::Kind m_icon;
    QString m_label;
    bool m_showLabels = true;
    bool m_labelEntering = true;
    double m_pill = 0;
    double m_labelShown = 0;
    QVariantAnimation *m_pillAnimation;
    QVariantAnimation *m_labelAnimation;
};

} // namespace zl
