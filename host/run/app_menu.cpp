#include "app_menu.h"

#include "main_window.h"

#include "bridge/dispatcher.h"
#include "commands/menu.h"
#include "menu/menu_bar.h"

#include <QMenuBar>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace inkora {

namespace {

QWebEnginePage::WebAction pageAction(menu::EditAction action)
{
    switch (action) {
    case menu::EditAction::Undo: return QWebEnginePage::Undo;
    case menu::EditAction::Redo: return QWebEnginePage::Redo;
    case menu::EditAction::Cut: return QWebEnginePage::Cut;
    case menu::EditAction::Copy: return QWebEnginePage::Copy;
    case menu::EditAction::Paste: return QWebEnginePage::Paste;
    case menu::EditAction::SelectAll: return QWebEnginePage::SelectAll;
    }
    return QWebEnginePage::NoWebAction;
}

menu::MenuHost windowMenuHost(MainWindow &window, const EventSink &emitEvent)
{
    const QPointer<MainWindow> target(&window);
    menu::MenuHost host;
    // The standard edit entries act on the page's focused text, as the web view's own keys do.
    host.handlers = commands::menu::pageHandlers(emitEvent, [target](menu::EditAction action) {
        if (target)
            target->view()->triggerPageAction(pageAction(action));
    });
    host.install = [target](std::unique_ptr<QMenuBar> bar) -> QString {
        if (!target)
            return QStringLiteral("the main window is gone");
        // The window hides the old bar at once (so its shortcuts stop) and deletes it later, which
        // keeps an action that is still signalling alive until it returns.
        target->setMenuBar(bar.release());
        return {};
    };
    return host;
}

} // namespace

QString installAppMenu(MainWindow &window, Dispatcher &dispatcher)
{
    CommandContext &context = dispatcher.context();
    menu::MenuHost host = windowMenuHost(window, context.emitEvent);
    const menu::Tree initial =
        menu::build(menu::default_labels(), [](const QString &) { return false; }, {}, {});
    if (const QString error = host.install(menu::makeMenuBar(initial, host.handlers)); !error.isEmpty())
        return error;
    auto *rebuilder = new commands::menu::MenuRebuilder(context.state, std::move(host), &window);
    commands::menu::bind(dispatcher.table(), *rebuilder);
    return {};
}

} // namespace inkora
