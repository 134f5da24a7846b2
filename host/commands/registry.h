#pragma once

namespace inkora {

class CommandTable;
class WindowShell;

namespace commands {

/// The whole command table with every window-free handler bound.
CommandTable standardTable();

/// Binds the handlers that need the window.
void bindWindowCommands(CommandTable &table, WindowShell &shell);

} // namespace commands
} // namespace inkora
