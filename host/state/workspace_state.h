#pragma once

#include "guarded.h"
#include "worker_threads.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QClipboard;

namespace inkora {

/// The one watched file. Every `watch_file` and `unwatch_file` moves the generation on; a watcher
/// thread keeps polling only while the generation still equals the token it was started with.
///
/// The watcher sleeps on `waitWhileCurrent`, which a new generation wakes at once, and sends its
/// events through `sendIfCurrent`, which holds the same lock as a change of generation: once
/// `begin` or `stop` has returned, an older watcher sends nothing more. The watcher threads are
/// owned here and joined by `shutDown` (and at the latest by the destructor).
class WatchState {
public:
    WatchState() = default;
    ~WatchState() { shutDown(); }
    WatchState(const WatchState &) = delete;
    WatchState &operator=(const WatchState &) = delete;

    /// Moves the generation on, records `path` as the watched one and answers the new token.
    std::uint64_t begin(const QString &path);
    /// Moves the generation on and forgets the watched path.
    void stop();
    /// Stops the running watcher and waits until its thread has ended.
    void shutDown();

    std::uint64_t generation() const { return m_generation.load(); }
    /// Sleeps up to `interval`; false as soon as the generation is no longer `token`.
    bool waitWhileCurrent(std::uint64_t token, std::chrono::milliseconds interval);
    /// Runs `send` while holding the generation still at `token`; false (nothing sent) otherwise.
    bool sendIfCurrent(std::uint64_t token, const std::function<void()> &send);
    /// The path most recently given to `watch_file`, absent after `unwatch_file`.
    std::optional<QString> watchedPath() const { return m_path.get(); }
    /// Starts a watcher thread owned by this state.
    std::optional<QString> startWatcher(const char *name, std::function<void()> body)
    {
        return m_threads.start(name, std::move(body));
    }

private:
    void advance(std::optional<QString> path);

    // Recursive: a sink may itself stop or replace the watch while it sends.
    std::recursive_mutex m_mutex;
    std::condition_variable_any m_changed;
    std::atomic<std::uint64_t> m_generation{0};
    Guarded<std::optional<QString>> m_path;
    // Last, so that its threads are joined before anything they use is destroyed.
    WorkerThreads m_threads;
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

/// The id of the content search that may run (0: none), and the lock under which a search checks
/// it and sends. Searches hold it through a shared pointer, so tests may run one on their own.
struct SearchGate {
    // Recursive: a sink may itself cancel or start a search while it sends.
    std::recursive_mutex mutex;
    std::atomic<std::uint64_t> current{0};
};

/// The content search that may run.
///
/// `exchange` takes the gate's lock, so once it has returned an older search can send nothing more
/// (it checks the id under the same lock before every event). The search threads are owned here
/// and joined by `shutDown` (and at the latest by the destructor).
class SearchState {
public:
    SearchState() = default;
    ~SearchState() { shutDown(); }
    SearchState(const SearchState &) = delete;
    SearchState &operator=(const SearchState &) = delete;

    /// Makes `id` the current search (0 cancels); answers the previous id.
    std::uint64_t exchange(std::uint64_t id)
    {
        std::lock_guard lock(m_gate->mutex);
        return m_gate->current.exchange(id);
    }
    std::uint64_t current() const { return m_gate->current.load(); }
    /// What a search thread checks its own id against.
    std::shared_ptr<SearchGate> handle() const { return m_gate; }
    /// Cancels the running search and waits until every search thread has ended.
    void shutDown()
    {
        exchange(0);
        m_threads.joinAll();
    }
    /// Starts a search thread owned by this state.
    std::optional<QString> startSearch(const char *name, std::function<void()> body)
    {
        return m_threads.start(name, std::move(body));
    }

private:
    std::shared_ptr<SearchGate> m_gate = std::make_shared<SearchGate>();
    // Last, so that its threads are joined before anything they use is destroyed.
    WorkerThreads m_threads;
};

/// The clipboard handle: taken by the first image put on the clipboard and kept, under the lock
/// that keeps two of them from interleaving. The reads take the application's clipboard each time.
struct ClipboardState {
    std::mutex mutex;
    QClipboard *handle = nullptr;
};

} // namespace inkora
