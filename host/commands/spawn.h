#pragma once

// How the workspace services start their background threads. Commands take a spawner as a
// parameter so that a failing start can be shown in tests; by default each service starts its
// threads through its own state object, which joins them when it stops.

#include <QString>

#include <functional>
#include <optional>

namespace inkora::commands {

/// Starts `body` on a thread named `name`; answers the system's error text when the thread
/// cannot be started.
using Spawner = std::function<std::optional<QString>(const char *name, std::function<void()> body)>;

} // namespace inkora::commands
