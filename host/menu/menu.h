#pragma once

#include "state/menu_state.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenuBar;

namespace inkora::menu {

/// What an entry of the menu is.
enum class Kind {
    Normal,       ///< clickable; its activation goes to the page as "app://menu"
    Check,        ///< clickable with a check mark; activation as for Normal
    StandardEdit, ///< the platform's own edit entry, acting on the focused text
    Separator,
    Submenu,
};

/// The platform edit operation behind a standard edit entry.
enum class EditAction { Undo, Redo, Cut, Copy, Paste, SelectAll };

/// One entry of the menu description: plain data, compared by tests and turned into a QMenuBar.
struct Node {
    Kind kind = Kind::Normal;
    QString id{};    ///< empty for separators
    QString label{}; ///< the text as shown (no mnemonic markup)
    bool enabled = true;
    bool checked = false;                  ///< check items only
    std::optional<QString> accelerator{};  ///< normal and check items: the accelerator text, if any
    EditAction edit = EditAction::Undo;    ///< standard edit items only
    std::vector<Node> items{};             ///< submenus only

    bool operator==(const Node &) const = default;
};

/// The whole menu bar: the top-level submenus in order.
using Tree = std::vector<Node>;

using LabelMap = QHash<QString, QString>;
using AcceleratorMap = QHash<QString, std::optional<QString>>;
using CheckPredicate = std::function<bool(const QString &id)>;

/// The id of the placeholder shown in an empty recent-files submenu.
inline constexpr char kRecentEmptyId[] = "recentEmpty";

/// The built-in (Chinese) label of every menu id of the tree, plus "recentEmpty": 74 pairs.
LabelMap default_labels();

/// Describes the complete menu bar from the fixed tables.
///
/// Labels: the text in `labels`, else the built-in label, else the id itself (recent entries use
/// their own label verbatim). Accelerators of items that take one: the text in `accelerators`,
/// none when the id is there without a text, the default when the id is absent; other items never
/// have one. A check item is checked when `isChecked` answers yes for its id. An empty `recent`
/// gives the disabled "recentEmpty" placeholder.
Tree build(const LabelMap &labels, const CheckPredicate &isChecked, const AcceleratorMap &accelerators,
           const QList<RecentMenuItem> &recent);

/// What a live menu bar does when used.
struct Handlers {
    /// A normal, check or recent item was activated; `id` is the item's id.
    std::function<void(const QString &id)> activated;
    /// A standard edit item was activated.
    std::function<void(EditAction)> edit;
};

/// Where menus go: the handlers their items call, and the routine that puts a new bar in place of
/// the installed one (taking ownership), answering an error text when it could not.
struct MenuHost {
    Handlers handlers;
    std::function<QString(std::unique_ptr<QMenuBar>)> install;
};

/// Rebuilds the whole menu bar with `labels` and the current check marks, accelerators and recent
/// list, and installs it. Each state object is read under its own lock, one at a time (check marks
/// once per check item). Answers the install error, or an empty text.
QString rebuild_menu(MenuHost &host, const LabelMap &labels, const MenuChecked &checked,
                     const MenuAccelerators &accelerators, const MenuRecent &recent);

} // namespace inkora::menu
