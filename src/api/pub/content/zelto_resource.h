/*
 * Holds the fields kept from one learning resource's JSON, as plain text and one text list.
 */
#pragma once

#include "platform/json.h"

#include <QString>
#include <QStringList>

namespace zl {

// A learning resource.
struct ZeltoResource {
    QString id;
    QString title;
    QString type;
    QString summary;
    QString url;
    QStringList tags;

    static ZeltoResource fromJson(const Json &json);
};

} // namespace zl
