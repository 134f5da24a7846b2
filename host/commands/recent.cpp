/*
 * Serves the recent-files commands from a cached list backed by a JSON file. Each operation
 * resolves the file, takes the store's lock and loads the cache if it is still unset. Listing
 * stops there, while push and remove edit a copy, write it out and replace the cache only after
 * the write succeeded. Answers are built from the entries with a fresh existence test for each
 * path. Errors travel up as results and become replies in the bound handlers.
 */
#include "recent.h"

#include "fs_io.h"
#include "fs_paths.h"

#include "bridge/command_table.h"
#include "state/app_state.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace inkora::commands::recent {

namespace {

using fs::systemErrorText;

// An unset `dataDir` function and one that answers an empty folder are the same failure.
Result<QString> recentFilePath(const RecentStore &store)
{
    const QString folder = store.dataDir ? store.dataDir() : QString();
    if (folder.isEmpty())
        return FsError::io(QStringLiteral("resolveConfigDir"),
                           QStringLiteral("the per-user application data folder is unknown"));
    return fs::joinPath(folder, QLatin1String(kFileName));
}

/// Fills the cache on first use. A missing, unreadable-as-text or malformed file is an empty list.
Status ensureLoaded(RecentStore &store, const QString &file)
{
    // Once set, the cache is trusted over the file: later changes made to the file from elsewhere
    // are not seen here, and the next push or remove overwrites them.
    if (store.cache)
        return Unit{};
    const fs::FileBytes read = fs::readFileBytes(file);
    // A file where the data folder should be means there is no list yet either.
    if (read.error == ENOENT || read.error == ENOTDIR) {
        // Sets the cache to an empty list, which counts as loaded, unlike an unset cache.
        store.cache.emplace();
        return Unit{};
    }
    // Other read errors leave the cache unset, so the next call reads the file again and no write
    // can replace a list that could not be read.
    if (read.error)
        return FsError::io(QStringLiteral("readRecent"), systemErrorText(read.error));
    // One malformed entry makes the whole list empty, and the next successful push or remove then
    // replaces the file.
    store.cache = parseEntries(read.bytes).value_or(std::vector<RecentEntry>{});
    return Unit{};
}

// The bound lies just under 2^63 (about 9.223e18), so an accepted number fits a signed 64-bit
// integer. For example, 3 and 3.0 pass, while 3.5 and 1e19 do not.
bool isInteger(const QJsonValue &v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18;
}

// Looks up every path on each call; the outcome goes into the answer and is never stored.
RecentListResult itemsOf(const std::vector<RecentEntry> &entries)
{
    RecentListResult result;
    for (const RecentEntry &e : entries)
        result.items.push_back(RecentItem{e, fs::metadataOf(e.path).has_value()});
    return result;
}

/// Creates the folder and its missing parents (0777 before the umask); answers 0 or the errno.
int makeFolders(const QString &folder)
{
    const std::optional<fs::Metadata> meta = fs::metadataOf(folder);
    if (meta)
        return meta->isDir ? 0 : ENOTDIR;
    // Parents come first. With only /a present, a call for /a/b/c recurses to /a/b and then /a,
    // which answers 0, after which b and c are created on the way back.
    if (const std::optional<fs::PathParts> parts = fs::splitLastComponent(folder)) {
        // A folder that is its own parent would otherwise recurse without end.
        if (parts->parent != folder)
            if (const int error = makeFolders(parts->parent))
                return error;
    }
    if (::mkdir(fs::nativePath(folder).constData(), 0777) == 0)
        return 0;
    // `errno` is saved first because the lookups below may change it. EEXIST is no failure when
    // the folder appeared between the first lookup and `mkdir`.
    const int error = errno;
    return error == EEXIST && fs::metadataOf(folder) && fs::metadataOf(folder)->isDir ? 0 : error;
}

/// A text the JSON file cannot carry faithfully: an unpaired UTF-16 surrogate.
bool hasUnpairedSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A high surrogate directly followed by a low one is a valid pair, and both are skipped.
        // D83D DE00 passes, while D83D alone or DE00 alone is reported.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// A single path that cannot be written fails the whole list; no entry is left out silently.
Result<QByteArray> serialize(const std::vector<RecentEntry> &entries)
{
    Json array = Json::array();
    for (const RecentEntry &e : entries) {
        if (hasUnpairedSurrogate(e.path))
            return FsError::io(QStringLiteral("serializeRecent"),
                               QStringLiteral("a path is not valid Unicode"));
        array.push(Json::object({{"path", e.path},
                                 {"mtime", static_cast<long long>(e.mtime)},
                                 {"openedAt", static_cast<long long>(e.openedAt)}}));
    }
    return array.toText().toUtf8();
}

/// Rewrites the file in place; the list is small and a torn file reads back as an empty list.
Status writeList(const QString &file, const std::vector<RecentEntry> &entries)
{
    const std::optional<fs::PathParts> parts = fs::splitLastComponent(file);
    // A file name without a parent part belongs to the current folder.
    if (const int error = makeFolders(parts ? parts->parent : QStringLiteral(".")))
        return FsError::io(QStringLiteral("createConfigDir"), systemErrorText(error));
    // Serialized before the file is opened, because opening truncates it: a list that cannot be
    // serialized must leave the old file intact.
    const Result<QByteArray> bytes = serialize(entries);
    if (!bytes.ok())
        return bytes.error();
    const int fd = ::open(fs::nativePath(file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return FsError::io(QStringLiteral("writeRecent"), systemErrorText(errno));
    int error = fs::writeAll(fd, bytes.value().constData(), std::size_t(bytes.value().size()));
    // Closing can report a write error that came late, but an earlier error from writing takes
    // precedence.
    if (::close(fd) != 0 && !error)
        error = errno;
    if (error)
        return FsError::io(QStringLiteral("writeRecent"), systemErrorText(error));
    return Unit{};
}

// `key` must come from `normalizedKey`. Each entry is normalized again here, so two spellings
// match while the file resolves; an entry whose file is gone matches only by its exact text.
void removeSameFile(std::vector<RecentEntry> &entries, const QString &key)
{
    std::erase_if(entries, [&key](const RecentEntry &e) { return normalizedKey(e.path) == key; });
}

/// Resolves the file, then, holding the store's lock from loading to the end, runs `f(file)`.
template <typename F>
Result<RecentListResult> withLoadedList(RecentStore &s, F &&f)
{
    const Result<QString> file = recentFilePath(s);
    if (!file.ok())
        return file.error();
    std::lock_guard lock(s.mutex);
    // After this check `s.cache` holds a list, so `f` may dereference it without testing.
    if (const Status loaded = ensureLoaded(s, file.value()); !loaded.ok())
        return loaded.error();
    return f(file.value());
}

/// Lets `change` edit a copy of the list, writes it and only then makes it the cache.
template <typename Change>
Result<RecentListResult> update(RecentStore &s, Change &&change)
{
    return withLoadedList(s, [&](const QString &file) -> Result<RecentListResult> {
        std::vector<RecentEntry> copy = *s.cache;
        change(copy);
        // The answer must be built before `copy` is moved into the cache below.
        RecentListResult result = itemsOf(copy);
        if (const Status written = writeList(file, copy); !written.ok())
            return written.error();
        s.cache = std::move(copy);
        return result;
    });
}

} // namespace

Json toJson(const RecentListResult &result)
{
    Json items = Json::array();
    for (const RecentItem &item : result.items)
        items.push(Json::object({{"path", item.entry.path},
                                 {"mtime", static_cast<long long>(item.entry.mtime)},
                                 {"openedAt", static_cast<long long>(item.entry.openedAt)},
                                 {"valid", item.valid}}));
    return Json::object({{"items", std::move(items)}});
}

std::optional<std::vector<RecentEntry>> parseEntries(const QByteArray &content)
{
    // Text that is not UTF-8 is as broken as text that is not JSON.
    if (!fs::isValidUtf8(content))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    std::vector<RecentEntry> entries;
    for (const QJsonValue &v : document.array()) {
        // For a value that is no object this gives an empty one, so the lookups below are harmless
        // and the `isObject` test rejects it.
        const QJsonObject o = v.toObject();
        const QJsonValue path = o.value("path"), mtime = o.value("mtime"), openedAt = o.value("openedAt");
        if (!v.isObject() || !path.isString() || !isInteger(mtime) || !isInteger(openedAt))
            return std::nullopt;
        entries.push_back(RecentEntry{path.toString(), mtime.toInteger(), openedAt.toInteger()});
    }
    return entries;
}

QString normalizedKey(const QString &path)
{
    const fs::Canonical canonical = fs::canonicalize(path);
    return canonical.ok() ? canonical.path : path;
}

Result<RecentListResult> recentList(RecentStore &s)
{
    return withLoadedList(s, [&s](const QString &) -> Result<RecentListResult> { return itemsOf(*s.cache); });
}

Result<RecentListResult> recentPush(RecentStore &s, const QString &path, std::int64_t openedAt)
{
    const QString key = normalizedKey(path);
    const std::optional<fs::Metadata> meta = fs::metadataOf(path);
    // A path whose metadata cannot be read is still recorded, with a modification time of 0.
    const RecentEntry entry{path, meta ? meta->mtime : 0, openedAt};
    return update(s, [&](std::vector<RecentEntry> &entries) {
        // Removing first keeps a repeated push from costing another entry its place. With 20
        // entries, pushing one already listed goes to 19 and back to 20, while a new one makes 21
        // and the last, oldest entry is cut.
        removeSameFile(entries, key);
        entries.insert(entries.begin(), entry);
        if (entries.size() > kLimit)
            entries.resize(kLimit);
    });
}

Result<RecentListResult> recentRemove(RecentStore &s, const QString &path)
{
    // When the file no longer exists the key is the path as given, so a dead entry can be removed
    // by the text the list shows.
    const QString key = normalizedKey(path);
    return update(s, [&](std::vector<RecentEntry> &entries) { removeSameFile(entries, key); });
}

void bind(CommandTable &table)
{
    // Captured by value in each handler, since the handlers outlive this call.
    auto answer = [](const Result<RecentListResult> &r) {
        return Reply::from(r, [](const RecentListResult &v) { return toJson(v); });
    };
    table.bind("recent_list", [answer](const QJsonObject &, CommandContext &ctx) {
        return answer(recentList(ctx.state.recentStore));
    });
    // The clock is read here, in milliseconds since the epoch; `recentPush` takes the moment as an
    // argument.
    table.bind("recent_push", [answer](const QJsonObject &args, CommandContext &ctx) {
        return answer(recentPush(ctx.state.recentStore, args.value("path").toString(),
                                 QDateTime::currentMSecsSinceEpoch()));
    });
    table.bind("recent_remove", [answer](const QJsonObject &args, CommandContext &ctx) {
        return answer(recentRemove(ctx.state.recentStore, args.value("path").toString()));
    });
}

} // namespace inkora::commands::recent
