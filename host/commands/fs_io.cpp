/*
 * Reads and writes documents through file descriptors, so that checks and transfers concern the
 * file or folder actually opened. A read opens a permitted path, takes its bytes to the end,
 * validates them as UTF-8 and decodes them. A save opens the target's folder, checks the expected
 * modification time and any remembered record, writes a temporary file there, syncs it and renames
 * it over the target. The ContentRecords object passed by the caller links the two: reads and
 * saves store what they saw, and later saves compare against it. The Base64, UTF-8 and metadata
 * helpers serve both paths, and system failures travel as errno values until a Result is built.
 */
#include "fs_io.h"

#include "fs_open.h"
#include "fs_paths.h"
#include "state/allowed_paths.h"
#include "state/content_records.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace inkora::commands::fs {

// The suffix names the temporary file and is also what the leftover search matches, so files left
// under an old suffix stay once it changes. The four words become the step names in "io" errors.
const AtomicWriteKind kDocumentWrite{".zevuvizi.tmp", "createTemp", "writeTemp", "syncTemp", "renameTemp"};
const AtomicWriteKind kImageWrite{".image.tmp", "createImageTemp", "writeImageTemp", "syncImageTemp",
                                  "renameImageTemp"};

namespace {

/// One line on standard error for things the page never sees.
void diagnose(const char *command, QString message)
{
    // A message with line breaks would otherwise spread over several lines of the log.
    message.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray line = (QLatin1String(command) + QStringLiteral(": ") + message + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
}

// Path, descriptor and folder-relative lookups share this conversion, so their times and sizes can
// be compared directly.
Metadata fromStat(const struct stat &st)
{
    Metadata m;
    m.isDir = S_ISDIR(st.st_mode);
    m.isRegular = S_ISREG(st.st_mode);
    m.size = std::uint64_t(st.st_size);
#if defined(__APPLE__)
    m.mtime = millisSinceEpoch(st.st_mtimespec.tv_sec, st.st_mtimespec.tv_nsec);
#else
    m.mtime = millisSinceEpoch(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
#endif
    // The mask drops the file type and keeps the permission, set-id and sticky bits: mode 0100644
    // becomes 0644.
    m.permissions = unsigned(st.st_mode & 07777);
    return m;
}

/// Flushes the file to stable storage; on macOS fsync alone stops at the drive's cache.
int syncFully(int fd)
{
#if defined(__APPLE__)
    // Some file systems refuse F_FULLFSYNC; the plain fsync below is then the strongest flush
    // left.
    if (::fcntl(fd, F_FULLFSYNC) == 0)
        return 0;
#endif
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Maps A-Z to 0-25, a-z to 26-51 and 0-9 to 52-61. "=" and white space give -1 like other foreign
// symbols, so the caller must set padding aside first.
int base64Value(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

} // namespace

// Returns the errno itself, so callers can test the result as a condition and pass it on without
// reading errno again.
int writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // A signal arrived before a byte was taken, so the same range is offered again.
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write may take fewer bytes than offered: if 4 of 10 are accepted, the next round
        // starts at the fifth byte with 6 left.
        data += n;
        size -= std::size_t(n);
    }
    return 0;
}

Json toJson(const FileStat &stat)
{
    // The 64-bit typedefs name different built-in types on different platforms; the casts give the
    // JSON value the same type on each.
    return Json::object({{"path", stat.path},
                         {"size", static_cast<unsigned long long>(stat.size)},
                         {"mtime", static_cast<long long>(stat.mtime)},
                         {"isDir", stat.isDir}});
}

Json toJson(const ReadResult &result)
{
    return Json::object({{"content", result.content},
                         {"mtime", static_cast<long long>(result.mtime)},
                         {"size", static_cast<unsigned long long>(result.size)}});
}

std::int64_t millisSinceEpoch(std::int64_t seconds, std::int64_t nanoseconds)
{
    // The bound leaves room for the up to 999 milliseconds added below, so neither the product nor
    // the sum can overflow.
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    if (seconds < 0 || seconds > (max - 999) / 1000)
        return 0;
    // Integer division truncates: 1 second and 1999999 nanoseconds give 1000 + 1 = 1001.
    return seconds * 1000 + nanoseconds / 1000000;
}

std::optional<Metadata> metadataOf(const QString &path, Links links, int *error)
{
    struct stat st {};
    const QByteArray native = nativePath(path);
    const int rc = links == Links::Follow ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st);
    // An empty path counts as missing whatever the system call answered, and errno is used only
    // for a path that is not empty. The error output is left untouched on success.
    if (rc != 0 || path.isEmpty()) {
        if (error)
            *error = path.isEmpty() ? ENOENT : errno;
        return std::nullopt;
    }
    return fromStat(st);
}

std::optional<Metadata> metadataOfDescriptor(int fd, int *error)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    return fromStat(st);
}

