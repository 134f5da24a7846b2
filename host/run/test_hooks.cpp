#include "test_hooks.h"

#include "main_window.h"

#include "bridge/command_table.h"
#include "menu/menu_bar.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileOpenEvent>
#include <QBuffer>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

namespace inkora {

bool testHooksEnabled()
{
    return qEnvironmentVariable("INKORA_TEST_HOOKS") == QLatin1String("1");
}

void installTestHooks(CommandTable &table, MainWindow &window)
{
    // Posts the platform's opened-files event, which Linux never sends by itself.
    table.declare("test_post_file_open", {{"path", ArgType::Text}}, Runs::MainThread);
    table.bind("test_post_file_open", [](const QJsonObject &args, CommandContext &) {
        QCoreApplication::postEvent(qApp, new QFileOpenEvent(args.value("path").toString()));
        return Reply::null();
    });

    // The installed menu bar as JSON (shape in menu/menu_bar.h).
    table.declare("test_menu_snapshot", {}, Runs::MainThread);
    table.bind("test_menu_snapshot", [&window](const QJsonObject &, CommandContext &) {
        return Reply::value(menu::snapshot(*window.menuBar()));
    });

    // Activates a menu item as a click would.
    table.declare("test_menu_trigger", {{"id", ArgType::Text}}, Runs::MainThread);
    table.bind("test_menu_trigger", [&window](const QJsonObject &args, CommandContext &) {
        const QString id = args.value("id").toString();
        QAction *action = menu::findAction(*window.menuBar(), id);
        if (!action)
            return Reply::text(QStringLiteral("test_menu_trigger: no menu item %1").arg(id));
        if (!action->isEnabled())
            return Reply::text(QStringLiteral("test_menu_trigger: menu item %1 is disabled").arg(id));
        action->trigger();
        return Reply::null();
    });

    // The whole window as the screen shows it (menu bar included), as Base64 PNG.
    table.declare("test_grab_window", {}, Runs::MainThread);
    table.bind("test_grab_window", [&window](const QJsonObject &, CommandContext &) {
        QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return Reply::text(QStringLiteral("test_grab_window: no screen"));
        const QPixmap shot = screen->grabWindow(window.winId());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        shot.save(&buffer, "PNG");
        return Reply::value(QString::fromLatin1(png.toBase64()));
    });
}

} // namespace inkora
