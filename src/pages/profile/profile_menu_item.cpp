/*
 * Shows one tappable menu row as a button whose layout carries icon, label and chevron, while its
 * own painting is reduced to a translucent wash following the hover, focus and pressed state.
 */
#include "pages/profile/profile_menu_item.h"

#include "widgets/theme/style_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace zl {

ProfileMenuItem::ProfileMenuItem(AppIcons::Kind icon, const QString &label, QWidget *parent)
    : QPushButton(parent)
{
    // The base class never paints here, so this text stays invisible; it names the button for
    // accessibility, while the label below shows it.
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(14);
    row->addWidget(new ProfileIcon(icon, 22));
    QLabel *text = StyleHelper::plainLabel(label);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text, 1);
    row->addWidget(new ProfileIcon(AppIcons::Kind::chevronRightSmall, 20));
}

QSize ProfileMenuItem::sizeHint() const
{
    return QSize(240, 52);
}

void ProfileMenuItem::paintEvent(QPaintEvent *)
{
    if (!m_hovered && !hasFocus() && !isDown())
        return;
    QPainter p(this);
    QColor wash = StyleHelper::text();
    // Half-transparent text colour suits light and dark themes alike; pressing doubles the wash.
    wash.setAlphaF(isDown() ? 0.10 : 0.05);
    p.fillRect(rect(), wash);
}

void ProfileMenuItem::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void ProfileMenuItem::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

} // namespace zl
