#pragma once

#include "widgets/common/route_page.h"

namespace zl {

// Stands in for a social page until that page is built: its title, a short
// note and a way back. It holds nothing of the sign-in it was opened with.
class SocialPlaceholderPage : public RoutePage {
    Q_OBJECT
public:
    explicit SocialPlaceholderPage(const QString &title, QWidget *parent = nullptr);
    QString title() const { return m_title; }

private:
    QString m_title;
};

} // namespace zl
