#pragma once

// The clipboard commands: the clipboard's text, its image as a PNG, and a PNG put on it. Images
// travel to and from the page as Base64 of a PNG file; on the clipboard they are 8-bit RGBA.
// Qt's clipboard belongs to the main thread, so every command here runs there.

#include "error/fs_error.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

class QClipboard;

namespace inkora {

class CommandTable;
struct ClipboardState;

namespace commands::clipboard {

/// The decoder's memory limit for a PNG put on the clipboard (64 MiB of pixels).
inline constexpr qint64 kDecodeLimit = 64ll * 1024 * 1024;

/// `read_clipboard_text`: the clipboard's plain text, or nothing when it holds none or an empty one.
std::optional<QString> readText(const QClipboard &clipboard);

/// `read_clipboard_image`: Base64 of a PNG of the clipboard's image, or nothing when the
/// clipboard holds non-empty text (text wins) or no readable image. Fails with "io"
/// "readClipboardImage" when the pixels are inconsistent or cannot be encoded.
Result<std::optional<QString>> readImage(const QClipboard &clipboard);

/// A PNG file (RGBA, 8 bits per channel) of `image`. Fails with "io" "readClipboardImage".
Result<QByteArray> encodePng(const QImage &image);

/// The first frame of a PNG file as 8-bit RGBA: palettes, low bit depths and transparency chunks
/// expanded, 16-bit samples reduced. Fails with "io" "decodeClipboardImage" for anything but a
/// decodable PNG and for images whose pixels would need more than `kDecodeLimit` bytes.
Result<QImage> decodePng(const QByteArray &png);

/// `copy_image_to_clipboard`: decodes the Base64 PNG and puts its pixels on the clipboard, under
/// the state's lock (the handle is taken once and kept). Fails with "io" "decodeClipboardImage",
/// "openClipboard" or "writeClipboardImage".
Status copyImage(ClipboardState &state, const QString &pngBase64);

/// Binds `read_clipboard_text`, `read_clipboard_image` and `copy_image_to_clipboard`.
void bind(CommandTable &table);

} // namespace commands::clipboard
} // namespace inkora