FileStat fileStatFrom(const QString &path, const Metadata &metadata)
{
    return FileStat{path, metadata.size, metadata.mtime, metadata.isDir};
}

// The answer carries the path as it was given; links are followed for the metadata but not
// resolved in the name.
Result<FileStat> statFile(const QString &path)
{
    int error = 0;
    const std::optional<Metadata> meta = metadataOf(path, Links::Follow, &error);
    if (!meta)
        return FsError::io(QStringLiteral("stat"), systemErrorText(error));
    return fileStatFrom(path, *meta);
}

// The limit must be below the largest 64-bit value, because one is added to it. With limit 10 and
// a 12-byte file, the first read asks for 11 bytes, the result is cut to 10 and more is set.
BoundedBytes readAtMost(int fd, std::uint64_t limit)
{
    BoundedBytes out;
    struct stat st {};
    // The size is only a hint for reserving memory, capped by the limit. The loop relies on read
    // alone, since the file may grow or shrink, or report size 0 and still have content.
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        out.bytes.reserve(qsizetype(std::min<std::uint64_t>(std::uint64_t(st.st_size), limit)));
    char chunk[65536];
    while (true) {
        // One byte past the limit tells whether the file goes on.
        const std::uint64_t wanted = std::min<std::uint64_t>(sizeof chunk, limit + 1 - std::uint64_t(out.bytes.size()));
        // At least one byte is requested each round, because the bytes held so far never exceed
        // the limit here. A result of 0 therefore really means the end of the file.
        const ssize_t n = ::read(fd, chunk, std::size_t(wanted));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            out.error = errno;
            // A failed read hands back no partial content that could be taken for the whole file.
            out.bytes.clear();
            return out;
        }
        if (n == 0)
            return out;
        out.bytes.append(chunk, qsizetype(n));
        if (std::uint64_t(out.bytes.size()) > limit) {
            out.bytes.truncate(qsizetype(limit));
            out.more = true;
            return out;
        }
    }
}

FileBytes readAllFrom(int fd)
{
    // One below the maximum, so that adding one does not wrap to 0. With the maximum itself, the
    // first request would be for 0 bytes and each file would look empty.
    BoundedBytes read = readAtMost(fd, std::numeric_limits<std::uint64_t>::max() - 1);
    return FileBytes{std::move(read.bytes), read.error};
}

FileBytes readFileBytes(const QString &path)
{
    FileDescriptor file(::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        FileBytes out;
        out.error = errno;
        return out;
    }
    return readAllFrom(file.get());
}

Result<QByteArray> readWholeFile(const QString &path)
{
    FileBytes read = readFileBytes(path);
    if (read.error)
        return FsError::io(QStringLiteral("read"), systemErrorText(read.error));
    return std::move(read.bytes);
}

