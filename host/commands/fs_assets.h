#pragma once

// Document assets: the images and models a document shows, read for the page; pasted or dropped
// ones stored in the document's asset folder ("plan.assets" beside "plan.md") under names made
// from their content hash; and the files an HTML export loads, stored beside the export.

#include "fs_io.h"
#include "fs_paths.h"

#include "error/fs_error.h"
#include "json/ordered_json.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace inkora {

class AllowedPaths;

namespace commands::fs {

/// `ImagePayload`: the bytes of an image or model and their MIME type.
struct AssetPayload {
    QByteArray bytes;
    QString mime;
    bool operator==(const AssetPayload &) const = default;
};
/// {"base64", "mime", "size"}.
Json toJson(const AssetPayload &payload);

/// `SavedImage`: where a stored image or model went.
struct SavedAsset {
    /// The source to write into the document: asset-folder name + "/" + file name.
    QString src;
    /// The stored file's full path.
    QString path;
    QString mime;
    std::uint64_t size = 0;
    /// True when a file with the same bytes was there already and nothing was written.
    bool reused = false;
    bool operator==(const SavedAsset &) const = default;
};
/// {"src", "path", "mime", "size", "reused"}.
Json toJson(const SavedAsset &saved);

/// The asset folder of a document or an export: beside it, named after its file stem + ".assets".
/// Nothing when `path` has no last component.
struct AssetFolder {
    QString path;
    QString name;
};
std::optional<AssetFolder> assetFolderOf(const QString &path, const QString &stemWhenNone = QString());

/// `read_image` and `read_model`: the bytes of an image (or a ".glb" model) the page shows.
/// What is opened is checked: the file itself is permitted, or `docPath` names a permitted
/// document and the opened file carries an extension of `kind`. Fails with "not_found",
/// "not_permitted" (`path` as given), "not_a_file", "too_large" (over 16 MiB, models 64 MiB),
/// "unsupported_image" or "unsupported_model" (real path), or "io" "stat" / "readImage" / "readModel".
Result<AssetPayload> readAsset(const AllowedPaths &allowed, const QString &path,
                               const std::optional<QString> &docPath, AssetKind kind);

/// `save_document_image` and `save_document_model`: stores the Base64 bytes in the asset folder
/// of the permitted document `docPath`. The name comes from `fileName` (cleaned) or the content
/// hash; a name taken by other bytes moves on to the hash-suffixed names, one with the same bytes
/// is reused without writing. Fails with "not_found", "not_permitted", "not_a_file", "too_large",
/// "unsupported_image" / "unsupported_model" (`docPath` as given), or "io" "decodeBase64",
/// "nameImage", "createImageDir" or a step of the atomic write; a failure leaves nothing behind.
Result<SavedAsset> saveDocumentAsset(const AllowedPaths &allowed, const QString &docPath,
                                     const std::optional<QString> &fileName, const QString &base64, AssetKind kind);

/// `save_export_asset`: stores a script or model an exported page loads in the export's asset
/// folder, unless the same bytes are there already, and answers its `FileStat`. `fileName` must
/// be a bare name ending in ".js" or ".glb" ("not_permitted" with `fileName` otherwise).
Result<FileStat> saveExportAsset(const AllowedPaths &allowed, const QString &exportPath, const QString &fileName,
                                 const QString &base64);

} // namespace commands::fs
} // namespace inkora
