#pragma once

#include "platform/json.h"

#include <QString>
#include <QStringList>

namespace zl {

// The about block of the home page.
struct ZeltoAbout {
    QString mission;
    QString vision;
    QStringList values;

    static ZeltoAbout fromJson(const Json &json);
};

} // namespace zl
