#pragma once

#include "widgets/common/surface_frame.h"

#include <QList>

namespace zl {

class ProfileMenuItem;

// The six menu rows, separated by 1 px dividers; each row forwards its tap.
class ProfileMenuCard : public SurfaceFrame {
    Q_OBJECT
public:
    explicit ProfileMenuCard(QWidget *parent = nullptr);
    const QList<ProfileMenuItem *> &items() const { return m_items; }
    ProfileMenuItem *item(const QString &label) const;
    // Takes the theme's colours again (after a theme change).
    void applyStyle();

signals:
    void openHistory();
    void openFavorites();
    void openFriends();
    void openGroups();
    void openSettings();
    void openHelp();

private:
    QList<ProfileMenuItem *> m_items;
    QList<QFrame *> m_dividers;
};

} // namespace zl
