/*
 * Gives each role its stored name; a value outside the enum falls through to "assistant".
 */
#include "services/chat/role.h"

namespace zl {

QString roleName(Role role)
{
    switch (role) {
    case Role::user:
        return QStringLiteral("user");
    case Role::system:
        return QStringLiteral("system");
    case Role::assistant:
        break;
    }
    return QStringLiteral("assistant");
}

} // namespace zl
