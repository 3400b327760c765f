/*
 * Reads the label and value strings of one highlight from its JSON object.
 */
#include "api/pub/content/zelto_highlight.h"

namespace zl {

ZeltoHighlight ZeltoHighlight::fromJson(const Json &json)
{
    ZeltoHighlight m;
    m.label = json::string(json, "label");
    m.value = json::string(json, "value");
    return m;
}

} // namespace zl
