#pragma once

#include <QString>

namespace zl {

// Who wrote a chat message. The stored form is the name.
enum class Role { user, assistant, system };

QString roleName(Role role);

} // namespace zl
