#include "watch.h"

#include "fs_io.h"
#include "fs_paths.h"

#include "bridge/command_table.h"
#include "state/app_state.h"

#include <thread>

namespace inkora::commands::watch {

Snapshot snapshotOf(const QString &path)
{
    const std::optional<fs::Metadata> meta = fs::metadataOf(path);
    return meta ? Snapshot{true, meta->mtime, meta->size} : Snapshot{};
}

Json changedEvent(const QString &path, const Snapshot &snapshot)
{
    return Json::object({{"path", path},
                         {"exists", snapshot.exists},
                         {"mtime", snapshot.exists ? Json(static_cast<long long>(snapshot.mtime)) : Json()},
                         {"size", snapshot.exists ? Json(static_cast<unsigned long long>(snapshot.size)) : Json()}});
}

Status watchFile(WatchState &state, const AllowedPaths &allowed, const QString &path, EventSink sink,
                 std::chrono::milliseconds interval, const Spawner &spawn)
{
    const Result<QString> canonical = fs::resolvePermittedExisting(allowed, path);
    if (!canonical.ok())
        return canonical.error();
    const QString watched = canonical.value();
    const std::uint64_t token = state.begin(watched);
    const Snapshot initial = snapshotOf(watched);

    auto generation = state.generation();
    auto poll = [generation, token, watched, initial, sink = std::move(sink), interval] {
        Snapshot previous = initial;
        while (true) {
            std::this_thread::sleep_for(interval);
            if (generation->load() != token)
                return;
            const Snapshot current = snapshotOf(watched);
            if (current.exists ? current == previous : !previous.exists)
                continue;
            sink(QLatin1String(kChangedEvent), changedEvent(watched, current));
            previous = current;
        }
    };
    if (const std::optional<QString> error = spawn("inkora-file-watch", std::move(poll)))
        return FsError::io(QStringLiteral("spawnWatch"), *error);
    return Unit{};
}

void unwatchFile(WatchState &state)
{
    state.stop();
}

void bind(CommandTable &table)
{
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
