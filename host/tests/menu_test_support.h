#pragma once

#include "json/ordered_json.h"

#include <QString>

namespace inkora::testing {

/// The entry with this id in a menu snapshot (submenus searched depth first), or null.
inline const Json *menuEntry(const Json &entries, const QString &id)
{
    for (const Json &e : entries.items()) {
        if (e.find("id")->toString() == id)
            return &e;
        if (const Json *items = e.find("items"))
            if (const Json *inner = menuEntry(*items, id))
                return inner;
    }
    return nullptr;
}

} // namespace inkora::testing
