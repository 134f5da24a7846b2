#pragma once

#include "guarded.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace inkora {

/// One entry of the native "recent files" submenu: its menu id and the text shown verbatim.
struct RecentMenuItem {
    QString id;
    QString label;
    bool operator==(const RecentMenuItem &) const = default;
};

/// Menu id → label. An empty map means the built-in labels.
using MenuLabels = Guarded<QHash<QString, QString>>;
/// Ids of the check items shown checked.
using MenuChecked = Guarded<QSet<QString>>;
/// Menu id → accelerator text; a present id with no text means "no accelerator", an absent id
/// means the item's default.
using MenuAccelerators = Guarded<QHash<QString, std::optional<QString>>>;
/// The recent-files submenu, in the order received.
using MenuRecent = Guarded<QList<RecentMenuItem>>;

} // namespace inkora
