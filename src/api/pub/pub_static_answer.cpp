/*
 * Throws the error of an operation refused in static mode, naming that operation.
 */
#include "api/pub/pub_static_answer.h"

#include "platform/errors.h"

namespace zl {

void StaticRefusal::raise() const
{
    throw StateError(QString::fromLatin1(operation) + QStringLiteral(" is unavailable in static assets mode"));
}

} // namespace zl
