#pragma once

#include "api/pub/zelto_pub_meta.h"
#include "platform/json.h"

#include <QList>

namespace zl {

// Reads a list of objects leniently: a non-list is empty, a non-object element
// becomes a model with every field at its default (none is skipped).
template<typename T>
QList<T> modelList(const Json &value)
{
    const Json list = json::asList(value);
    QList<T> out;
    out.reserve(qsizetype(list.size()));
    for (const Json &element : list)
        out.push_back(T::fromJson(json::asMap(element)));
    return out;
}

// The envelope of every content list answer: items from "data", paging from "meta".
template<typename T>
struct ZeltoPubList {
    QList<T> items;
    ZeltoPubMeta meta;

    static ZeltoPubList fromJson(const Json &json)
    {
        ZeltoPubList l;
        l.items = modelList<T>(json::member(json, "data"));
        l.meta = ZeltoPubMeta::fromJson(json::asMap(json::member(json, "meta")));
        return l;
    }
};

} // namespace zl
