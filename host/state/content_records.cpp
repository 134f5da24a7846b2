/*
 * Keeps a size and a SHA-256 hash per path, so that contents can be compared later without storing
 * them.
 */
#include "content_records.h"

#include <QCryptographicHash>

namespace inkora {

ContentRecords::Record ContentRecords::recordOf(const QByteArray &bytes)
{
    return Record{std::uint64_t(bytes.size()), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
}

void ContentRecords::remember(const QString &canonicalPath, const QByteArray &bytes)
{
    // Hashing happens before the lock is taken, so a large document does not block other threads.
    Record record = recordOf(bytes);
    std::lock_guard lock(m_mutex);
    m_records.insert(canonicalPath, std::move(record));
}

std::optional<ContentRecords::Record> ContentRecords::find(const QString &canonicalPath) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_records.constFind(canonicalPath);
    if (it == m_records.constEnd())
        return std::nullopt;
    return it.value();
}

} // namespace inkora
