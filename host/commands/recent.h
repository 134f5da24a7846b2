#pragma once

// The recent-files list: "recent-files.json" in the per-user application data folder, cached in
// `RecentStore`, newest first, at most 20 entries. Paths are only recorded and tested for
// existence, never opened, so `AllowedPaths` is not consulted.

#include "error/fs_error.h"
#include "json/ordered_json.h"
#include "state/workspace_state.h"

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <vector>

namespace inkora {

class CommandTable;

namespace commands::recent {

inline constexpr std::size_t kLimit = 20;
inline constexpr const char *kFileName = "recent-files.json";

/// `RecentItem`: an entry and whether its path exists now (links followed; folders count).
struct RecentItem {
    RecentEntry entry;
    bool valid = false;
    bool operator==(const RecentItem &) const = default;
};

struct RecentListResult {
    std::vector<RecentItem> items;
};
Json toJson(const RecentListResult &result);

/// The entries of a file's content, or nothing when it is not a JSON array of complete entries.
std::optional<std::vector<RecentEntry>> parseEntries(const QByteArray &content);

/// The path as comparisons see it: canonical when it resolves, otherwise exactly as given.
QString normalizedKey(const QString &path);

/// `recent_list`: loads the list if needed; never writes.
/// Fails with "io" "resolveConfigDir" or "readRecent".
Result<RecentListResult> recentList(RecentStore &store);

/// `recent_push`: `path` to the front (replacing every entry of the same file, whatever its
/// spelling), at most 20 kept, file written, then the cache replaced. `openedAt` is the moment
/// of the push. Fails as `recent_list` or with "io" "createConfigDir", "serializeRecent" or
/// "writeRecent", the cache then unchanged.
Result<RecentListResult> recentPush(RecentStore &store, const QString &path, std::int64_t openedAt);

/// `recent_remove`: drops every entry of the file and rewrites the file even when none matched.
Result<RecentListResult> recentRemove(RecentStore &store, const QString &path);

void bind(CommandTable &table);

} // namespace commands::recent
} // namespace inkora
