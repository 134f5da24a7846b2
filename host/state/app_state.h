#pragma once

#include "allowed_paths.h"
#include "content_records.h"
#include "menu_state.h"
#include "pending_open.h"
#include "workspace_state.h"

namespace inkora {

/// The state registry: one instance of each state object, each behind its own lock.
/// Registered before the window opens; every command reaches its state through here.
struct AppState {
    AllowedPaths allowedPaths;
    PendingOpen pendingOpen;
    MenuLabels menuLabels;
    MenuChecked menuChecked;
    MenuAccelerators menuAccelerators;
    MenuRecent menuRecent;
    WatchState watchState;
    RecentStore recentStore;
    SearchState searchState;
    ClipboardState clipboardState;
    /// What each document held when the host last read or wrote it (the save conflict check).
    ContentRecords contentRecords;
};

} // namespace inkora
