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
    // Undo and Redo belong to the focused editor's own history, which only the page knows: they go
    // to it as menu ids. The other standard edit entries act on the page's focused text, as the
    // web view's own keys do.
    host.handlers = commands::menu::pageHandlers(emitEvent, [target, emitEvent](menu::EditAction action) {
        if (action == menu::EditAction::Undo || action == menu::EditAction::Redo) {
            emitEvent(QStringLiteral("app://menu"), Json(action == menu::EditAction::Undo ? "undo" : "redo"));
            return;
        }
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

    // The page pushes its labels at start and after every change of language, which it has set on
    // its document by then: Qt's own texts follow it.
    const Handler pushLabels = dispatcher.table().find(QStringLiteral("set_menu_labels"))->handler;
    const QPointer<MainWindow> target(&window);
    dispatcher.table().bind(QStringLiteral("set_menu_labels"),
                            Handler([pushLabels, target](const QJsonObject &args, CommandContext &ctx, Responder respond) {
                                pushLabels(args, ctx, std::move(respond));
                                if (target)
                                    target->followPageLanguage();
                            }));
    return {};
}

} // namespace inkora
