#pragma once

// Open first, check second. A file command opens the path it was given (links followed), asks the
// system where the opened file really is, checks that real path against `AllowedPaths`, and then
// works only through the descriptor. A path flipped between a file and a link by another process
// can therefore never lead a command to a file outside the authorised set: whatever was opened is
// what was checked.

#include "fs_io.h"

#include <QString>

#include <functional>

#include <utility>

namespace inkora {

class AllowedPaths;

namespace commands::fs {

/// An owned file descriptor; closed when it goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    /// Gives the descriptor up without closing it.
    int release() { return std::exchange(m_fd, -1); }
    /// Closes now; answers the errno of a failed close, 0 otherwise.
    int close();

private:
    void reset();
    int m_fd = -1;
};

/// Opens a handle on `nativePath` (links followed) that needs no read permission and never blocks
/// (O_PATH where the system has it): enough to ask where the file is and what it is.
FileDescriptor openHandle(const QByteArray &nativePath);

/// Where an open descriptor really is (links resolved), from the system's own record of it; empty
/// when the system cannot tell or the file has been deleted since it was opened.
QString realPathOf(int fd);

/// A path opened and then checked: the descriptor, the real path of what it names and its metadata.
struct OpenedPath {
    FileDescriptor fd;
    QString realPath;
    Metadata metadata;
};

/// Opens `path` following links (without reading or blocking: a FIFO does not stall the caller),
/// then checks the real path of what was opened with `permits`. Fails with "not_found" or
/// "not_permitted" (`path` as given), or "io" `operation` when the path is permitted but cannot be
/// opened (a folder without search permission, say) or inspected.
Result<OpenedPath> openPermitted(const AllowedPaths &allowed, const QString &path, const char *operation);

/// `openPermitted` with the check its own: `permitted` decides on the real path of what was
/// opened; when nothing could be opened, `checkByName` tells the error ("not_found",
/// "not_permitted"), and a name that passes it gives "io" `operation`.
Result<OpenedPath> openChecked(const QString &path, const char *operation,
                               const std::function<bool(const QString &realPath)> &permitted,
                               const std::function<Result<QString>()> &checkByName);

/// A descriptor for reading the contents of what `opened` names: the same file, never a new
/// lookup of its name. Folders are opened for listing. Answers the errno on failure.
struct Reopened {
    FileDescriptor fd;
    int error = 0;
};
Reopened reopenForReading(const OpenedPath &opened);

/// Opens `nativePath` without following a link at its last component and checks that it is
/// exactly `expectedReal` (so no folder on the way was swapped for a link either). For walks below
/// an already checked folder; `flags` 0 asks for a handle as `openHandle` does. Answers an invalid
/// descriptor when either fails.
FileDescriptor openExpected(const QByteArray &nativePath, const QByteArray &expectedReal, int flags);

} // namespace commands::fs
} // namespace inkora
