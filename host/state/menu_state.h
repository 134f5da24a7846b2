#pragma once

#include "guarded.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace inkora {

/// One entry of the native "recent files" submenu.
struct RecentMenuItem {
    QString id;
    QString label;
    bool operator==(const RecentMenuItem &) const = default;
};

using MenuLabels = Guarded<QHash<QString, QString>>;
using MenuChecked = Guarded<QSet<QString>>;
using MenuAccelerators = Guarded<QHash<QString, QString>>;
using MenuRecent = Guarded<QList<RecentMenuItem>>;

} // namespace inkora
