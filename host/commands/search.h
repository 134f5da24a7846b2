#pragma once

// Content search: one background thread per search collects the Markdown and text files below a
// folder, scans them line by line and streams the hits as "app://search-results" events. A newer
// search or `search_cancel` moves the id in `SearchState` on; the old thread stops at its next
// check (before each folder, before each file, every 256 lines) and sends nothing after it.

#include "bridge/command.h"
#include "commands/spawn.h"
#include "error/fs_error.h"
#include "state/workspace_state.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace inkora {

class AllowedPaths;
class CommandTable;
class SearchState;
struct SearchGate;

namespace commands::search {

inline constexpr const char *kResultsEvent = "app://search-results";
inline constexpr std::size_t kFileLimit = 5000;
inline constexpr int kDepthLimit = 8;
inline constexpr std::uint64_t kSizeLimit = 8388608;
inline constexpr std::size_t kHitLimit = 1000;
/// An event leaves after a file once more than 15 hits wait, and after every 40th file.
inline constexpr std::size_t kBatchHits = 16;
inline constexpr std::uint64_t kBatchFiles = 40;

/// What a search thread checks: it may go on while the shared id still equals its own, and it
/// sends only while holding the gate with its id current (so nothing leaves after a cancel).
struct SearchTicket {
    std::shared_ptr<SearchGate> gate;
    std::uint64_t id = 0;
    bool isCurrent() const { return gate->current.load() == id; }
    /// Runs `send` under the gate when this search is still current; false otherwise.
    template <typename F>
    bool sendIfCurrent(F &&send) const
    {
        std::lock_guard lock(gate->mutex);
        if (gate->current.load() != id)
            return false;
        std::forward<F>(send)();
        return true;
    }
};

/// Receives each `SearchResultsEvent` payload.
using ResultSink = std::function<void(const Json &payload)>;

/// The body of a search thread, run synchronously: collects, scans and sends every event of the
/// search `ticket.id` for the (already trimmed) query below `canonicalRoot`. Every event is sent
/// through `ticket.sendIfCurrent`; the search ends at the first one it may no longer send.
void runSearch(const SearchTicket &ticket, const QString &canonicalRoot, const QString &query, bool caseSensitive,
               const ResultSink &send);

/// `search_content`: checks the root, makes `id` current and starts the search thread. A query of
/// only white space does nothing at all. Fails with "not_found", "not_permitted" (root as given)
/// or "io" "spawnSearch". The thread is started by `spawn`, or by default owned by `state`.
Status searchContent(SearchState &state, const AllowedPaths &allowed, std::uint64_t id, const QString &root,
                     const QString &query, bool caseSensitive, EventSink sink, const Spawner &spawn = {});

/// `search_cancel`: no search is current any more.
void searchCancel(SearchState &state);

void bind(CommandTable &table);

} // namespace commands::search
} // namespace inkora
