#pragma once

#include "widgets/common/surface_frame.h"

#include <QImage>

class QLabel;

namespace zl {

class ElidedLabel;
class ProfileIcon;

// Who is signed in: the avatar (or its placeholder), the name, the status
// line, the role and e-mail line and the sign-in mark. Draws what it is given.
class ProfileHeaderCard : public SurfaceFrame {
    Q_OBJECT
public:
    struct Data {
        QString name;
        QString status;
        QString roleAndEmail;   // empty: not shown
        bool signedIn = false;
    };

    explicit ProfileHeaderCard(QWidget *parent = nullptr);

    void setData(const Data &data);
    // A null image shows the placeholder.
    void setAvatar(const QImage &image);
    bool showsAvatarImage() const { return !m_avatar.isNull(); }
    // Takes the theme's colours again (after a theme change).
    void applyStyle();

    QString nameText() const;
    QString statusText() const;
    QString roleAndEmailText() const;

private:
    QWidget *m_avatarView = nullptr;
    ElidedLabel *m_name = nullptr;
    ElidedLabel *m_status = nullptr;
    ElidedLabel *m_roleAndEmail = nullptr;
    ProfileIcon *m_mark = nullptr;
    QImage m_avatar;
};

} // namespace zl
