#include "registry.h"

#include "app.h"

#include "bridge/command_table.h"

namespace inkora::commands {

CommandTable standardTable()
{
    CommandTable table = CommandTable::standard();
    app::bind(table);
    return table;
}

void bindWindowCommands(CommandTable &table, WindowShell &shell)
{
    app::bindWindow(table, shell);
}

} // namespace inkora::commands
