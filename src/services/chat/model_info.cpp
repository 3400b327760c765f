/*
 * Composes the display label, with "default" standing in for the kDefaultModel marker.
 */
#include "services/chat/model_info.h"

namespace zl {

QString ModelInfo::label() const
{
    const QString provider = providerName.value_or(providerId);
    return provider + QStringLiteral(" / ") + (modelId == kDefaultModel ? QStringLiteral("default") : modelId);
}

} // namespace zl
