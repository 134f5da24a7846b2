/*
 * Lists one folder for display and searches the tree below a folder for files. Both entry points
 * open the folder through `openPermitted`, stop on its error, and then read entries through a
 * descriptor with the shared `readFolder`. That reader returns entries in file system order, so
 * each entry point filters first and sorts at the end. The search walks a queue of folders, which
 * makes it reach shallow files before deep ones, and its limits cut the walk before any sorting
 * takes place. No state is kept between calls.
 */
#include "fs_list.h"

#include "fs_open.h"
#include "fs_paths.h"
#include "state/allowed_paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace inkora::commands::fs {

namespace {

/// One readable entry of an open folder. `isDir` is the entry's own type (links are not followed);
/// an entry whose type cannot be read counts as a non-folder.
struct RawEntry {
    QByteArray name;
    bool isDir = false;
};

/// Reads the entries of the open folder `fd` (taking it over) in the order the file system returns
/// them; false when it cannot be listed.
bool readFolder(FileDescriptor fd, std::vector<RawEntry> &out, int *error = nullptr)
{
    // An invalid descriptor is reported as ENOTDIR because errno need not describe it. When
    // `fdopendir` fails, `fd` still owns the descriptor and closes it on return.
    DIR *dir = fd.valid() ? ::fdopendir(fd.get()) : nullptr;
    if (!dir) {
        if (error)
            *error = fd.valid() ? errno : ENOTDIR;
        return false;
    }
    // Without this, `closedir` and the destructor of `fd` would both close the same number, which
    // another thread could have been given in between.
    fd.release(); // the listing owns it now
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        bool isDir = false;
#if defined(DT_DIR)
        // `d_type` saves a stat call per entry, but some file systems answer DT_UNKNOWN. Only
        // then, or where the field's constants do not exist, the block below asks for the type. A
        // link to a folder is no folder on either route.
        if (entry->d_type == DT_DIR)
            isDir = true;
        else if (entry->d_type == DT_UNKNOWN)
#endif
        {
            struct stat st {};
            isDir = ::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        out.push_back(RawEntry{QByteArray(name), isDir});
    }
    ::closedir(dir);
    return true;
}

QByteArray joinNative(const QByteArray &folder, const QByteArray &name)
{
    // Works on bytes, not on text, so that a name with invalid UTF-8 can still be opened. The root
    // gives "/" + "a" = "/a", without a doubled slash.
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

/// The sort key of names: Unicode lower case, compared as UTF-8 bytes.
QByteArray nameKey(const QString &name)
{
    // "README.md" and "readme.md" get the same key, so callers need a stable sort to keep such
    // names in reading order.
    return name.toLower().toUtf8();
}

} // namespace

bool isSkippedFolderName(const QString &name)
{
    return name == QLatin1String(".git") || name == QLatin1String("node_modules") || name == QLatin1String("target")
        || name == QLatin1String("dist");
}

bool hasMarkdownExtension(const QString &fileName)
{
    return hasExtension(fileName, {"md", "markdown", "mdown", "mkd"});
}

Json toJson(const ListDirResult &result)
{
    Json entries = Json::array();
    for (const DirEntry &e : result.entries)
        entries.push(Json::object({{"name", e.name}, {"path", e.path}, {"isDir", e.isDir}, {"hasMd", e.hasMd}}));
    return Json::object({{"entries", std::move(entries)}});
}

Json toJson(const SearchDirResult &result)
{
    Json files = Json::array();
    for (const FoundFile &f : result.files)
        files.push(Json::object(
            {{"name", f.name}, {"path", f.path}, {"depth", static_cast<unsigned long long>(f.depth)}}));
    return Json::object({{"files", std::move(files)}, {"truncated", result.truncated}});
}

Result<ListDirResult> listDir(const AllowedPaths &allowed, const QString &path)
{
    const Result<OpenedPath> opened = openPermitted(allowed, path, "readDir");
    if (!opened.ok())
        return opened.error();
    // Child paths are built on the real path, so a folder reached through a link lists its
    // children under the link's target.
    const QString &folder = opened.value().realPath;
    if (!opened.value().metadata.isDir)
        return FsError::io(QStringLiteral("readDir"), systemErrorText(ENOTDIR));
    // The checked descriptor may be a bare handle that cannot be read from, hence a second one for
    // the same folder. If reopening fails, its errno goes straight into the answer and
    // `readFolder` is not called.
    Reopened listing = reopenForReading(opened.value());
    std::vector<RawEntry> raw;
    int error = listing.error;
    if (error || !readFolder(std::move(listing.fd), raw, &error))
        return FsError::io(QStringLiteral("readDir"), systemErrorText(error));

    // The key is computed once per entry instead of twice in every comparison of the sort.
    struct Keyed {
        DirEntry entry;
        QByteArray key;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(raw.size());
    for (const RawEntry &r : raw) {
        const QString name = pathText(r.name);
        if (r.isDir && isSkippedFolderName(name))
            continue;
        // A folder called "notes.md" gets `hasMd` false, since the extension counts for
        // non-folders only.
        keyed.push_back({DirEntry{name, joinPath(folder, name), r.isDir, !r.isDir && hasMarkdownExtension(name)},
                         nameKey(name)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.entry.isDir != b.entry.isDir)
            return a.entry.isDir;
        return a.key < b.key;
    });
    ListDirResult result;
    result.entries.reserve(keyed.size());
    for (Keyed &k : keyed)
        result.entries.push_back(std::move(k.entry));
    return result;
}

Result<SearchDirResult> searchDir(const AllowedPaths &allowed, const QString &path, bool mdOnly)
{
    const Result<OpenedPath> opened = openPermitted(allowed, path, "readDir");
    if (!opened.ok())
        return opened.error();
    const QString &root = opened.value().realPath;

    // `native` is what gets opened and `text` is what gets reported. They are carried side by side
    // because text with replacement characters cannot be turned back into the original bytes.
    struct Folder {
        QByteArray native;
        QString text;
        std::uint64_t level;
    };
    std::deque<Folder> queue{{nativePath(root), root, 0}};
    SearchDirResult result;
    std::vector<RawEntry> raw;
    bool first = true;
    while (!queue.empty()) {
        // Moved out before `pop_front` destroys the element; the loop body also pushes to the
        // queue and may clear it while still using `folder`.
        const Folder folder = std::move(queue.front());
        queue.pop_front();
        // `readFolder` appends, so entries of the previous folder would otherwise be reported
        // again under this one.
        raw.clear();
        // The root is the folder checked; below it each folder must still be where its name
        // was read (a folder swapped for a link since then is skipped, not followed).
        FileDescriptor fd = first && opened.value().metadata.isDir
            ? reopenForReading(opened.value()).fd
            : openExpected(folder.native, folder.native, O_RDONLY | O_DIRECTORY);
        first = false;
        if (!readFolder(std::move(fd), raw))
            continue;
        for (const RawEntry &r : raw) {
            const QString name = pathText(r.name);
            if (r.isDir) {
                if (isSkippedFolderName(name))
                    continue;
                // The root has level 0, so a folder at level 8 is still read but its subfolders
                // are not queued. Meeting one sets `truncated` even if it holds no matching file.
                if (folder.level >= kSearchDirLevelLimit) {
                    result.truncated = true;
                    continue;
                }
                queue.push_back({joinNative(folder.native, r.name), joinPath(folder.text, name), folder.level + 1});
                continue;
            }
            if (mdOnly && !hasMarkdownExtension(name))
                continue;
            // Tested only when a further match turns up, so exactly 2000 matches are a complete
            // answer and the 2001st sets `truncated`. Clearing the queue ends the outer loop,
            // while `break` leaves only this folder.
            if (result.files.size() >= kSearchDirFileLimit) {
                result.truncated = true;
                queue.clear();
                break;
            }
            result.files.push_back(FoundFile{name, joinPath(folder.text, name), folder.level + 1});
        }
    }

    std::vector<QByteArray> keys;
    keys.reserve(result.files.size());
    // Indices are sorted instead of the files, so `keys[i]` keeps belonging to `files[i]` during
    // the sort. With "b.md" and "A.md" at one depth, `order` goes from 0, 1 to 1, 0.
    std::vector<std::size_t> order(result.files.size());
    for (std::size_t i = 0; i < result.files.size(); ++i) {
        order[i] = i;
        keys.push_back(nameKey(result.files[i].name));
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (result.files[a].depth != result.files[b].depth)
            return result.files[a].depth < result.files[b].depth;
        return keys[a] < keys[b];
    });
    std::vector<FoundFile> sorted;
    sorted.reserve(order.size());
    // Each index occurs once in `order`, so no file is moved from twice.
    for (std::size_t i : order)
        sorted.push_back(std::move(result.files[i]));
    result.files = std::move(sorted);
    return result;
}

} // namespace inkora::commands::fs
