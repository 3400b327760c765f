/*
 * Flattens a catalogue into one list of models. A "providers" array is read provider by provider;
 * otherwise a flat list is looked for under a few keys. Neither reader drops repeats, which is
 * left to _dedupModels. Entries of an unexpected type are skipped, so one bad entry does not lose
 * the rest.
 */
#include "services/chat/model_catalogue.h"

#include "api/auth/auth_answer_rules.h"
#include "platform/text.h"

#include <QSet>

namespace zl {

namespace {

QList<ModelInfo> readProviders(const Json &providers)
{
    QList<ModelInfo> out;
    for (const Json &provider : providers) {
        if (!provider.is_object())
            continue;
        const QString id = pickString(provider, {"id"}).value_or(QStringLiteral("default"));
        const std::optional<QString> name = pickString(provider, {"name", "provider", "id"});
        const QString format = pickString(provider, {"api_format"}).value_or(QString()).toLower();
        // Remembered to tell below whether this provider added any model of its own.
        const qsizetype before = out.size();
        // The single model comes before the listed ones; if "models" names it again, it appears
        // twice in the result.
        if (const auto model = pickString(provider, {"model"}))
            out.push_back(ModelInfo{*model, id, name});
        const auto models = provider.find("models");
        if (models != provider.end() && models->is_array()) {
            for (const Json &model : *models) {
                if (!model.is_string())
                    continue;
                const QString text = trimText(json::toQString(model.get<std::string>()));
                if (!text.isEmpty())
                    out.push_back(ModelInfo{text, id, name});
            }
        }
        // A codex_cli provider that names no model still gets one entry, so it can be chosen;
        // ModelInfo::requestModel turns that marker into "".
        if (out.size() == before && format == QStringLiteral("codex_cli"))
            out.push_back(ModelInfo{ModelInfo::kDefaultModel, id, name});
    }
    return out;
}

QList<ModelInfo> readFlat(const Json &catalogue)
{
    const Json *list = nullptr;
    for (const char *key : {"models", "data", "items"}) {
        const auto found = catalogue.find(key);
        // The first key with a non-null value wins, even if that value is no array, and then the
        // result is empty. With "models" null and "data" a list, "data" is read.
        if (found != catalogue.end() && !found->is_null()) {
            list = &*found;
            break;
        }
    }
    QList<ModelInfo> out;
    if (!list || !list->is_array())
        return out;
    for (const Json &item : *list) {
        if (item.is_string()) {
            out.push_back(ModelInfo{json::toQString(item.get<std::string>()), QStringLiteral("default"), {}});
        } else if (item.is_object()) {
            const auto id = pickString(item, {"id", "model", "name"});
            if (!id)
                continue;
            out.push_back(ModelInfo{*id, pickString(item, {"provider", "provider_id"}).value_or(QStringLiteral("default")),
                                    pickString(item, {"provider_name", "name"})});
        }
    }
    return out;
}

} // namespace

QList<ModelInfo> ModelCatalogue::read(const Json &catalogue)
{
    if (!catalogue.is_object())
        return {};
    const auto providers = catalogue.find("providers");
    // An empty "providers" array also counts: it gives no models and the flat keys are not tried.
    if (providers != catalogue.end() && providers->is_array())
        return readProviders(*providers);
    return readFlat(catalogue);
}

QList<ModelInfo> ModelCatalogue::_dedupModels(const QList<ModelInfo> &models)
{
    QList<ModelInfo> out;
    QSet<QString> seen;
    for (const ModelInfo &model : models) {
        // The key includes the provider id, so the same model id under two providers stays as two
        // entries.
        const QString key = model.key();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out.push_back(model);
    }
    return out;
}

std::optional<QString> ModelCatalogue::defaultProvider(const Json &catalogue)
{
    if (!catalogue.is_object())
        return std::nullopt;
    return pickString(catalogue, {"default_provider_id", "defaultProviderId", "default_provider"});
}

} // namespace zl
