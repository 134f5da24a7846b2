/*
 * Connects the file commands' names to the functions that do the work. Each handler pulls its
 * arguments out of the JSON object, passes them on with the shared allowed-path list, and converts
 * the result into a reply through one template. Permission checks and file access are left to the
 * called functions, so handlers stay free of path logic.
 */
#include "fs.h"

#include "fs_assets.h"
#include "fs_io.h"
#include "fs_list.h"
#include "fs_paths.h"

#include "bridge/command_table.h"
#include "state/app_state.h"

#include <QJsonObject>

namespace inkora::commands::fs {

namespace {

// A missing key or a value that is not a string becomes an empty string, so the called function
// has to cope with one.
QString text(const QJsonObject &args, const char *key)
{
    return args.value(QLatin1String(key)).toString();
}

// Null and missing both mean "not given", but another non-string value counts as given and yields
// an empty string.
std::optional<QString> optionalText(const QJsonObject &args, const char *key)
{
    const QJsonValue v = args.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return v.toString();
}

// A value that is present but not a whole number becomes 0, which differs from an absent one.
std::optional<std::int64_t> optionalInt(const QJsonObject &args, const char *key)
{
    const QJsonValue v = args.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return v.toInteger();
}

// The toJson overload is picked by T, so a command with a new result type needs its own overload.
template <typename T>
Reply answer(const Result<T> &result)
{
    return Reply::from(result, [](const T &value) { return toJson(value); });
}

} // namespace

void bind(CommandTable &table)
{
    table.bind("authorize_path", [](const QJsonObject &args, CommandContext &ctx) {
        return answer(authorizePath(ctx.state.allowedPaths, text(args, "path")));
    });
    table.bind("authorize_link", [](const QJsonObject &args, CommandContext &ctx) {
        return answer(authorizeLinkTarget(ctx.state.allowedPaths, text(args, "path")));
    });
    // Reading and both write commands receive the same content records, so they work on one shared
    // set.
    table.bind("fs_read", [](const QJsonObject &args, CommandContext &ctx) {
        return answer(readDocument(ctx.state.allowedPaths, text(args, "path"), &ctx.state.contentRecords));
    });
    table.bind("fs_stat", [](const QJsonObject &args, CommandContext &ctx) {
        return answer(statPath(ctx.state.allowedPaths, text(args, "path")));
    });
    table.bind("fs_write", [](const QJsonObject &args, CommandContext &ctx) {
        return answer(writeDocument(ctx.state.allowedPaths, text(args, "path"), text(args, "content").toUtf8(),
                                    optionalInt(args, "expectedMtime"), "fs_write", &ctx.state.contentRecords));
    });
    table.bind("fs_write_bytes", [](const QJsonObject &args, CommandContext &ctx) {
        return answer(writeDocumentBase64(ctx.state.allowedPaths, text(args, "path"), text(args, "base64"),
                                          optionalInt(args, "expectedMtime"), &ctx.state.contentRecords));
    });
    table.bind("list_dir", [](const QJsonObject &args, CommandContext &ctx) {
        return answer(listDir(ctx.state.allowedPaths, text(args, "path")));
    });
    // Images and models share one handler; kind is captured by value because the handler runs
    // after the loop variable is gone.
    for (const auto &[name, kind] : {std::pair{"read_image", AssetKind::Image}, std::pair{"read_model", AssetKind::Model}}) {
        table.bind(name, [kind](const QJsonObject &args, CommandContext &ctx) {
            return answer(readAsset(ctx.state.allowedPaths, text(args, "path"), optionalText(args, "docPath"), kind));
        });
    }
    // Here docPath is required, since the asset folder is derived from it. Without a fileName, the
    // stem comes from the content hash.
    for (const auto &[name, kind] :
         {std::pair{"save_document_image", AssetKind::Image}, std::pair{"save_document_model", AssetKind::Model}}) {
        table.bind(name, [kind](const QJsonObject &args, CommandContext &ctx) {
            return answer(saveDocumentAsset(ctx.state.allowedPaths, text(args, "docPath"), optionalText(args, "fileName"),
                                            text(args, "base64"), kind));
        });
    }
    // The file name must be a bare ".js" or ".glb" name; saveExportAsset refuses others.
    table.bind("save_export_asset", [](const QJsonObject &args, CommandContext &ctx) {
        return answer(saveExportAsset(ctx.state.allowedPaths, text(args, "exportPath"), text(args, "fileName"),
                                      text(args, "base64")));
    });
    // A missing or non-boolean mdOnly counts as false.
    table.bind("search_dir", [](const QJsonObject &args, CommandContext &ctx) {
        return answer(searchDir(ctx.state.allowedPaths, text(args, "path"), args.value("mdOnly").toBool()));
    });
}

} // namespace inkora::commands::fs
