#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>

namespace inkora {

/// What the host last read from or wrote to each document: its size and a hash of its bytes.
///
/// A save checks it when the file's modification time is the one the page expects: another
/// program that put back the old time (a copy or an unpacking that keeps times) still changed the
/// size or the bytes, and the save is then a conflict instead of overwriting that change.
class ContentRecords {
public:
    struct Record {
        std::uint64_t size = 0;
        QByteArray hash;
        bool operator==(const Record &) const = default;
    };

    /// The record of `bytes` (the hash is SHA-256).
    static Record recordOf(const QByteArray &bytes);

    /// Remembers `bytes` as what `canonicalPath` now holds.
    void remember(const QString &canonicalPath, const QByteArray &bytes);
    /// The record of `canonicalPath`, if the host read or wrote it.
    std::optional<Record> find(const QString &canonicalPath) const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, Record> m_records;
};

} // namespace inkora
