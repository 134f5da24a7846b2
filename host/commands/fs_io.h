#pragma once

// Reading and writing documents: file metadata in the host's units, whole-file reads, strict
// UTF-8 and Base64, and the atomic write routine every document and asset save goes through.

#include "error/fs_error.h"
#include "json/ordered_json.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace inkora {

class AllowedPaths;
class ContentRecords;

namespace commands::fs {

/// `FileStat`: a file's canonical path, size, modification time and kind.
struct FileStat {
    QString path;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    bool isDir = false;
    bool operator==(const FileStat &) const = default;
};
Json toJson(const FileStat &stat);

/// `ReadResult`: a document's text with the size and time read before its bytes.
struct ReadResult {
    QString content;
    std::int64_t mtime = 0;
    std::uint64_t size = 0;
    bool operator==(const ReadResult &) const = default;
};
Json toJson(const ReadResult &result);

/// What one metadata read tells (links followed unless asked otherwise).
struct Metadata {
    bool isDir = false;
    bool isRegular = false;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    unsigned permissions = 0;
};

enum class Links { Follow, DoNotFollow };

/// Metadata of `path`, or the errno.
std::optional<Metadata> metadataOf(const QString &path, Links links = Links::Follow, int *error = nullptr);
/// Metadata of an open descriptor, or the errno.
std::optional<Metadata> metadataOfDescriptor(int fd, int *error = nullptr);

FileStat fileStatFrom(const QString &path, const Metadata &metadata);

/// Metadata of `path` as a `FileStat` (links followed); fails with "io" "stat".
Result<FileStat> statFile(const QString &path);

/// Whole milliseconds since the Unix epoch, truncated; 0 before the epoch or when out of range.
std::int64_t millisSinceEpoch(std::int64_t seconds, std::int64_t nanoseconds);

/// Every byte of the file, or the errno of the open or read that failed.
struct FileBytes {
    QByteArray bytes;
    int error = 0;
};
FileBytes readFileBytes(const QString &path);
/// Every byte from the current offset of `fd` to its end.
FileBytes readAllFrom(int fd);

/// At most `limit` bytes from the current offset of `fd`; `more` is set when the file goes on
/// beyond them (a file that grew since its size was checked is never read whole).
struct BoundedBytes {
    QByteArray bytes;
    bool more = false;
    int error = 0;
};
BoundedBytes readAtMost(int fd, std::uint64_t limit);

/// Writes every byte to `fd`, resuming after interrupted or partial writes; answers 0 or the errno.
int writeAll(int fd, const char *data, std::size_t size);

/// Every byte of the file; fails with "io" "read".
Result<QByteArray> readWholeFile(const QString &path);

/// Length of the well-formed UTF-8 sequence at `p` (1 to 4), or 0 when it is malformed or cut
/// short by `available`.
/// (Inline: the content search calls it for every non-ASCII character.)
inline std::size_t utf8SequenceLength(const unsigned char *p, std::size_t available)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0; // overlong
        else if (c == 0xED)
            high = 0x9F; // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90; // overlong
        else if (c == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    if (available < length || p[1] < low || p[1] > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return length;
}

/// True when the bytes are well-formed UTF-8 as a whole (no overlong forms, no surrogates).
bool isValidUtf8(const char *data, std::size_t size);
inline bool isValidUtf8(const QByteArray &bytes) { return isValidUtf8(bytes.constData(), std::size_t(bytes.size())); }

/// Text from well-formed UTF-8, byte-order mark included (Qt's own decoding drops it).
QString decodeUtf8(const char *data, std::size_t size);
inline QString decodeUtf8(const QByteArray &bytes) { return decodeUtf8(bytes.constData(), std::size_t(bytes.size())); }

/// Standard Base64 with canonical "=" padding. Anything else answers the decoder's message.
struct Base64Decoded {
    QByteArray bytes;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
Base64Decoded decodeBase64(const QString &text);

/// How one kind of save names its temporary file and its failures.
struct AtomicWriteKind {
    /// Appended to "." + target name + "." + process id, e.g. ".zevuvizi.tmp".
    const char *tempSuffix;
    const char *createWord;
    const char *writeWord;
    const char *syncWord;
    const char *renameWord;
};
/// Documents and exports.
extern const AtomicWriteKind kDocumentWrite;
/// Images and models stored beside documents.
extern const AtomicWriteKind kImageWrite;

/// The temporary file's name beside `target`.
QString temporaryPathFor(const QString &canonicalTarget, const AtomicWriteKind &kind);

/// The process id in the name of a temporary file of `kind` for the target `targetName`, or
/// nothing when `entryName` is not one.
std::optional<long> temporaryFileProcess(const QString &entryName, const QString &targetName,
                                         const AtomicWriteKind &kind);

/// Replaces `canonicalTarget` with `bytes` so that a reader sees the old or the new file, never a
/// mix: a temporary file beside it, written and fully synced, then renamed over it. The target's
/// folder is opened once and every step works inside it, so a folder swapped for a link on the way
/// cannot redirect the save. Leftover temporary files of earlier saves of the same target, by
/// processes that are gone, are removed first. The old file's permission bits are kept; the folder
/// is synced after the rename. On failure the temporary file is removed, the target is untouched
/// and the error is "io" with the kind's word for the step. `command` names the caller in
/// diagnostics (a folder that could not be synced, permission bits that could not be kept);
/// neither fails the save.
Status writeAtomically(const QString &canonicalTarget, const QByteArray &bytes, const AtomicWriteKind &kind,
                       const char *command);

/// `fs_read`: opens the path, checks what was opened and reads through it. With `records`, the
/// bytes read are remembered for the conflict check of later saves.
Result<ReadResult> readDocument(const AllowedPaths &allowed, const QString &path, ContentRecords *records = nullptr);
/// `fs_stat`.
Result<FileStat> statPath(const AllowedPaths &allowed, const QString &path);
/// `fs_write` and `fs_write_bytes` after decoding: checks the path and the expected time
/// (exact to the millisecond), writes atomically and answers the new `FileStat`. With `records`, a
/// file whose time is the expected one but whose size or bytes differ from what the host last read
/// or wrote there is a "conflict" too (its time was put back by whoever changed it), and the bytes
/// written become the new record.
Result<FileStat> writeDocument(const AllowedPaths &allowed, const QString &path, const QByteArray &bytes,
                               std::optional<std::int64_t> expectedMtime, const char *command = "fs_write",
                               ContentRecords *records = nullptr);
/// `fs_write_bytes`: as `writeDocument` with Base64 content; "io" "decodeBase64" writes nothing.
Result<FileStat> writeDocumentBase64(const AllowedPaths &allowed, const QString &path, const QString &base64,
                                     std::optional<std::int64_t> expectedMtime, ContentRecords *records = nullptr);

} // namespace commands::fs
} // namespace inkora
