#pragma once

namespace inkora {

class CommandTable;
class MainWindow;

/// True when INKORA_TEST_HOOKS=1: tests of the real executable then get a few extra commands
/// that reach what a page cannot (posting platform events, reading the native menu).
bool testHooksEnabled();
void installTestHooks(CommandTable &table, MainWindow &window);

} // namespace inkora
