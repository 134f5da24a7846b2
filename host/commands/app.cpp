/*
 * Connects the page's commands for pending files, dialogs, links and window control to the
 * application state and the window shell. bind needs only the state from the command context,
 * while the handlers of bindWindow hold a reference to the shell, which must outlive them. The
 * dialog handlers answer from a shell callback; the others answer as they return.
 */
#include "app.h"

#include "bridge/command_table.h"
#include "platform/window_shell.h"
#include "state/app_state.h"

#include <QJsonArray>
#include <QFileInfo>
#include <QUrl>

namespace inkora::commands::app {

// Answers null when no file is waiting.
Json takePendingOpen(PendingOpen &pending)
{
    const std::optional<QString> path = pending.take();
    return path ? Json(*path) : Json();
}

namespace {

// Drops filters without extensions, so {"name":"All","extensions":[]} yields nothing. Entries that
// are not objects read as empty ones and are dropped too.
std::vector<DialogFilter> decodeFilters(const QJsonArray &array)
{
    std::vector<DialogFilter> filters;
    for (const QJsonValue &v : array) {
        const QJsonObject o = v.toObject();
        DialogFilter f;
        f.name = o.value("name").toString();
        for (const QJsonValue &e : o.value("extensions").toArray())
            f.extensions.append(e.toString());
        if (!f.extensions.isEmpty())
            filters.push_back(f);
    }
    return filters;
}

/// Only web and mail addresses leave the application; a file: or custom-scheme address from a
/// document could otherwise start any program the desktop associates with it.
bool isExternalAddress(const QString &text)
{
    // Strict mode rejects malformed text instead of repairing it. Plain text such as notes.md has
    // no scheme and is refused by the comparison below.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

} // namespace

// The table declares this command Serial, so take() is called on a request worker, not on the main
// thread.
void bind(CommandTable &table)
{
    table.bind("take_pending_open", [](const QJsonObject &, CommandContext &ctx) {
        return Reply::value(takePendingOpen(ctx.state.pendingOpen));
    });
}

// The table declares these commands for the main thread, so their handlers may touch the window
// directly.
void bindWindow(CommandTable &table, WindowShell &shell)
{
    // respond is copied into the callback, so the answer can come after this handler has returned.
    // A callback without a path answers null, not an error. An omitted title arrives as an empty
    // string.
    table.bind("dialog_open", Handler([&shell](const QJsonObject &args, CommandContext &, Responder respond) {
        shell.pickOpenPath(args.value("directory").toBool(), args.value("title").toString(),
                           decodeFilters(args.value("filters").toArray()),
                           [respond](std::optional<QString> path) {
                               respond(Reply::value(path ? Json(*path) : Json()));
                           });
    }));
    table.bind("dialog_save", Handler([&shell](const QJsonObject &args, CommandContext &, Responder respond) {
        shell.pickSavePath(args.value("defaultPath").toString(), args.value("title").toString(),
                           decodeFilters(args.value("filters").toArray()),
                           [respond](std::optional<QString> path) {
                               respond(Reply::value(path ? Json(*path) : Json()));
                           });
    }));
    table.bind("open_external", [&shell](const QJsonObject &args, CommandContext &) {
        const QString url = args.value("url").toString();
        if (!isExternalAddress(url))
            return Reply::text(QStringLiteral("open_external: refused address: %1").arg(url));
        if (!shell.openExternal(url))
            return Reply::text(QStringLiteral("open_external: the desktop could not open %1").arg(url));
        return Reply::null();
    });
    table.bind("reveal_in_folder", [&shell](const QJsonObject &args, CommandContext &ctx) {
        const QString path = args.value("path").toString();
        // Resolves symbolic links and ".." so that the permission test judges the real target. The
        // result is empty when the path does not exist.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        // Both refusals name the path as the page sent it, so the resolved location is not
        // disclosed.
        if (canonical.isEmpty() || !ctx.state.allowedPaths.permits(canonical))
            return Reply::error(canonical.isEmpty() ? FsError::notFound(path) : FsError::notPermitted(path));
        // Passes on the resolved path, the same one that was tested, not the page's text.
        shell.revealInFolder(canonical);
        return Reply::null();
    });
    table.bind("window_set_title", [&shell](const QJsonObject &args, CommandContext &) {
        shell.setTitle(args.value("title").toString());
        return Reply::null();
    });
    table.bind("window_close", [&shell](const QJsonObject &, CommandContext &) {
        shell.closeWindow();
        return Reply::null();
    });
    table.bind("window_set_close_guard", [&shell](const QJsonObject &args, CommandContext &) {
        shell.setCloseGuard(args.value("enabled").toBool());
        return Reply::null();
    });
    table.bind("set_window_theme", [&shell](const QJsonObject &args, CommandContext &) {
        shell.setDarkAppearance(args.value("dark").toBool());
        return Reply::null();
    });
}

} // namespace inkora::commands::app
