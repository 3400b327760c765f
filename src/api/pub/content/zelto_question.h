#pragma once

#include "platform/json.h"

#include <QString>
#include <QStringList>

namespace zl {

// One challenge of the question bank.
struct ZeltoQuestion {
    QString id;
    QString title;
    QString track;
    QString difficulty;
    QString status;
    qint64 points = 0;
    QString flagFormat;
    QStringList tags;
    QString description;
    QStringList steps;

    static ZeltoQuestion fromJson(const Json &json);
};

} // namespace zl
