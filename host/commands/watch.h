#pragma once

// Watching the open document: one file at a time, polled on a background thread, every observed
// difference reported once as "app://fs-changed".

#include "bridge/command.h"
#include "commands/spawn.h"
#include "error/fs_error.h"

#include <chrono>
#include <cstdint>

namespace inkora {

class AllowedPaths;
class CommandTable;
class WatchState;

namespace commands::watch {

inline constexpr std::chrono::milliseconds kPollInterval{500};
inline constexpr const char *kChangedEvent = "app://fs-changed";

/// What one poll sees of the file (links followed). A file whose metadata cannot be read is missing,
/// and so is a link standing where the watched (canonical) file was.
struct Snapshot {
    bool exists = false;
    std::int64_t mtime = 0;
    std::uint64_t size = 0;
    bool operator==(const Snapshot &) const = default;
};
Snapshot snapshotOf(const QString &path);

/// `FsChangedEvent`: path, exists, then mtime and size (null for a missing file).
Json changedEvent(const QString &path, const Snapshot &snapshot);

/// `watch_file`: replaces any running watch with one of `path`, first polled one interval after
/// the answer. Fails with "not_found", "not_permitted" (both with `path` as given; the current
/// watch then keeps running) or "io" "spawnWatch". The thread is started by `spawn`, or by default
/// owned by `state` (which must then outlive it: it is joined when the state shuts down).
Status watchFile(WatchState &state, const AllowedPaths &allowed, const QString &path, EventSink sink,
                 std::chrono::milliseconds interval = kPollInterval, const Spawner &spawn = {});

/// `unwatch_file`: the running watcher, if any, stops at its next poll without another event.
void unwatchFile(WatchState &state);

void bind(CommandTable &table);

} // namespace commands::watch
} // namespace inkora
