#pragma once

class QObject;

namespace inkora {

class Dispatcher;
class MainWindow;

/// True when INKORA_TEST_HOOKS=1: tests of the real executable then get a few extra commands
/// ("test_…") that reach what a page cannot: posting platform events, reading the native menu,
/// the dialogs and popups on screen, answering them, closing the window as its close button does,
/// dropping files onto the view as a drag from another program would.
bool testHooksEnabled();

/// Binds the test commands. With INKORA_TEST_CONTROL naming a socket path, they are also served
/// there, one JSON request per line ({"name", "args"}) answered by one envelope per line, so that
/// a test still reaches the host when the page cannot (its renderer crashed).
void installTestHooks(Dispatcher &dispatcher, MainWindow &window);

} // namespace inkora
