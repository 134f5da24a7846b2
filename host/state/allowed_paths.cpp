#include "allowed_paths.h"

namespace inkora {

void AllowedPaths::allow(const QString &canonicalPath, bool subtree)
{
    std::lock_guard lock(m_mutex);
    m_entries.insert(canonicalPath, subtree);
}

bool AllowedPaths::permits(const QString &canonicalPath) const
{
    std::lock_guard lock(m_mutex);
    if (m_entries.contains(canonicalPath))
        return true;
    // Walk the ancestors, nearest first. An exact (non-subtree) ancestor does not stop the walk.
    QString p = canonicalPath;
    while (true) {
        const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return false;
        p.truncate(slash == 0 ? 1 : slash);
        const auto it = m_entries.constFind(p);
        if (it != m_entries.constEnd() && it.value())
            return true;
        if (p == QLatin1String("/"))
            return false;
    }
}

} // namespace inkora
