#pragma once

#include "guarded.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace inkora {

/// The one watched file. Every `watch_file` and `unwatch_file` moves the generation on; a watcher
/// thread keeps polling only while the generation still equals the token it was started with.
///
/// The counter lives in a shared block so that a watcher that outlives this object (threads are
/// never joined) still reads valid memory; the destructor moves the generation on to stop it.
class WatchState {
public:
    WatchState() = default;
    ~WatchState() { stop(); }
    WatchState(const WatchState &) = delete;
    WatchState &operator=(const WatchState &) = delete;

    /// Moves the generation on, records `path` as the watched one and answers the new token.
    std::uint64_t begin(const QString &path);
    /// Moves the generation on and forgets the watched path.
    void stop();

    /// The counter a watcher thread polls.
    std::shared_ptr<const std::atomic<std::uint64_t>> generation() const { return m_generation; }
    /// The path most recently given to `watch_file`, absent after `unwatch_file`.
    std::optional<QString> watchedPath() const { return m_path.get(); }

private:
    std::shared_ptr<std::atomic<std::uint64_t>> m_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    Guarded<std::optional<QString>> m_path;
};

/// One remembered document: the path exactly as the UI pushed it, its modification time then,
/// and the moment of the push (both milliseconds since the Unix epoch).
struct RecentEntry {
    QString path;
    std::int64_t mtime = 0;
    std::int64_t openedAt = 0;
    bool operator==(const RecentEntry &) const = default;
};

/// The recent-files list: a cache loaded from "recent-files.json" on first use.
///
/// Commands hold `mutex` from loading to the cache update, so one read-modify-write never
/// interleaves with another. `dataDir` answers the per-user application data folder, or an
/// empty text when it cannot be determined; tests replace it with a temporary folder.
struct RecentStore {
    RecentStore();

    std::mutex mutex;
    std::optional<std::vector<RecentEntry>> cache;
    std::function<QString()> dataDir;
};

/// The id of the content search that may run; 0 means none.
///
/// As with `WatchState`, the number lives in a shared block that running searches keep alive;
/// the destructor clears it so that they stop at their next check.
class SearchState {
public:
    SearchState() = default;
    ~SearchState() { m_current->exchange(0); }
    SearchState(const SearchState &) = delete;
    SearchState &operator=(const SearchState &) = delete;

    /// Makes `id` the current search (0 cancels); answers the previous id.
    std::uint64_t exchange(std::uint64_t id) { return m_current->exchange(id); }
    std::uint64_t current() const { return m_current->load(); }
    /// The number a search thread compares its own id with.
    std::shared_ptr<const std::atomic<std::uint64_t>> handle() const { return m_current; }

private:
    std::shared_ptr<std::atomic<std::uint64_t>> m_current = std::make_shared<std::atomic<std::uint64_t>>(0);
};

/// The clipboard handle.
struct ClipboardState {
    std::mutex mutex;
};

} // namespace inkora
