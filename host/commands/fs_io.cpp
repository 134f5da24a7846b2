#include "fs_io.h"

#include "fs_paths.h"
#include "state/allowed_paths.h"

#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace inkora::commands::fs {

const AtomicWriteKind kDocumentWrite{".zevuvizi.tmp", "createTemp", "writeTemp", "syncTemp", "renameTemp"};
const AtomicWriteKind kImageWrite{".image.tmp", "createImageTemp", "writeImageTemp", "syncImageTemp",
                                  "renameImageTemp"};

namespace {

/// One line on standard error for things the page never sees.
void diagnose(const char *command, QString message)
{
    message.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray line = (QLatin1String(command) + QStringLiteral(": ") + message + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
}

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    /// Closes now and answers the errno of a failed close, 0 otherwise.
    int close()
    {
        const int f = fd;
        fd = -1;
        return ::close(f) == 0 ? 0 : errno;
    }
};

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
    m.permissions = unsigned(st.st_mode & 07777);
    return m;
}

/// Flushes the file to stable storage; on macOS fsync alone stops at the drive's cache.
int syncFully(int fd)
{
#if defined(__APPLE__)
    if (::fcntl(fd, F_FULLFSYNC) == 0)
        return 0;
#endif
    return ::fsync(fd) == 0 ? 0 : errno;
}

/// After a rename the new name lives in the folder; syncing the folder makes it survive a power cut.
void syncFolder(const QString &folder, const char *command)
{
    const int fd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || syncFully(fd) != 0)
        diagnose(command, QStringLiteral("could not sync folder %1: %2").arg(folder, systemErrorText(errno)));
    if (fd >= 0)
        ::close(fd);
}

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

int writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= std::size_t(n);
    }
    return 0;
}

Json toJson(const FileStat &stat)
{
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
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    if (seconds < 0 || seconds > (max - 999) / 1000)
        return 0;
    return seconds * 1000 + nanoseconds / 1000000;
}

std::optional<Metadata> metadataOf(const QString &path, Links links, int *error)
{
    struct stat st {};
    const QByteArray native = nativePath(path);
    const int rc = links == Links::Follow ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st);
    if (rc != 0 || path.isEmpty()) {
        if (error)
            *error = path.isEmpty() ? ENOENT : errno;
        return std::nullopt;
    }
    return fromStat(st);
}

FileStat fileStatFrom(const QString &path, const Metadata &metadata)
{
    return FileStat{path, metadata.size, metadata.mtime, metadata.isDir};
}

Result<FileStat> statFile(const QString &path)
{
    int error = 0;
    const std::optional<Metadata> meta = metadataOf(path, Links::Follow, &error);
    if (!meta)
        return FsError::io(QStringLiteral("stat"), systemErrorText(error));
    return fileStatFrom(path, *meta);
}

FileBytes readFileBytes(const QString &path)
{
    FileBytes out;
    Fd file(::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) {
        out.error = errno;
        return out;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) == 0 && st.st_size > 0)
        out.bytes.reserve(qsizetype(st.st_size));
    char chunk[65536];
    while (true) {
        const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            out.error = errno;
            out.bytes.clear();
            return out;
        }
        if (n == 0)
            return out;
        out.bytes.append(chunk, qsizetype(n));
    }
}

Result<QByteArray> readWholeFile(const QString &path)
{
    FileBytes read = readFileBytes(path);
    if (read.error)
        return FsError::io(QStringLiteral("read"), systemErrorText(read.error));
    return std::move(read.bytes);
}

