#pragma once

#include <QString>

#include <optional>

namespace zl {

// One model of the chat backend's catalogue. Its key (provider id, "::",
// model id) is its identity everywhere on the chat page.
struct ModelInfo {
    static inline const QString kDefaultModel = QStringLiteral("__default_model__");

    QString modelId;
    QString providerId = QStringLiteral("default");
    std::optional<QString> providerName;

    QString key() const { return providerId + QStringLiteral("::") + modelId; }
    // "<provider name or id> / <model id, or default>".
    QString label() const;
    // The model id to send and to store on a session: "" for the provider's default.
    QString requestModel() const { return modelId == kDefaultModel ? QString() : modelId; }

    bool operator==(const ModelInfo &) const = default;
};

} // namespace zl
