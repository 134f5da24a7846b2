#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace inkora {

/// The one watched file and its watcher thread's generation.
struct WatchState {
    std::mutex mutex;
    QString path;
    std::atomic<std::uint64_t> generation{0};
};

/// The persisted recent-files list (loaded on first use).
struct RecentStore {
    std::mutex mutex;
};

/// The running content search: its id and a cancel flag checked by the search thread.
struct SearchState {
    std::atomic<std::int64_t> currentId{0};
    std::atomic<bool> cancelled{false};
};

/// The clipboard handle.
struct ClipboardState {
    std::mutex mutex;
};

} // namespace inkora
