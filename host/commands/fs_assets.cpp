#include "fs_assets.h"

#include "asset_types.h"
#include "fs_open.h"
#include "state/allowed_paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace inkora::commands::fs {

Json toJson(const AssetPayload &payload)
{
    return Json::object({{"base64", QString::fromLatin1(payload.bytes.toBase64())},
                         {"mime", payload.mime},
                         {"size", static_cast<unsigned long long>(payload.bytes.size())}});
}

Json toJson(const SavedAsset &saved)
{
    return Json::object({{"src", saved.src},
                         {"path", saved.path},
                         {"mime", saved.mime},
                         {"size", static_cast<unsigned long long>(saved.size)},
                         {"reused", saved.reused}});
}

std::optional<AssetFolder> assetFolderOf(const QString &path, const QString &stemWhenNone)
{
    const std::optional<PathParts> parts = splitLastComponent(path);
    if (!parts)
        return std::nullopt;
    QString stem = fileStem(parts->name);
    if (stem.isEmpty())
        stem = stemWhenNone;
    if (stem.isEmpty())
        return std::nullopt;
    const QString name = stem + QStringLiteral(".assets");
    return AssetFolder{joinPath(parts->parent, name), name};
}

namespace {

/// What one kind of stored asset is allowed to be and how it is named.
struct AssetRules {
    std::uint64_t limit;
    const char *readWord;
    const char *defaultStem;
};

AssetRules rulesOf(AssetKind kind)
{
    return kind == AssetKind::Model ? AssetRules{kModelLimit, "readModel", "model-"}
                                    : AssetRules{kImageLimit, "readImage", "image-"};
}

/// True when `docPath` opens a file whose real path is permitted.
bool documentPermitted(const AllowedPaths &allowed, const QString &docPath)
{
    const FileDescriptor fd = openHandle(nativePath(docPath));
    const QString real = fd.valid() ? realPathOf(fd.get()) : QString();
    return !real.isEmpty() && allowed.permits(real);
}

enum class NameState { Free, SameBytes, Taken };

/// Whether the name `name` in the open folder `dirfd` (invalid: the folder does not exist yet)
/// is free, holds exactly `bytes`, or holds something else. Whatever stands there and cannot be
/// read (a folder, a link to nowhere, a file without read permission) keeps its name: a stored
/// image never replaces it.
NameState stateOfName(int dirfd, const QString &name, const QByteArray &bytes)
{
    if (dirfd < 0)
        return NameState::Free;
    const QByteArray native = nativePath(name);
    struct stat entry {};
    if (::fstatat(dirfd, native.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? NameState::Free : NameState::Taken;
    FileDescriptor file(::openat(dirfd, native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != bytes.size())
        return NameState::Taken;
    const BoundedBytes existing = readAtMost(file.get(), std::uint64_t(bytes.size()));
    return !existing.error && !existing.more && existing.bytes == bytes ? NameState::SameBytes : NameState::Taken;
}

/// The candidate names in the order they are tried.
QStringList candidateNames(const QString &stem, const QString &hash, const QString &extension)
{
    const QString h8 = hash.left(8);
    QStringList names{stem + QLatin1Char('.') + extension, stem + QLatin1Char('-') + h8 + QLatin1Char('.') + extension};
    for (int n = 2; n <= 7; ++n)
        names << stem + QLatin1Char('-') + h8 + QLatin1Char('-') + QString::number(n) + QLatin1Char('.') + extension;
    return names;
}

/// Creates `path` and any missing folders above it; answers 0 or the errno.
int createFolders(const QString &path)
{
    const QByteArray native = nativePath(path);
    if (::mkdir(native.constData(), 0777) == 0)
        return 0;
    int error = errno;
    if (error == ENOENT) {
        const std::optional<PathParts> parts = splitLastComponent(path);
        if (parts && parts->parent != path) {
            if (const int parentError = createFolders(parts->parent))
                return parentError;
            if (::mkdir(native.constData(), 0777) == 0)
                return 0;
            error = errno;
        }
    }
    struct stat st {};
    if (error == EEXIST && ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    return error;
}

/// Writes `bytes` to `name` in `folder`, creating the folder first. A folder this call created is
/// removed again when the write fails, so that a failure leaves nothing behind.
Status storeInFolder(const QString &folder, const QString &name, const QByteArray &bytes, const char *command)
{
    struct stat st {};
    const bool existed = ::stat(nativePath(folder).constData(), &st) == 0;
    if (const int error = createFolders(folder))
        return FsError::io(QStringLiteral("createImageDir"), systemErrorText(error));
    const Status written = writeAtomically(joinPath(folder, name), bytes, kImageWrite, command);
    if (!written.ok() && !existed)
        ::rmdir(nativePath(folder).constData());
    return written;
}

/// The bytes of `base64`, or "io" "decodeBase64".
Result<QByteArray> decodedBytes(const QString &base64)
{
    Base64Decoded decoded = decodeBase64(base64);
    if (!decoded.ok())
        return FsError::io(QStringLiteral("decodeBase64"), decoded.error);
    return std::move(decoded.bytes);
}

/// A bare file name of a script or model an export loads: one component, valid text, ".js" or ".glb".
bool isExportAssetName(const QString &fileName)
{
    const std::optional<PathParts> parts = splitLastComponent(fileName);
    return parts && parts->name == fileName && fileName.isValidUtf16() && !fileName.contains(QChar(0))
        && hasExtension(fileName, {"js", "glb"});
}

} // namespace

Result<AssetPayload> readAsset(const AllowedPaths &allowed, const QString &path, const std::optional<QString> &docPath,
                               AssetKind kind)
{
    const AssetRules rules = rulesOf(kind);
    // The extension that lets a document show a file is the extension of what was opened, so a
    // link named like an image cannot hand out the file it points to.
    const auto permitted = [&](const QString &real) {
        return allowed.permits(real) || (docPath && hasAssetExtension(real, kind) && documentPermitted(allowed, *docPath));
    };
    const Result<OpenedPath> opened = openChecked(path, rules.readWord, permitted,
                                                  [&] { return resolveReadableAsset(allowed, path, docPath, kind); });
    if (!opened.ok())
        return opened.error();
    const OpenedPath &file = opened.value();
    if (!file.metadata.isRegular)
        return FsError::notAFile(file.realPath);
    if (file.metadata.size > rules.limit)
        return FsError::tooLarge(file.metadata.size, rules.limit, file.realPath);

    QString mime;
    if (kind == AssetKind::Model) {
        if (!hasAssetExtension(file.realPath, AssetKind::Model))
            return FsError::unsupportedModel(file.realPath);
        mime = QString::fromLatin1(kModelMime);
    } else {
        const std::optional<QString> byName = imageMimeOfFileName(file.realPath);
        if (!byName)
            return FsError::unsupportedImage(file.realPath);
        mime = *byName;
    }

    const Reopened reading = reopenForReading(file);
    if (reading.error)
        return FsError::io(QLatin1String(rules.readWord), systemErrorText(reading.error));
    BoundedBytes read = readAtMost(reading.fd.get(), rules.limit);
    if (read.error)
        return FsError::io(QLatin1String(rules.readWord), systemErrorText(read.error));
    if (read.more) // grew past the limit since its size was checked
        return FsError::tooLarge(rules.limit + 1, rules.limit, file.realPath);
    if (kind == AssetKind::Model && !isBinaryGltf(read.bytes))
        return FsError::unsupportedModel(file.realPath);
    return AssetPayload{std::move(read.bytes), mime};
}

Result<SavedAsset> saveDocumentAsset(const AllowedPaths &allowed, const QString &docPath,
                                     const std::optional<QString> &fileName, const QString &base64, AssetKind kind)
{
    const Result<OpenedPath> document = openPermitted(allowed, docPath, "stat");
    if (!document.ok())
        return document.error();
    const Result<QByteArray> decoded = decodedBytes(base64);
    if (!decoded.ok())
        return decoded.error();
    const QByteArray &bytes = decoded.value();
    const AssetRules rules = rulesOf(kind);
    if (std::uint64_t(bytes.size()) > rules.limit)
        return FsError::tooLarge(std::uint64_t(bytes.size()), rules.limit, docPath);

    QString mime;
    QString extension;
    if (kind == AssetKind::Model) {
        if (!isBinaryGltf(bytes))
            return FsError::unsupportedModel(docPath);
        mime = QString::fromLatin1(kModelMime);
        extension = QStringLiteral("glb");
    } else {
        const std::optional<ContentType> type = imageTypeOfContent(bytes);
        if (!type)
            return FsError::unsupportedImage(docPath);
        mime = QString::fromLatin1(type->mime);
        extension = QString::fromLatin1(type->extension);
    }

    // Beside the document as the page names it: a relative source written into it must resolve
    // from there, also when the document itself is a link to a file elsewhere.
    const std::optional<PathParts> parts = splitLastComponent(docPath);
    const Canonical parent = parts ? canonicalize(parts->parent) : Canonical{QString(), ENOENT};
    const std::optional<AssetFolder> folder = parent.ok() ? assetFolderOf(joinPath(parent.path, parts->name)) : std::nullopt;
    if (!folder)
        return FsError::notAFile(docPath);

    const QString hash = contentHash(bytes);
    QString stem = fileName ? cleanedStem(*fileName) : QString();
    if (stem.isEmpty())
        stem = QLatin1String(rules.defaultStem) + hash.left(12);

    const FileDescriptor dir(::open(nativePath(folder->path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::optional<QString> chosen;
    bool reused = false;
    for (const QString &name : candidateNames(stem, hash, extension)) {
        const NameState state = stateOfName(dir.get(), name, bytes);
        if (state == NameState::Taken)
            continue;
        chosen = name;
        reused = state == NameState::SameBytes;
        break;
    }
    if (!chosen)
        return FsError::io(QStringLiteral("nameImage"), QStringLiteral("同名文件过多，未能找到可用的文件名"));

    const char *command = kind == AssetKind::Model ? "save_document_model" : "save_document_image";
    if (!reused) {
        const Status stored = storeInFolder(folder->path, *chosen, bytes, command);
        if (!stored.ok())
            return stored.error();
    }
    return SavedAsset{folder->name + QLatin1Char('/') + *chosen, joinPath(folder->path, *chosen), mime,
                      std::uint64_t(bytes.size()), reused};
}

Result<FileStat> saveExportAsset(const AllowedPaths &allowed, const QString &exportPath, const QString &fileName,
                                 const QString &base64)
{
    const Result<QString> canonical = resolvePermittedTarget(allowed, exportPath);
    if (!canonical.ok())
        return canonical.error();
    if (!isExportAssetName(fileName))
        return FsError::notPermitted(fileName);
    const std::optional<AssetFolder> folder = assetFolderOf(canonical.value(), QStringLiteral("export"));
    if (!folder)
        return FsError::notFound(exportPath);
    const Result<QByteArray> decoded = decodedBytes(base64);
    if (!decoded.ok())
        return decoded.error();

    const FileDescriptor dir(::open(nativePath(folder->path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const QString target = joinPath(folder->path, fileName);
    if (stateOfName(dir.get(), fileName, decoded.value()) != NameState::SameBytes) {
        // The atomic rename replaces an older file of that name with other bytes.
        const Status stored = storeInFolder(folder->path, fileName, decoded.value(), "save_export_asset");
        if (!stored.ok())
            return stored.error();
    }
    return statFile(target);
}

} // namespace inkora::commands::fs
