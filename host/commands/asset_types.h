#pragma once

// What a document asset is: image types by file extension and by content, the binary glTF test,
// the content hash that names stored files, and the cleaning of a suggested file name.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace inkora::commands::fs {

/// The largest image the host reads or stores (16 MiB; exactly this much is accepted).
inline constexpr std::uint64_t kImageLimit = 16ull * 1024 * 1024;
/// The largest model the host reads or stores (64 MiB).
inline constexpr std::uint64_t kModelLimit = 64ull * 1024 * 1024;
inline constexpr const char *kModelMime = "model/gltf-binary";

/// An image type found in the bytes: its MIME type and the extension a stored file gets.
struct ContentType {
    const char *mime;
    const char *extension;
    bool operator==(const ContentType &other) const;
};

/// The type of a pasted or dropped image by its first bytes (PNG, JPEG, GIF, WebP, AVIF, BMP,
/// ICO, then SVG text, which must start with "<svg" or be an XML text containing "<svg").
std::optional<ContentType> imageTypeOfContent(const QByteArray &bytes);

/// The same test for a fetched image without a usable Content-Type: no ICO, and the SVG test
/// skips leading byte-order marks and ignores ASCII case.
std::optional<ContentType> remoteImageTypeOfContent(const QByteArray &bytes);

/// The MIME type a local image file gets from its extension (ASCII case-insensitive), if any.
std::optional<QString> imageMimeOfFileName(const QString &fileName);

/// The image MIME type a response's Content-Type names, if it names one the page can show.
/// Values with anything but visible ASCII and tabs name nothing.
std::optional<QString> imageMimeOfContentType(const QByteArray &header);

/// True for a binary glTF file: longer than 11 bytes and starting with "glTF".
bool isBinaryGltf(const QByteArray &bytes);

/// The 64-bit FNV-1a hash of `bytes` as 16 lower-case hexadecimal digits.
QString contentHash(const QByteArray &bytes);

/// A file name's stem: the name without its last extension (a name whose only dot leads keeps it).
QString fileStem(const QString &name);

/// The stem a suggested file name gives a stored file: the stem of its last component with
/// control characters and characters that file systems refuse replaced by "-", at most 96
/// characters (and short enough that the longest name made from it fits a file system's
/// limit), trimmed of white space and dots. Empty when nothing usable is left.
QString cleanedStem(const QString &suggestedName);

} // namespace inkora::commands::fs
