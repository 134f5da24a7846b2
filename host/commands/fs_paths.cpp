/*
 * Turns paths received as text into canonical ones and decides whether a command may use them. The
 * resolvers build on `canonicalize`: one branch demands that the path exists, the other also
 * accepts a last component that is still to be created. Permission is asked on the canonical
 * result, while refusals carry the path as it was given. The two authorising functions at the end
 * are the ones that add to `AllowedPaths`; the others only query it. Extension checks are purely
 * textual and look at no file contents.
 */
#include "fs_paths.h"

#include "fs_io.h"
#include "fs_open.h"
#include "state/allowed_paths.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <system_error>

namespace inkora::commands::fs {

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

QString pathText(const QByteArray &native)
{
    // The replacement loses information: text made from invalid bytes does not encode back to the
    // same file name.
    return QString::fromUtf8(native);
}

QString systemErrorText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

std::optional<PathParts> splitLastComponent(const QString &path)
{
    // Trailing separators and "." components name the same thing as the path without them.
    QString p = path;
    // Both endings can alternate, so they are stripped until neither is left: "/a/b/./" becomes
    // "/a/b/." and then "/a/b". The size test keeps a lone "/" intact, whereas "/." shrinks to an
    // empty string, which the next check rejects.
    while (true) {
        if (p.size() > 1 && p.endsWith(QLatin1Char('/')))
            p.chop(1);
        else if (p.endsWith(QLatin1String("/.")))
            p.chop(2);
        else
            break;
    }
    if (p.isEmpty() || p == QLatin1String("/") || p == QLatin1String("."))
        return std::nullopt;
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    const QString name = p.mid(slash + 1);
    // ".." leads to another folder rather than naming an entry of its parent, so it cannot be
    // joined back onto a canonical parent.
    if (name == QLatin1String(".."))
        return std::nullopt;
    // Three cases: "a//b" gives "a/" and then "a"; "/a" gives an empty parent that stands for "/";
    // "a" has no slash and gets ".".
    QString parent = slash < 0 ? QString() : p.left(slash);
    while (parent.size() > 1 && parent.endsWith(QLatin1Char('/')))
        parent.chop(1);
    if (parent.isEmpty())
        parent = slash == 0 ? QStringLiteral("/") : QStringLiteral(".");
    return PathParts{parent, name};
}

QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

Canonical canonicalize(const QString &path)
{
    if (path.isEmpty())
        return {QString(), ENOENT};
    std::array<char, PATH_MAX> buffer{};
    // The fallback to ENOENT keeps `error` non-zero on failure; with 0, `ok()` would report
    // success with an empty path.
    if (!::realpath(nativePath(path).constData(), buffer.data()))
        return {QString(), errno ? errno : ENOENT};
    return {pathText(QByteArray(buffer.data())), 0};
}

static bool ownMetadataReadable(const QString &path)
{
    // `lstat` looks at the entry itself, so a link whose target is missing still counts as present
    // here.
    struct stat st {};
    return !path.isEmpty() && ::lstat(nativePath(path).constData(), &st) == 0;
}

Result<QString> canonicalizeForAuthorize(const QString &path)
{
    if (ownMetadataReadable(path)) {
        const Canonical c = canonicalize(path);
        if (c.ok())
            return c.path;
    }
    // Reached when the whole path does not resolve, typically for a new file. Only the parent has
    // to exist: if "/docs" links to "/srv/docs", "/docs/new.md" becomes "/srv/docs/new.md".
    const std::optional<PathParts> parts = splitLastComponent(path);
    if (!parts)
        return FsError::notAFile(path);
    const Canonical parent = canonicalize(parts->parent);
    if (!parent.ok())
        return FsError::io(QStringLiteral("canonicalizeParent"), systemErrorText(parent.error));
    return joinPath(parent.path, parts->name);
}

Result<QString> resolveExisting(const QString &path)
{
    if (!ownMetadataReadable(path))
        return FsError::notFound(path);
    // Resolving can still fail after the check above, for instance on a link without a target.
    // That too is answered as not found, whatever the errno was.
    const Canonical c = canonicalize(path);
    if (!c.ok())
        return FsError::notFound(path);
    return c.path;
}

Result<QString> resolvePermittedExisting(const AllowedPaths &allowed, const QString &path)
{
    Result<QString> canonical = resolveExisting(path);
    // `permits` is asked only after resolution succeeded; an earlier error passes through
    // unchanged.
    if (canonical.ok() && !allowed.permits(canonical.value()))
        return FsError::notPermitted(path);
    return canonical;
}

Result<QString> resolvePermittedTarget(const AllowedPaths &allowed, const QString &path)
{
    Result<QString> canonical = canonicalizeForAuthorize(path);
    if (canonical.ok() && !allowed.permits(canonical.value()))
        return FsError::notPermitted(path);
    return canonical;
}

bool hasExtension(const QString &fileName, std::initializer_list<const char *> extensions)
{
    // The test covers both no dot at all (-1) and a leading one (0). "a.tar.md" yields "md", and
    // "notes." yields an empty extension that matches no word.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false; // ".md" is a hidden name without extension
    const QStringView extension = QStringView(fileName).mid(dot + 1);
    for (const char *word : extensions) {
        const QLatin1String w(word);
        if (extension.size() != w.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; same && i < w.size(); ++i) {
            const char16_t c = extension[i].unicode();
            // Only A to Z are folded, by adding 32 ('M' 77 becomes 'm' 109). The listed words must
            // therefore be lower case, and non-ASCII look-alikes do not match.
            same = (c >= u'A' && c <= u'Z' ? c + 32 : c) == char16_t(w[i].unicode());
        }
        if (same)
            return true;
    }
    return false;
}

bool hasAssetExtension(const QString &path, AssetKind kind)
{
    const std::optional<PathParts> parts = splitLastComponent(path);
    if (!parts)
        return false;
    if (kind == AssetKind::Model)
        return hasExtension(parts->name, {"glb"});
    return hasExtension(parts->name, {"png", "jpg", "jpeg", "gif", "webp", "svg", "bmp", "ico", "avif"});
}

Result<QString> resolveReadableAsset(const AllowedPaths &allowed, const QString &path,
                                     const std::optional<QString> &docPath, AssetKind kind)
{
    // A missing target returns here with its own error, before `docPath` plays any part.
    Result<QString> target = resolveExisting(path);
    if (!target.ok() || allowed.permits(target.value()))
        return target;
    // A document the user opened may show images (or models) from anywhere, but only files of
    // that kind: its authorisation must not open other files to the page.
    if (docPath && hasAssetExtension(target.value(), kind)) {
        // The extension was tested on the canonical target, so a link "pic.png" to "notes.txt"
        // does not pass as an image. A document that is missing or not permitted falls through to
        // the refusal, which names the asset and not the document.
        const Result<QString> document = resolveExisting(*docPath);
        if (document.ok() && allowed.permits(document.value()))
            return target;
    }
    return FsError::notPermitted(path);
}

Result<FileStat> authorizePath(AllowedPaths &allowed, const QString &path)
{
    const Result<QString> canonical = canonicalizeForAuthorize(path);
    if (!canonical.ok())
        return canonical.error();
    const QString &c = canonical.value();
    const std::optional<Metadata> meta = metadataOf(c);
    // Without metadata the second argument is false, so a path that does not exist yet is not
    // added as a folder.
    allowed.allow(c, meta && meta->isDir);
    if (meta)
        return fileStatFrom(c, *meta);
    // A save target that does not exist yet: answer the folder it will be created in.
    const std::optional<PathParts> parts = splitLastComponent(c);
    return statFile(parts ? parts->parent : c);
}

} // namespace inkora::commands::fs

namespace inkora::commands::fs {

Result<FileStat> authorizeLinkTarget(AllowedPaths &allowed, const QString &path)
{
    // The real path and the metadata both come from this one descriptor, so they describe the same
    // file even if the name is pointed elsewhere meanwhile. It stays open until the function
    // returns.
    const FileDescriptor fd = openHandle(nativePath(path));
    const QString real = fd.valid() ? realPathOf(fd.get()) : QString();
    if (real.isEmpty())
        return FsError::notFound(path);
    int error = 0;
    const std::optional<Metadata> meta = metadataOfDescriptor(fd.get(), &error);
    if (!meta)
        return FsError::io(QStringLiteral("stat"), systemErrorText(error));
    if (!meta->isRegular)
        return FsError::notAFile(path);
    // Must stay behind the checks above, because every earlier return leaves `allowed` unchanged.
    allowed.allow(real, false);
    return fileStatFrom(real, *meta);
}

} // namespace inkora::commands::fs
