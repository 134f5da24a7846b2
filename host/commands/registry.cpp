/*
 * Assembles the command table by letting each command group bind its own handlers to the standard
 * table, while handlers that need a window are added by a separate call that takes the shell.
 */
#include "registry.h"

#include "app.h"
#include "clipboard.h"
#include "fs.h"
#include "recent.h"
#include "remote_image.h"
#include "search.h"
#include "watch.h"

#include "bridge/command_table.h"

namespace inkora::commands {

CommandTable standardTable()
{
    CommandTable table = CommandTable::standard();
    app::bind(table);
    fs::bind(table);
    search::bind(table);
    watch::bind(table);
    recent::bind(table);
    remote::bind(table);
    clipboard::bind(table);
    return table;
}

void bindWindowCommands(CommandTable &table, WindowShell &shell)
{
    app::bindWindow(table, shell);
}

} // namespace inkora::commands
