/*
 * Lays out an avatar, three lines of text and a status mark in one row, all filled from outside
 * through setData() and setAvatar(), which are independent and may come in either order. The
 * avatar view holds no image of its own: it reads the card's m_avatar through a pointer at each
 * paint.
 */
#include "pages/profile/profile_header_card.h"

#include "pages/profile/profile_icon.h"
#include "widgets/common/elided_label.h"
#include "widgets/theme/style_helper.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zl {

namespace {

constexpr int kAvatarSide = 56;
// These two colours are fixed and do not follow the theme, so applyStyle() has nothing to do for
// them.
const QColor kAvatarDisc(0x24, 0x59, 0xB7);
const QColor kVerifiedGreen(0x23, 0x84, 0x4C);

// The avatar: the image covering a 56 px circle, or the blue disc with a
// white person.
class AvatarView : public QWidget {
public:
    // The pointer is kept and read in every paint without a check, so it must not be null and the
    // image must outlive the painting. The image itself may be null.
    explicit AvatarView(const QImage *image) : m_image(image) { setFixedSize(kAvatarSide, kAvatarSide); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, kAvatarSide, kAvatarSide));
        p.setClipPath(circle);
        if (!m_image->isNull()) {
            // Only the size is computed here; drawImage() scales from the full image. A 200 x 100
            // picture becomes 112 x 56 and starts at x = -28, so its middle fills the circle and
            // the clip cuts off both sides.
            const QSize scaled = m_image->size().scaled(kAvatarSide, kAvatarSide, Qt::KeepAspectRatioByExpanding);
            const QRect target((kAvatarSide - scaled.width()) / 2, (kAvatarSide - scaled.height()) / 2,
                               scaled.width(), scaled.height());
            p.drawImage(target, *m_image);
            // The disc is not drawn beneath an image, so transparent parts show the card behind
            // it.
            return;
        }
        p.fillRect(rect(), kAvatarDisc);
        // A person of 30 px, centred.
        const double inset = (kAvatarSide - 30) / 2.0;
        AppIcons::paint(p, AppIcons::Kind::personFilled, QRectF(inset, inset, 30, 30), Qt::white);
    }

private:
    const QImage *m_image;
};

} // namespace

ProfileHeaderCard::ProfileHeaderCard(QWidget *parent) : SurfaceFrame(14, parent)
{
    setObjectName(QStringLiteral("profileHeaderCard"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(14);
    m_avatarView = new AvatarView(&m_avatar);
    m_avatarView->setObjectName(QStringLiteral("profileAvatar"));
    row->addWidget(m_avatarView, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new ElidedLabel;
    m_name->setObjectName(QStringLiteral("profileName"));
    StyleHelper::scaleFont(m_name, 1.45, QFont::Bold);
    m_status = new ElidedLabel;
    m_status->setObjectName(QStringLiteral("profileStatus"));
    StyleHelper::scaleFont(m_status, 0.92);
    m_roleAndEmail = new ElidedLabel;
    m_roleAndEmail->setObjectName(QStringLiteral("profileRoleEmail"));
    StyleHelper::scaleFont(m_roleAndEmail, 0.92);
    texts->addWidget(m_name);
    texts->addWidget(m_status);
    texts->addWidget(m_roleAndEmail);
    row->addLayout(texts, 1);

    m_mark = new ProfileIcon(AppIcons::Kind::shield, 26);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    applyStyle();
}

void ProfileHeaderCard::applyStyle()
{
    restyle();
    StyleHelper::setMuted(m_status);
    StyleHelper::setMuted(m_roleAndEmail);
    // An empty palette overrides no colour, so the name goes back to the inherited text colour.
    m_name->setPalette(QPalette());
}

void ProfileHeaderCard::setData(const Data &data)
{
    m_name->setText(data.name);
    m_status->setText(data.status);
    m_roleAndEmail->setText(data.roleAndEmail);
    m_roleAndEmail->setVisible(!data.roleAndEmail.isEmpty());
    m_mark->setShape(data.signedIn ? AppIcons::Kind::verified : AppIcons::Kind::shield);
    // An invalid colour makes the icon use the muted text colour, which it looks up when it
    // paints.
    m_mark->setColor(data.signedIn ? kVerifiedGreen : QColor());
}

void ProfileHeaderCard::setAvatar(const QImage &image)
{
    // Assigning to the same member keeps the view's pointer valid; the view only has to be told to
    // repaint.
    m_avatar = image;
    m_avatarView->update();
}

QString ProfileHeaderCard::nameText() const
{
    return m_name->text();
}

QString ProfileHeaderCard::statusText() const
{
    return m_status->text();
}

QString ProfileHeaderCard::roleAndEmailText() const
{
    // Tests the label's own hidden flag, so the text can be read before the card is shown.
    return m_roleAndEmail->isHidden() ? QString() : m_roleAndEmail->text();
}

} // namespace zl
