#include "fs_open.h"

#include "fs_paths.h"
#include "state/allowed_paths.h"

#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace inkora::commands::fs {

namespace {

#if defined(O_PATH)
// Only a handle on the file: no read permission needed, and nothing can block.
constexpr int kHandleFlags = O_PATH;
#else
constexpr int kHandleFlags = O_RDONLY | O_NONBLOCK;
#endif

/// How often an open is tried again when the file opened was replaced before it could be checked.
constexpr int kReplacedRetries = 3;

/// The bytes of the real path of `fd`, or empty.
QByteArray realNativePathOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0)
        return {}; // deleted since it was opened: it has no path any more
#if defined(__APPLE__)
    std::array<char, MAXPATHLEN> buffer{};
    if (::fcntl(fd, F_GETPATH, buffer.data()) != 0)
        return {};
    return QByteArray(buffer.data());
#else
    std::array<char, PATH_MAX + 1> buffer{};
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buffer.data(), PATH_MAX);
    if (n <= 0 || buffer[0] != '/')
        return {}; // no /proc, or not a file of the tree (a pipe, a socket)
    return QByteArray(buffer.data(), qsizetype(n));
#endif
}

} // namespace

void FileDescriptor::reset()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int FileDescriptor::close()
{
    const int fd = std::exchange(m_fd, -1);
    return fd < 0 || ::close(fd) == 0 ? 0 : errno;
}

FileDescriptor openHandle(const QByteArray &nativePath)
{
    return FileDescriptor(nativePath.isEmpty() ? -1 : ::open(nativePath.constData(), kHandleFlags | O_CLOEXEC));
}

QString realPathOf(int fd)
{
    return pathText(realNativePathOf(fd));
}

Result<OpenedPath> openChecked(const QString &path, const char *operation,
                               const std::function<bool(const QString &realPath)> &permitted,
                               const std::function<Result<QString>()> &checkByName)
{
    const QByteArray native = nativePath(path);
    FileDescriptor fd;
    QString real;
    // A file replaced by a rename between the open and the question where it is has no path any
    // more; the name then names its successor, which is opened instead.
    for (int attempt = 0; attempt < kReplacedRetries && real.isEmpty(); ++attempt) {
        fd = openHandle(native);
        if (!fd.valid())
            break;
        real = realPathOf(fd.get());
    }
    if (!fd.valid()) {
        const int error = path.isEmpty() ? ENOENT : errno;
        // Which error the page gets is told by name; nothing is opened that way.
        const Result<QString> named = checkByName();
        if (!named.ok())
            return named.error();
        return FsError::io(QLatin1String(operation), systemErrorText(error));
    }
    if (real.isEmpty())
        return FsError::notFound(path);
    if (!permitted(real))
        return FsError::notPermitted(path);
    int error = 0;
    const std::optional<Metadata> meta = metadataOfDescriptor(fd.get(), &error);
    if (!meta)
        return FsError::io(QStringLiteral("stat"), systemErrorText(error));
    return OpenedPath{std::move(fd), real, *meta};
}

Result<OpenedPath> openPermitted(const AllowedPaths &allowed, const QString &path, const char *operation)
{
    return openChecked(
        path, operation, [&allowed](const QString &real) { return allowed.permits(real); },
        [&] { return resolvePermittedExisting(allowed, path); });
}

Reopened reopenForReading(const OpenedPath &opened)
{
    Reopened out;
#if defined(O_PATH)
    // The descriptor's own entry in /proc names the opened file itself, not a path to look up again.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(opened.fd.get());
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (opened.metadata.isDir ? O_DIRECTORY : 0);
    out.fd = FileDescriptor(::open(self.constData(), flags));
#else
    out.fd = FileDescriptor(::fcntl(opened.fd.get(), F_DUPFD_CLOEXEC, 0));
#endif
    if (!out.fd.valid()) {
        out.error = errno;
        return out;
    }
    // Reads of regular files block as usual; only the open had to be non-blocking.
    const int status = ::fcntl(out.fd.get(), F_GETFL);
    if (status >= 0)
        ::fcntl(out.fd.get(), F_SETFL, status & ~O_NONBLOCK);
    return out;
}

FileDescriptor openExpected(const QByteArray &nativePath, const QByteArray &expectedReal, int flags)
{
    for (int attempt = 0; attempt < kReplacedRetries; ++attempt) {
        FileDescriptor fd(::open(nativePath.constData(), (flags ? flags : kHandleFlags) | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid())
            return fd;
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || S_ISLNK(st.st_mode)) // O_PATH opens a link itself
            return FileDescriptor();
        const QByteArray real = realNativePathOf(fd.get());
        if (real == expectedReal)
            return fd;
        if (!real.isEmpty())
            return FileDescriptor(); // something else stands there now
    }
    return FileDescriptor();
}

} // namespace inkora::commands::fs
