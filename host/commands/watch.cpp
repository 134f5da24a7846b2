/*
 * Polls one file at a time and tells the page when its existence, modification time or size
 * differs from the previous poll. `watchFile` opens the file, takes a token from the shared
 * `WatchState` and hands a polling loop to a thread; the loop compares fresh snapshots and sends
 * events only while its token is current. The loop holds `state` by reference, so the state must
 * outlive the thread.
 */
#include "watch.h"

#include "fs_io.h"
#include "fs_open.h"
#include "fs_paths.h"

#include "bridge/command_table.h"
#include "state/app_state.h"


namespace inkora::commands::watch {

Snapshot snapshotOf(const QString &path)
{
    // Opened, then checked to still be the watched file itself: a link put at its place (to a
    // file the page may not see) counts as the file having gone.
    const QByteArray native = fs::nativePath(path);
    const fs::FileDescriptor fd = fs::openExpected(native, native, 0);
    if (!fd.valid())
        return {};
    // Read from the descriptor, not the path, so the numbers belong to the file that passed the
    // check even if the path is replaced meanwhile.
    const std::optional<fs::Metadata> meta = fs::metadataOfDescriptor(fd.get());
    return meta ? Snapshot{true, meta->mtime, meta->size} : Snapshot{};
}

Json changedEvent(const QString &path, const Snapshot &snapshot)
{
    // A missing file sends null, not 0, so the page can tell it from an empty file.
    return Json::object({{"path", path},
                         {"exists", snapshot.exists},
                         {"mtime", snapshot.exists ? Json(static_cast<long long>(snapshot.mtime)) : Json()},
                         {"size", snapshot.exists ? Json(static_cast<unsigned long long>(snapshot.size)) : Json()}});
}

Status watchFile(WatchState &state, const AllowedPaths &allowed, const QString &path, EventSink sink,
                 std::chrono::milliseconds interval, const Spawner &spawn)
{
    const Result<fs::OpenedPath> opened = fs::openPermitted(allowed, path, "stat");
    // Returns before `begin`, which is why a refused path leaves the running watch alone.
    if (!opened.ok())
        return opened.error().code() == FsError::Code::Io ? FsError::notFound(path) : opened.error();
    const QString watched = opened.value().realPath;
    const std::uint64_t token = state.begin(watched);
    // Taken from the same open as the permission check, so a change made before the first poll
    // still differs from it and is reported.
    const Snapshot initial{true, opened.value().metadata.mtime, opened.value().metadata.size};

    auto poll = [&state, token, watched, initial, sink = std::move(sink), interval] {
        Snapshot previous = initial;
        while (state.waitWhileCurrent(token, interval)) {
            const Snapshot current = snapshotOf(watched);
            // A missing file is reported once: after it disappears, one event has `exists` false,
            // later polls that still miss it are skipped, and its return sends another event.
            if (current.exists ? current == previous : !previous.exists)
                continue;
            if (!state.sendIfCurrent(token, [&] { sink(QLatin1String(kChangedEvent), changedEvent(watched, current)); }))
                return;
            previous = current;
        }
    };
    const std::optional<QString> error =
        spawn ? spawn("inkora-file-watch", std::move(poll)) : state.startWatcher("inkora-file-watch", std::move(poll));
    if (error)
        return FsError::io(QStringLiteral("spawnWatch"), *error);
    return Unit{};
}

void unwatchFile(WatchState &state)
{
    state.stop();
}

void bind(CommandTable &table)
{
    // An absent or non-string "path" arrives as an empty string, and `openPermitted` decides what
    // to answer.
    table.bind("watch_file", [](const QJsonObject &args, CommandContext &ctx) {
        return Reply::from(watchFile(ctx.state.watchState, ctx.state.allowedPaths, args.value("path").toString(),
                                     ctx.emitEvent));
    });
    table.bind("unwatch_file", [](const QJsonObject &, CommandContext &ctx) {
        unwatchFile(ctx.state.watchState);
        return Reply::null();
    });
}

} // namespace inkora::commands::watch
