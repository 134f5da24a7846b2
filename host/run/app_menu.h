#pragma once

#include <QString>

namespace inkora {

class Dispatcher;
class MainWindow;

/// Builds the native menu from its default labels and installs it on the window; binds the
/// menu commands. Returns an error text when the menu cannot be built.
QString installAppMenu(MainWindow &window, Dispatcher &dispatcher);

} // namespace inkora
