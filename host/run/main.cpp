// Start-up of the host: one window "main" showing the embedded UI, the command bridge, and the
// routes by which files reach a running instance (launch argument, opened-files event, second launch).

#include "app_context.h"
#include "app_menu.h"
#include "diagnostics.h"
#include "main_window.h"
#include "open_routes.h"
#include "single_instance.h"
#include "test_hooks.h"
#include "ui_scheme.h"
#include "web_bridge.h"

#include "bridge/command_table.h"
#include "bridge/dispatcher.h"
#include "commands/registry.h"
#include "state/app_state.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWebEngineProfile>

#include <cstdio>
#include <memory>

using namespace inkora;

namespace {

void failStart(const QString &error)
{
    const QByteArray text = (QStringLiteral("Inkora 启动失败: ") + error + QLatin1Char('\n')).toUtf8();
    std::fputs(text.constData(), stderr);
}

/// A relative file argument means a file in the second launch's working folder, not the first's.
QStringList withAbsoluteFileArgument(QStringList arguments)
{
    if (arguments.size() >= 2 && !arguments.at(1).isEmpty() && QFileInfo(arguments.at(1)).isRelative())
        arguments[1] = QDir::current().absoluteFilePath(arguments.at(1));
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    registerUiScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kAppIdentifier));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));

    const QStringList arguments = QCoreApplication::arguments();
    SingleInstance instance(privateRuntimeFolder(), SingleInstance::defaultKey());
    switch (instance.start(withAbsoluteFileArgument(arguments))) {
    case SingleInstance::Outcome::HandedOff: return 0;
    case SingleInstance::Outcome::Busy:
        failStart(QStringLiteral("another Inkora is running but does not answer"));
        return 1;
    case SingleInstance::Outcome::First:
    case SingleInstance::Outcome::Alone: break;
    }

    QString error;
    bool threadFailed = false;
    const std::optional<AppContext> context = buildAppContextOnLargeStack(&error, &threadFailed);
    if (threadFailed) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        return 1;
    }
    if (!context) {
        diag(QStringLiteral("startup"), error);
        return 101;
    }

    AppState state;
    std::unique_ptr<WebBridge> bridge;
    Dispatcher dispatcher(
        commands::standardTable(), state,
        [&bridge](const QString &event, const Json &payload) {
            if (bridge)
                bridge->emitEvent(event, payload);
        },
        [](std::function<void()> fn) { QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection); });
    bridge = std::make_unique<WebBridge>(dispatcher);

    MainWindow window(*context, *bridge);
    commands::bindWindowCommands(dispatcher.table(), window);

    // The open-path routine: keep it pending, tell the page, bring the window forward.
    auto openPath = [&state, &bridge, &window](const QString &path) {
        state.pendingOpen.put(path);
        bridge->emitEvent(QStringLiteral("app://open-path"), Json(path));
        window.bringForward();
    };

    // Set-up: the launch argument, then the native menu.
    if (const QString file = launchFileArgument(arguments); !file.isEmpty())
        state.pendingOpen.put(file);
    if (const QString menuError = installAppMenu(window, dispatcher); !menuError.isEmpty()) {
        failStart(menuError);
        return 1;
    }
    if (testHooksEnabled())
        installTestHooks(dispatcher, window);

    // Route A: the platform's opened-files event.
    app.installEventFilter(new OpenedFilesFilter(openPath, &app));
    // Route B: a second launch (also one that arrived while the window was being built).
    instance.setLaunchHandler([&window, openPath](const QStringList &args) {
        const QString file = launchFileArgument(args);
        if (file.isEmpty())
            window.bringForward();
        else
            openPath(file);
    });

    window.show();
    window.load();
    window.bringForward();
    const int status = app.exec();
    // Shut-down, in the order of who uses whom: the commands still queued finish, then every
    // search and watch thread is stopped and joined, and only then does the bridge stop carrying
    // events (the window, the bridge and the state go after this, in that order).
    dispatcher.waitForIdle();
    state.searchState.shutDown();
    state.watchState.shutDown();
    bridge->close();
    return status;
}
