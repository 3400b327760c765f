#pragma once

#include "api/pub/content/zelto_highlight.h"
#include "platform/json.h"

#include <QList>
#include <QString>

namespace zl {

// The hero block of the home page.
struct ZeltoHero {
    QString title;
    QString subtitle;
    QString tagline;
    QString backgroundImage;
    QList<ZeltoHighlight> highlights;

    static ZeltoHero fromJson(const Json &json);
};

} // namespace zl
