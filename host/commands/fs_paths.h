#pragma once

// Path authorisation: canonical forms, the resolution every file command starts with, and the
// checks against `AllowedPaths`. A refused or unresolvable path is always reported exactly as the
// page sent it, never in its canonical form.

#include "error/fs_error.h"

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <optional>

namespace inkora {

class AllowedPaths;

namespace commands::fs {

struct FileStat;

/// The bytes the operating system sees for `path`.
QByteArray nativePath(const QString &path);
/// A native path as text; invalid UTF-8 becomes U+FFFD.
QString pathText(const QByteArray &native);
/// The system's text for an errno value, e.g. "No such file or directory".
QString systemErrorText(int error);

/// `path` split into its folder and last component, as the path grammar sees it: trailing
/// slashes and "." components are ignored; a root, "." or a path ending in ".." has no last
/// component. An empty folder of a relative path is ".".
struct PathParts {
    QString parent;
    QString name;
};
std::optional<PathParts> splitLastComponent(const QString &path);

/// Folder joined with a name ("/" + "a" is "/a").
QString joinPath(const QString &folder, const QString &name);

/// The operating system's canonical form (links, "." and ".." resolved), or the errno.
struct Canonical {
    QString path;
    int error = 0;
    bool ok() const { return error == 0; }
};
Canonical canonicalize(const QString &path);

/// Canonical path of an existing path or of a file about to be created.
/// Fails with "not_a_file" (a root or a path ending in "..") or "io" "canonicalizeParent".
Result<QString> canonicalizeForAuthorize(const QString &path);

/// Canonical path of a path that exists (its own metadata, a final link not followed).
/// Fails with "not_found" carrying `path` as given.
Result<QString> resolveExisting(const QString &path);

/// Existing-path resolution plus `permits`: what read-type commands check first.
/// Fails with "not_found" or "not_permitted", `path` as given.
Result<QString> resolvePermittedExisting(const AllowedPaths &allowed, const QString &path);

/// `canonicalizeForAuthorize` plus `permits`: what write-type commands check first.
Result<QString> resolvePermittedTarget(const AllowedPaths &allowed, const QString &path);

/// True when the part of `fileName` after its last "." is one of `extensions` (lower-case words),
/// compared ASCII case-insensitively. A name starting with its only "." has no extension.
bool hasExtension(const QString &fileName, std::initializer_list<const char *> extensions);

/// The kinds of file a document may reference outside every authorised folder.
enum class AssetKind { Image, Model };

/// True when the extension of `path` is one a document may show as `kind` (ASCII case-insensitive).
bool hasAssetExtension(const QString &path, AssetKind kind);

/// The read rule of images and models: the target must exist; it is readable when permitted
/// itself, or when `docPath` names an existing permitted document and the target carries an
/// extension of `kind`. Answers the target's canonical path. Fails with "not_found" (target
/// missing) or "not_permitted", both with `path` as given.
Result<QString> resolveReadableAsset(const AllowedPaths &allowed, const QString &path,
                                     const std::optional<QString> &docPath, AssetKind kind);

/// `authorize_path`: adds the path (a folder as a subtree, anything else exactly) and answers its
/// `FileStat`, or the parent folder's when the path does not exist yet. The entry stays added even
/// when the answer fails with "io" "stat".
Result<FileStat> authorizePath(AllowedPaths &allowed, const QString &path);

/// `authorize_link`: what following a link in a document may authorise, which is at most the one
/// regular file the path resolves to, and only after it was resolved (the file opened is the one
/// added). A folder, or anything else that is not a regular file, authorises nothing and fails
/// with "not_a_file"; a path that does not resolve fails with "not_found" (both with `path` as given).
Result<FileStat> authorizeLinkTarget(AllowedPaths &allowed, const QString &path);

} // namespace commands::fs
} // namespace inkora