bool isValidUtf8(const char *data, std::size_t size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const unsigned char *end = p + size;
    while (p < end) {
        // Plain ASCII runs dominate documents; test eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p >= end)
            break;
        const std::size_t length = utf8SequenceLength(p, std::size_t(end - p));
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

QString decodeUtf8(const char *data, std::size_t size)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(data, qsizetype(size)));
}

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
        if (quad + 4 == n && text.at(quad + 3) == QLatin1Char('='))
            padding = text.at(quad + 2) == QLatin1Char('=') ? 2 : 1;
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
        const std::uint32_t bits = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12)
            | (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
        // Canonical form: the bits a shortened last group does not carry must be zero.
        if ((padding == 2 && (v[1] & 0x0F)) || (padding == 1 && (v[2] & 0x03))) {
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

QString temporaryPathFor(const QString &canonicalTarget, const AtomicWriteKind &kind)
{
    const std::optional<PathParts> parts = splitLastComponent(canonicalTarget);
    const QString folder = parts ? parts->parent : QStringLiteral(".");
    const QString name = parts ? parts->name : canonicalTarget;
    return joinPath(folder, QLatin1Char('.') + name + QLatin1Char('.') + QString::number(::getpid())
                                + QLatin1String(kind.tempSuffix));
}

Status writeAtomically(const QString &canonicalTarget, const QByteArray &bytes, const AtomicWriteKind &kind,
                       const char *command)
{
    const QString temporary = temporaryPathFor(canonicalTarget, kind);
    const QByteArray nativeTemporary = nativePath(temporary);
    auto fail = [&](const char *word, int error) -> Status {
        ::unlink(nativeTemporary.constData());
        return FsError::io(QLatin1String(word), systemErrorText(error));
    };

    // A link standing at the temporary name must not carry the document somewhere else.
    Fd file(::open(nativeTemporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (file.fd < 0) // nothing of ours exists to remove
        return FsError::io(QLatin1String(kind.createWord), systemErrorText(errno));

    // A script stays executable and a private note stays private.
    const std::optional<Metadata> previous = metadataOf(canonicalTarget);
    if (previous && previous->isRegular && ::fchmod(file.fd, previous->permissions & 0777) != 0)
        diagnose(command, QStringLiteral("could not keep the permissions of %1: %2")
                              .arg(canonicalTarget, systemErrorText(errno)));

    if (const int error = writeAll(file.fd, bytes.constData(), std::size_t(bytes.size())))
        return fail(kind.writeWord, error);
    if (const int error = syncFully(file.fd))
        return fail(kind.syncWord, error);
    if (const int error = file.close())
        return fail(kind.writeWord, error);
    if (::rename(nativeTemporary.constData(), nativePath(canonicalTarget).constData()) != 0)
        return fail(kind.renameWord, errno);

    const std::optional<PathParts> parts = splitLastComponent(canonicalTarget);
    syncFolder(parts ? parts->parent : QStringLiteral("."), command);
    return Unit{};
}

Result<ReadResult> readDocument(const AllowedPaths &allowed, const QString &path)
{
    const Result<QString> canonical = resolvePermittedExisting(allowed, path);
    if (!canonical.ok())
        return canonical.error();
    const QString &c = canonical.value();
    int error = 0;
    const std::optional<Metadata> meta = metadataOf(c, Links::Follow, &error);
    if (!meta)
        return FsError::io(QStringLiteral("stat"), systemErrorText(error));
    if (!meta->isRegular)
        return FsError::notAFile(c);
    const Result<QByteArray> bytes = readWholeFile(c);
    if (!bytes.ok())
        return bytes.error();
    if (!isValidUtf8(bytes.value()))
        return FsError::invalidUtf8(c);
    return ReadResult{decodeUtf8(bytes.value()), meta->mtime, meta->size};
}

Result<FileStat> statPath(const AllowedPaths &allowed, const QString &path)
{
    const Result<QString> canonical = resolvePermittedExisting(allowed, path);
    if (!canonical.ok())
        return canonical.error();
    return statFile(canonical.value());
}

Result<FileStat> writeDocument(const AllowedPaths &allowed, const QString &path, const QByteArray &bytes,
                               std::optional<std::int64_t> expectedMtime, const char *command)
{
    const Result<QString> canonical = resolvePermittedTarget(allowed, path);
    if (!canonical.ok())
        return canonical.error();
    const QString &c = canonical.value();
    const std::optional<Metadata> existing = metadataOf(c);
    if (existing && expectedMtime && existing->mtime != *expectedMtime)
        return FsError::conflict(*expectedMtime, existing->mtime);
    // A save that expected an existing file never silently recreates one deleted meanwhile.
    if (expectedMtime && !existing)
        return FsError::notFound(path);
    if (!splitLastComponent(c))
        return FsError::notAFile(path);
    const Status written = writeAtomically(c, bytes, kDocumentWrite, command);
    if (!written.ok())
        return written.error();
    return statFile(c);
}

Result<FileStat> writeDocumentBase64(const AllowedPaths &allowed, const QString &path, const QString &base64,
                                     std::optional<std::int64_t> expectedMtime)
{
    const Base64Decoded decoded = decodeBase64(base64);
    if (!decoded.ok())
        return FsError::io(QStringLiteral("decodeBase64"), decoded.error);
    return writeDocument(allowed, path, decoded.bytes, expectedMtime, "fs_write_bytes");
}

} // namespace inkora::commands::fs
