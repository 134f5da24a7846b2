#pragma once

#include "json/ordered_json.h"

namespace inkora {

class CommandTable;
class PendingOpen;
class WindowShell;

namespace commands::app {

/// `take_pending_open`: the pending path as text, or null; empties `PendingOpen`.
Json takePendingOpen(PendingOpen &pending);

/// Binds the window-free application commands.
void bind(CommandTable &table);

/// Binds the commands that need the window: dialogs, opener, title, close, window theme.
void bindWindow(CommandTable &table, WindowShell &shell);

} // namespace commands::app
} // namespace inkora
