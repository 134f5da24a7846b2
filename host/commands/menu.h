#pragma once

#include "bridge/command.h"
#include "menu/menu.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <variant>

namespace inkora {

class CommandTable;
struct AppState;

namespace commands::menu {

/// Decoded arguments of the four menu commands, or the plain rejection text. The bridge only checks
/// the outer JSON type; these check each element, so a bad element changes no state.
std::variant<inkora::menu::LabelMap, QString> decodeLabels(const QJsonObject &labels);
std::variant<QSet<QString>, QString> decodeChecked(const QJsonArray &checked);
std::variant<inkora::menu::AcceleratorMap, QString> decodeAccelerators(const QJsonObject &accelerators);
std::variant<QList<RecentMenuItem>, QString> decodeRecent(const QJsonArray &items);

/// The handlers of the application menu: every activation of a normal, check or recent item goes
/// to the page as "app://menu" with the item's id as a JSON string; standard edit items go to `edit`.
inkora::menu::Handlers pageHandlers(EventSink emitEvent, std::function<void(inkora::menu::EditAction)> edit);

/// Rebuilds the installed menu from the menu state objects on the thread it lives in (the main
/// thread). Requests made while one is queued share it: the state is read when the rebuild runs.
class MenuRebuilder : public QObject {
    Q_OBJECT
public:
    MenuRebuilder(AppState &state, inkora::menu::MenuHost host, QObject *parent = nullptr);

    /// Queues a rebuild; false when it cannot be queued.
    bool schedule();
    /// Builds from the current state and installs now. A failure keeps the old menu and is written
    /// to standard error; the answer is the error text (empty on success).
    QString rebuildNow();

private:
    AppState &m_state;
    inkora::menu::MenuHost m_host;
    bool m_pending = false;
};

/// Binds `set_menu_labels`, `set_menu_checked`, `set_menu_accelerators` and `set_menu_recent`.
/// Each replaces its state object, queues a rebuild and answers null at once. When the rebuilder
/// is gone (the window closed) they answer a plain text and change nothing.
void bind(CommandTable &table, MenuRebuilder &rebuilder);

} // namespace commands::menu
} // namespace inkora
