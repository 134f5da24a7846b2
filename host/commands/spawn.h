#pragma once

// Background threads of the workspace services. Searches and watchers are never joined: a newer
// request moves their id or generation on and they end at their next check.

#include <QString>

#include <functional>
#include <optional>

namespace inkora::commands {

/// Starts `body` on a detached thread named `name`; answers the system's error text when the
/// thread cannot be started. Commands take one as a parameter so that a failing start can be
/// shown in tests.
using Spawner = std::function<std::optional<QString>(const char *name, std::function<void()> body)>;

/// The real one: a detached std::thread.
std::optional<QString> spawnDetached(const char *name, std::function<void()> body);

} // namespace inkora::commands
