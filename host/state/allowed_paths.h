#pragma once

#include <QHash>
#include <QString>

#include <mutex>

namespace inkora {

/// The files and folder trees the user has chosen. Entries are only ever added.
class AllowedPaths {
public:
    /// Inserts `canonicalPath`, or overwrites its flag. With `subtree` every path below is allowed too.
    void allow(const QString &canonicalPath, bool subtree);
    /// True when `canonicalPath` itself is an entry, or one of its ancestors is a subtree entry.
    bool permits(const QString &canonicalPath) const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, bool> m_entries;
};

} // namespace inkora
