#pragma once

// Folder listing for the file tree and the bounded breadth-first scan behind the file-name search.

#include "error/fs_error.h"
#include "json/ordered_json.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace inkora {

class AllowedPaths;

namespace commands::fs {

/// `DirEntry`: one child of a folder. `hasMd` is true for a non-folder with a Markdown extension.
struct DirEntry {
    QString name;
    QString path;
    bool isDir = false;
    bool hasMd = false;
    bool operator==(const DirEntry &) const = default;
};

struct ListDirResult {
    std::vector<DirEntry> entries;
};
Json toJson(const ListDirResult &result);

/// `FoundFile`: a file met by `search_dir`; depth 1 is directly in the scanned folder.
struct FoundFile {
    QString name;
    QString path;
    std::uint64_t depth = 0;
    bool operator==(const FoundFile &) const = default;
};

struct SearchDirResult {
    std::vector<FoundFile> files;
    bool truncated = false;
};
Json toJson(const SearchDirResult &result);

/// Most files `search_dir` answers, and how many folder levels below the scanned one it enters.
inline constexpr std::size_t kSearchDirFileLimit = 2000;
inline constexpr std::uint64_t kSearchDirLevelLimit = 8;

/// Folders neither listed nor searched (exact, case-sensitive names).
bool isSkippedFolderName(const QString &name);
/// "md", "markdown", "mdown" or "mkd", ASCII case-insensitive.
bool hasMarkdownExtension(const QString &fileName);

/// `list_dir`: the folder's children, folders first, then by lower-cased name. Links are listed
/// as what they are, not what they point to. Fails with "not_found", "not_permitted" or "io" "readDir".
Result<ListDirResult> listDir(const AllowedPaths &allowed, const QString &path);

/// `search_dir`: files below the folder, breadth-first, at most 2000 and 9 levels deep, sorted by
/// depth and lower-cased name; `truncated` tells that a limit cut the scan. Unreadable folders
/// contribute nothing. Fails only with "not_found" or "not_permitted".
Result<SearchDirResult> searchDir(const AllowedPaths &allowed, const QString &path, bool mdOnly);

} // namespace commands::fs
} // namespace inkora
