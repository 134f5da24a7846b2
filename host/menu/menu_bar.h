#pragma once

#include "menu.h"

#include "json/ordered_json.h"

#include <memory>

class QAction;
class QMenuBar;

namespace inkora::menu {

/// Makes a live menu bar from a description. Every action carries its id as object name.
///
/// Shortcuts: a normal or check item's accelerator becomes a window-wide shortcut; when two items
/// ask for the same key, the first in menu order gets it and the later one only shows it. Standard
/// edit items show the platform's keys but leave them to the focused text (the web view performs
/// its own undo, copy, paste…); giving them live shortcuts as well would be a second route for the
/// same key. An accelerator that does not parse leaves the item without a shortcut.
std::unique_ptr<QMenuBar> makeMenuBar(const Tree &tree, const Handlers &handlers);

/// The live menu bar as JSON: an array of the top-level submenus, each entry
/// {"id", "kind", "label", "enabled", "checked", "shortcut", "shortcutActive"} plus "items" for
/// submenus. "kind" is "normal", "check", "standardEdit", "separator" or "submenu"; "shortcut" is
/// Qt's portable text of the first key ("" when none); "shortcutActive" tells whether pressing it
/// runs the item.
Json snapshot(const QMenuBar &bar);

/// The first clickable entry (not a submenu or separator) with this id, or null.
QAction *findAction(const QMenuBar &bar, const QString &id);

} // namespace inkora::menu
