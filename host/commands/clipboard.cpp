/*
 * Moves text and images between the system clipboard and the page, with images crossing as Base64
 * of a PNG file. Reading prefers text: an image is encoded when the clipboard has no non-empty
 * text beside it. Writing runs the other way, from Base64 through the PNG decoder to an image, and
 * touches the clipboard once decoding has succeeded. The write path keeps its clipboard handle in
 * the shared state under a mutex, while the read commands look the clipboard up on each call.
 */
#include "clipboard.h"

#include "fs_io.h"

#include "bridge/command_table.h"
#include "state/app_state.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonObject>
#include <QMimeData>

#include <limits>

namespace inkora::commands::clipboard {

namespace {

FsError readFailure(const QString &detail)
{
    return FsError::io(QStringLiteral("readClipboardImage"), detail);
}

FsError decodeFailure(const QString &detail)
{
    return FsError::io(QStringLiteral("decodeClipboardImage"), detail);
}

/// The application's clipboard, when there is a GUI application to have one.
QClipboard *systemClipboard()
{
    // The cast fails for a missing or non-GUI application object, so the GUI clipboard is not
    // asked for without a GUI application.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

/// width × height × 4, or nothing when that overflows.
std::optional<qint64> rgbaLength(const QImage &image)
{
    // Widening before multiplying keeps the product of two ints within 64 bits; the later factor
    // of 4 is what could overflow, so the product is compared with a quarter of the maximum first.
    const qint64 pixels = qint64(image.width()) * qint64(image.height());
    if (image.width() < 0 || image.height() < 0 || pixels > std::numeric_limits<qint64>::max() / 4)
        return std::nullopt;
    return pixels * 4;
}

} // namespace

std::optional<QString> readText(const QClipboard &clipboard)
{
    const QString text = clipboard.text(QClipboard::Clipboard);
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

Result<std::optional<QString>> readImage(const QClipboard &clipboard)
{
    const QMimeData *data = clipboard.mimeData(QClipboard::Clipboard);
    if (!data)
        return std::optional<QString>();
    // Programs that put a picture beside its text mean the text.
    if (data->hasText() && !data->text().isEmpty())
        return std::optional<QString>();
    if (!data->hasImage())
        return std::optional<QString>();
    // Data that does not convert to an image yields a null QImage, which is reported as no image
    // rather than as an error.
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return std::optional<QString>();
    const Result<QByteArray> png = encodePng(image);
    if (!png.ok())
        return png.error();
    return std::optional(QString::fromLatin1(png.value().toBase64()));
}

Result<QByteArray> encodePng(const QImage &image)
{
    // At four bytes per pixel the rows need no padding, so the buffer must be exactly width ×
    // height × 4: a 3×2 image takes 24 bytes. A null image has length 0 and is refused by the
    // check below.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const std::optional<qint64> expected = rgbaLength(rgba);
    if (!expected || *expected == 0 || rgba.sizeInBytes() != *expected)
        return readFailure(QStringLiteral("clipboard image has unexpected byte length"));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(rgba))
        return readFailure(writer.errorString());
    return png;
}

Result<QImage> decodePng(const QByteArray &png)
{
    if (!png.startsWith("\x89PNG\r\n\x1a\n"))
        return decodeFailure(QStringLiteral("not a PNG file"));
    QByteArray bytes = png;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // With detection off, the "png" format given above is binding and the reader does not try
    // other formats on the content.
    reader.setAutoDetectImageFormat(false);
    // Reads the dimensions without decoding the pixels. An image of 4096×4096 needs exactly 64 MiB
    // and passes the limit below; 4097×4096 does not.
    const QSize size = reader.size();
    if (!size.isValid())
        return decodeFailure(reader.errorString());
    // The limit is checked on the header, before any pixel is decoded.
    if (qint64(size.width()) * qint64(size.height()) * 4 > kDecodeLimit)
        return decodeFailure(QStringLiteral("image exceeds the decoder's memory limit"));
    const QImage image = reader.read();
    if (image.isNull())
        return decodeFailure(reader.errorString());
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull())
        return decodeFailure(QStringLiteral("indexed PNG"));
    return rgba;
}

Status copyImage(ClipboardState &state, const QString &pngBase64)
{
    // Decoding finishes before the lock is taken, so a large image does not hold the mutex and a
    // bad one leaves the clipboard's contents alone.
    const fs::Base64Decoded decoded = fs::decodeBase64(pngBase64);
    if (!decoded.ok())
        return decodeFailure(decoded.error);
    const Result<QImage> image = decodePng(decoded.bytes);
    if (!image.ok())
        return image.error();
    std::lock_guard lock(state.mutex);
    // A failed lookup leaves the handle null, so the next call tries again.
    if (!state.handle)
        state.handle = systemClipboard();
    if (!state.handle)
        return FsError::io(QStringLiteral("openClipboard"), QStringLiteral("no system clipboard"));
    // Allocated after the earlier failure exits, because ownership passes to the clipboard with
    // setMimeData; it must not be deleted here.
    auto *data = new QMimeData;
    data->setImageData(image.value());
    state.handle->setMimeData(data, QClipboard::Clipboard);
    // An X server keeps the owner it has when the request's time is older than that owner's; the
    // clipboard then still hands out the other program's data.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && state.handle->mimeData(QClipboard::Clipboard) != data)
        return FsError::io(QStringLiteral("writeClipboardImage"), QStringLiteral("the system clipboard refused the image"));
    return Unit{};
}

void bind(CommandTable &table)
{
    table.bind("read_clipboard_text", [](const QJsonObject &, CommandContext &) {
        const QClipboard *clipboard = systemClipboard();
        // A missing clipboard and an empty text both reach the page as null, not as an error.
        const std::optional<QString> text = clipboard ? readText(*clipboard) : std::nullopt;
        return Reply::value(text ? Json(*text) : Json());
    });
    table.bind("read_clipboard_image", [](const QJsonObject &, CommandContext &) {
        const QClipboard *clipboard = systemClipboard();
        if (!clipboard)
            return Reply::null();
        return Reply::from(readImage(*clipboard), [](const std::optional<QString> &png) { return png ? Json(*png) : Json(); });
    });
    table.bind("copy_image_to_clipboard", [](const QJsonObject &args, CommandContext &ctx) {
        return Reply::from(copyImage(ctx.state.clipboardState, args.value("pngBase64").toString()));
    });
}

} // namespace inkora::commands::clipboard