// Alternates between a fast loop over ASCII words and a step of one character. An empty range is
// valid.
bool isValidUtf8(const char *data, std::size_t size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const unsigned char *end = p + size;
    while (p < end) {
        // Plain ASCII runs dominate documents; test eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            // Copying avoids an unaligned read. The mask tests the top bit of each byte, so the
            // machine's byte order does not matter.
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        // The fast loop can stop exactly at the end, and utf8SequenceLength reads its first byte
        // without checking the length.
        if (p >= end)
            break;
        // The character may still be ASCII: a word fails the test for a single high byte anywhere
        // in it, and a tail shorter than eight bytes comes here too.
        const std::size_t length = utf8SequenceLength(p, std::size_t(end - p));
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

QString decodeUtf8(const char *data, std::size_t size)
{
    // The decoder would replace malformed bytes rather than report them, which is why readDocument
    // validates first.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(data, qsizetype(size)));
}

// Decodes groups of four symbols into up to three bytes. Success is an empty error, so empty text
// succeeds with no bytes; a failure clears what was decoded so far.
Base64Decoded decodeBase64(const QString &text)
{
    Base64Decoded out;
    const qsizetype n = text.size();
    if (n % 4 != 0) {
        out.error = QStringLiteral("Invalid padding");
        return out;
    }
    out.bytes.reserve(n / 4 * 3);
    for (qsizetype quad = 0; quad < n; quad += 4) {
        // "=" may only close the last group: as its fourth symbol, or as its third and fourth.
        int padding = 0;
        // A "=" anywhere else is left to the symbol check: in "TQ=A" nothing counts as padding,
        // and the third symbol fails as symbol 61 at offset 2.
        if (quad + 4 == n && text.at(quad + 3) == QLatin1Char('='))
            padding = text.at(quad + 2) == QLatin1Char('=') ? 2 : 1;
        // Padded positions stay 0 and so add nothing to the combined bits.
        int v[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4 - padding; ++i) {
            const char16_t c = text.at(quad + i).unicode();
            v[i] = base64Value(c);
            if (v[i] < 0) {
                out.error = QStringLiteral("Invalid symbol %1, offset %2.").arg(int(c)).arg(quad + i);
                out.bytes.clear();
                return out;
            }
        }
        // Four 6-bit values form 24 bits, the first on top. "TQ==" gives 19 and 16, so the bits
        // are 0x4D0000 and the single byte written is 0x4D, "M".
        const std::uint32_t bits = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12)
            | (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
        // Canonical form: the bits a shortened last group does not carry must be zero.
        if ((padding == 2 && (v[1] & 0x0F)) || (padding == 1 && (v[2] & 0x03))) {
            // Offset of the last real symbol before the padding. "TR==" has 17 as its second
            // value, whose low four bits are not zero, so it fails with symbol 82 at offset 1.
            const qsizetype last = quad + 3 - padding;
            out.error = QStringLiteral("Invalid last symbol %1, offset %2.").arg(int(text.at(last).unicode())).arg(last);
            out.bytes.clear();
            return out;
        }
        out.bytes.append(char(bits >> 16));
        if (padding < 2)
            out.bytes.append(char((bits >> 8) & 0xFF));
        if (padding < 1)
            out.bytes.append(char(bits & 0xFF));
    }
    return out;
}

// For "plan.md", process 4711 and a document save, the name is ".plan.md.4711.zevuvizi.tmp".
// writeInFolder builds the same pattern and temporaryFileProcess parses it, so the three must
// change together.
QString temporaryPathFor(const QString &canonicalTarget, const AtomicWriteKind &kind)
{
    const std::optional<PathParts> parts = splitLastComponent(canonicalTarget);
    const QString folder = parts ? parts->parent : QStringLiteral(".");
    const QString name = parts ? parts->name : canonicalTarget;
    return joinPath(folder, QLatin1Char('.') + name + QLatin1Char('.') + QString::number(::getpid())
                                + QLatin1String(kind.tempSuffix));
}

std::optional<long> temporaryFileProcess(const QString &entryName, const QString &targetName,
                                         const AtomicWriteKind &kind)
{
    const QString prefix = QLatin1Char('.') + targetName + QLatin1Char('.');
    const QLatin1String suffix(kind.tempSuffix);
    // The strict length test demands at least one character between prefix and suffix and keeps
    // them from sharing a dot: ".plan.md.zevuvizi.tmp" matches both ends, but has 21 characters
    // against 9 + 13.
    if (!entryName.startsWith(prefix) || !entryName.endsWith(suffix)
        || entryName.size() <= prefix.size() + suffix.size())
        return std::nullopt;
    const QStringView digits = QStringView(entryName).mid(prefix.size(), entryName.size() - prefix.size() - suffix.size());
    // Checked by hand because toLong would also accept a sign.
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const long pid = digits.toLong(&ok);
    // A number too large for long clears ok. Zero is refused because kill takes process id 0 as
    // the caller's own process group.
    return ok && pid > 0 ? std::optional<long>(pid) : std::nullopt;
}

namespace {

/// The folder of a save target, opened: every step of the save works relative to it.
struct SaveFolder {
    FileDescriptor fd;
    // Where the opened folder really is, read back from the descriptor; used for the permission
    // check and in messages.
    QString realPath;
    // The target's last component, looked up relative to the descriptor.
    QString name;
};

Result<SaveFolder> openSaveFolder(const QString &canonicalTarget, const AtomicWriteKind &kind)
{
    const std::optional<PathParts> parts = splitLastComponent(canonicalTarget);
    if (!parts)
        return FsError::notAFile(canonicalTarget);
    // O_DIRECTORY makes the open fail when the parent is not a folder.
    FileDescriptor fd(::open(nativePath(parts->parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return FsError::io(QLatin1String(kind.createWord), systemErrorText(errno));
    QString real = realPathOf(fd.get());
    if (real.isEmpty())
        return FsError::io(QLatin1String(kind.createWord), systemErrorText(ENOENT));
    return SaveFolder{std::move(fd), std::move(real), parts->name};
}

// Follows a link standing at the name, so the metadata is that of the file it leads to.
std::optional<Metadata> metadataIn(const SaveFolder &folder, int *error = nullptr)
{
    struct stat st {};
    if (::fstatat(folder.fd.get(), nativePath(folder.name).constData(), &st, 0) != 0) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    return fromStat(st);
}

/// A process that left a temporary file is gone when the system knows no process of that id.
bool processIsGone(long pid)
{
    // Signal 0 delivers nothing and only tests the id. Failing with EPERM means the process exists
    // under another user, so only ESRCH counts as gone.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

/// Removes the temporary files that earlier saves of the same target left behind when their
/// process ended between creating and renaming them (a crash, a kill). Files of live processes,
/// of other targets, and anything that is not a regular file stay.
void removeLeftovers(const SaveFolder &folder, const AtomicWriteKind &kind)
{
    // closedir closes the descriptor given to fdopendir, so the listing gets a duplicate and the
    // folder's own descriptor stays usable for the save.
    const int listing = ::fcntl(folder.fd.get(), F_DUPFD_CLOEXEC, 0);
    DIR *dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        // When fdopendir fails, the duplicate still belongs to this function. The cleanup is then
        // skipped without failing the save.
        if (listing >= 0)
            ::close(listing);
        return;
    }
    // fdopendir starts at the descriptor's offset, which a shared description may have moved.
    ::rewinddir(dir);
    const long self = long(::getpid());
    while (const dirent *entry = ::readdir(dir)) {
        const std::optional<long> pid = temporaryFileProcess(pathText(QByteArray(entry->d_name)), folder.name, kind);
        // A file under this process's own id is left alone here; the save that follows opens that
        // name with O_TRUNC and reuses it.
        if (!pid || *pid == self || !processIsGone(*pid))
            continue;
        struct stat st {};
        if (::fstatat(folder.fd.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(folder.fd.get(), entry->d_name, 0);
    }
    ::closedir(dir);
}

// The order carries the guarantee: the target name is touched only by the rename, after the
// content is complete, synced and closed. Failures before or at the rename remove the temporary
// file; problems after it are only logged.
Status writeInFolder(const SaveFolder &folder, const QByteArray &bytes, const AtomicWriteKind &kind,
                     const char *command)
{
    removeLeftovers(folder, kind);
    const int dirfd = folder.fd.get();
    const QByteArray target = nativePath(folder.name);
    const QByteArray temporary = nativePath(QLatin1Char('.') + folder.name + QLatin1Char('.')
                                            + QString::number(::getpid()) + QLatin1String(kind.tempSuffix));
    // The error arrives by value, so the unlink cannot overwrite the errno being reported.
    auto fail = [&](const char *word, int error) -> Status {
        ::unlinkat(dirfd, temporary.constData(), 0);
        return FsError::io(QLatin1String(word), systemErrorText(error));
    };

    // A link standing at the temporary name must not carry the document somewhere else.
    FileDescriptor file(
        ::openat(dirfd, temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!file.valid()) // nothing of ours exists to remove
        return FsError::io(QLatin1String(kind.createWord), systemErrorText(errno));

    // A script stays executable and a private note stays private.
    const std::optional<Metadata> previous = metadataIn(folder);
    // Set on the descriptor before the rename, so the file does not appear under its final name
    // with other bits. Only the nine basic bits carry over: 04755 becomes 0755. A new file keeps
    // 0666 less the process's umask.
    if (previous && previous->isRegular && ::fchmod(file.get(), previous->permissions & 0777) != 0)
        diagnose(command, QStringLiteral("could not keep the permissions of %1: %2")
                              .arg(joinPath(folder.realPath, folder.name), systemErrorText(errno)));

    if (const int error = writeAll(file.get(), bytes.constData(), std::size_t(bytes.size())))
        return fail(kind.writeWord, error);
    // Without this sync, a power cut after the rename could leave the target's name on a file
    // whose content never reached the disk.
    if (const int error = syncFully(file.get()))
        return fail(kind.syncWord, error);
    // Some file systems report a delayed write error only on close, so it counts as a write
    // failure and stops the rename.
    if (const int error = file.close())
        return fail(kind.writeWord, error);
    // Both names are in one folder, hence on one file system, where a rename replaces the target
    // in a single step.
    if (::renameat(dirfd, temporary.constData(), dirfd, target.constData()) != 0)
        return fail(kind.renameWord, errno);

    // After a rename the new name lives in the folder; syncing the folder makes it survive a power cut.
    if (syncFully(dirfd) != 0)
        diagnose(command, QStringLiteral("could not sync folder %1: %2").arg(folder.realPath, systemErrorText(errno)));
    return Unit{};
}

/// True when the file in `folder` is not what the host last read or wrote there, although its
/// time is the expected one. Nothing remembered, or a file that cannot be read, tells nothing.
bool changedBehindItsTime(const SaveFolder &folder, const Metadata &current, const ContentRecords::Record &record)
{
    // The size is already known, so a difference here spares reading the file.
    if (current.size != record.size)
        return true;
    // O_NONBLOCK keeps the open from waiting for a writer should the name now belong to a pipe.
    FileDescriptor file(::openat(folder.fd.get(), nativePath(folder.name).constData(),
                                 O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid())
        return false;
    const FileBytes now = readAllFrom(file.get());
    return !now.error && ContentRecords::recordOf(now.bytes) != record;
}

} // namespace

// Makes no permission or conflict check of its own; callers settle both beforehand.
Status writeAtomically(const QString &canonicalTarget, const QByteArray &bytes, const AtomicWriteKind &kind,
                       const char *command)
{
    Result<SaveFolder> folder = openSaveFolder(canonicalTarget, kind);
    if (!folder.ok())
        return folder.error();
    return writeInFolder(folder.value(), bytes, kind, command);
}

Result<ReadResult> readDocument(const AllowedPaths &allowed, const QString &path, ContentRecords *records)
{
    const Result<OpenedPath> opened = openPermitted(allowed, path, "read");
    if (!opened.ok())
        return opened.error();
    const OpenedPath &file = opened.value();
    if (!file.metadata.isRegular)
        return FsError::notAFile(file.realPath);
    const Reopened reading = reopenForReading(file);
    if (reading.error)
        return FsError::io(QStringLiteral("read"), systemErrorText(reading.error));
    const FileBytes read = readAllFrom(reading.fd.get());
    if (read.error)
        return FsError::io(QStringLiteral("read"), systemErrorText(read.error));
    if (!isValidUtf8(read.bytes))
        return FsError::invalidUtf8(file.realPath);
    // Stored only after validation, under the real path, which is the form of name writeDocument
    // looks up.
    if (records)
        records->remember(file.realPath, read.bytes);
    // Time and size date from the opening, before the bytes were read. If the file changes during
    // the read, a later save expecting this older time ends in a conflict instead of replacing the
    // change.
    return ReadResult{decodeUtf8(read.bytes), file.metadata.mtime, file.metadata.size};
}

Result<FileStat> statPath(const AllowedPaths &allowed, const QString &path)
{
    const Result<OpenedPath> opened = openPermitted(allowed, path, "stat");
    if (!opened.ok())
        return opened.error();
    return fileStatFrom(opened.value().realPath, opened.value().metadata);
}

// Without an expected time, an existing file is replaced with no conflict check and a missing one
// is created. With one, the file must exist and still match.
Result<FileStat> writeDocument(const AllowedPaths &allowed, const QString &path, const QByteArray &bytes,
                               std::optional<std::int64_t> expectedMtime, const char *command, ContentRecords *records)
{
    const Result<QString> canonical = resolvePermittedTarget(allowed, path);
    if (!canonical.ok())
        return canonical.error();
    const QString &c = canonical.value();
    if (!splitLastComponent(c))
        return FsError::notAFile(path);
    Result<SaveFolder> opened = openSaveFolder(c, kDocumentWrite);
    if (!opened.ok()) {
        // The folder went missing since it was resolved: as if it had never been there.
        return expectedMtime ? Result<FileStat>(FsError::notFound(path)) : Result<FileStat>(opened.error());
    }
    const SaveFolder &folder = opened.value();
    // The folder actually opened decides, not the name checked a moment before.
    const QString target = joinPath(folder.realPath, folder.name);
    if (!allowed.permits(target))
        return FsError::notPermitted(path);

    const std::optional<Metadata> existing = metadataIn(folder);
    if (existing && expectedMtime) {
        // The comparison is for equality, not order: with 1000 expected, both 999 and 1001 are
        // conflicts.
        if (existing->mtime != *expectedMtime)
            return FsError::conflict(*expectedMtime, existing->mtime);
        // Without a remembered record, the matching time alone lets the save go on.
        const std::optional<ContentRecords::Record> record = records ? records->find(target) : std::nullopt;
        if (record && changedBehindItsTime(folder, *existing, *record))
            return FsError::conflict(*expectedMtime, existing->mtime);
    }
    // A save that expected an existing file never silently recreates one deleted meanwhile.
    if (expectedMtime && !existing)
        return FsError::notFound(path);
    const Status written = writeInFolder(folder, bytes, kDocumentWrite, command);
    if (!written.ok())
        return written.error();
    // Recorded only after the write succeeded, and before the metadata read below, so the record
    // matches the new content even if that read fails.
    if (records)
        records->remember(target, bytes);
    int error = 0;
    // The rename put a new file in place with its own time, so the metadata is read again. The
    // caller needs this new time as the expected one for its next save.
    const std::optional<Metadata> after = metadataIn(folder, &error);
    if (!after)
        return FsError::io(QStringLiteral("stat"), systemErrorText(error));
    return fileStatFrom(c, *after);
}

Result<FileStat> writeDocumentBase64(const AllowedPaths &allowed, const QString &path, const QString &base64,
                                     std::optional<std::int64_t> expectedMtime, ContentRecords *records)
{
    // Decoding comes before the path is looked at, so malformed text is reported first. Empty text
    // is valid and writes an empty file.
    const Base64Decoded decoded = decodeBase64(base64);
    if (!decoded.ok())
        return FsError::io(QStringLiteral("decodeBase64"), decoded.error);
    return writeDocument(allowed, path, decoded.bytes, expectedMtime, "fs_write_bytes", records);
}

} // namespace inkora::commands::fs
