#pragma once

#include "platform/json.h"

#include <QString>
#include <QStringList>

namespace zl {

// A project update of the home page.
struct ZeltoProjectUpdate {
    QString id;
    QString title;
    QString summary;
    QStringList tags;
    QString status;
    QString link;

    static ZeltoProjectUpdate fromJson(const Json &json);
};

} // namespace zl
