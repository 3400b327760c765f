/*
 * Maps each search kind to a fixed lowercase name.
 */
#include "services/search/search_hit.h"

namespace zl {

QString searchKindName(SearchKind kind)
{
    switch (kind) {
    case SearchKind::page:
        return QStringLiteral("page");
    case SearchKind::question:
        return QStringLiteral("question");
    case SearchKind::article:
        return QStringLiteral("article");
    case SearchKind::project:
        return QStringLiteral("project");
    case SearchKind::topic:
        return QStringLiteral("topic");
    case SearchKind::profile:
        return QStringLiteral("profile");
    }
    // The switch has no default, so a value outside the enumerators ends here and reads as a page.
    return QStringLiteral("page");
}

} // namespace zl
