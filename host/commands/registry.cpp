#include "registry.h"

#include "app.h"
#include "fs.h"
#include "recent.h"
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
    return table;
}

void bindWindowCommands(CommandTable &table, WindowShell &shell)
{
    app::bindWindow(table, shell);
}

} // namespace inkora::commands
