#pragma once

#include "platform/json.h"
#include "services/chat/model_info.h"

#include <QList>

namespace zl {

// Reads the chat backend's model catalogue in either of its shapes (grouped
// by provider, or a flat list) into one list of models.
class ModelCatalogue {
public:
    // The entries in catalogue order, repeats included; anything that is no
    // object gives none.
    static QList<ModelInfo> read(const Json &catalogue);
    // Keeps the first entry of each key, in order.
    static QList<ModelInfo> _dedupModels(const QList<ModelInfo> &models);
    // "default_provider_id", "defaultProviderId" or "default_provider".
    static std::optional<QString> defaultProvider(const Json &catalogue);
};

} // namespace zl
