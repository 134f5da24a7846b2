// The clipboard commands on the application's clipboard: PNG in and out as 8-bit RGBA for every
// colour type, text winning over an image, and the refusals of what is no usable PNG.

#include "bridge_harness.h"
#include "png_fixtures.h"

#include "commands/clipboard.h"
#include "state/app_state.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace inkora;
using namespace inkora::commands;
using inkora::testing::BridgeHarness;
using inkora::testing::handmadePng;
using inkora::testing::pngOf;

namespace {

/// The RGBA bytes of every pixel, rows top to bottom.
QByteArray rgbaOf(const QImage &image)
{
    // Converting first gives four bytes per pixel in the order R, G, B, A, whatever format the
    // image came in, so results of different sources can be compared byte by byte.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QByteArray out;
    for (int y = 0; y < rgba.height(); ++y)
        out += QByteArray(reinterpret_cast<const char *>(rgba.constScanLine(y)), rgba.width() * 4);
    return out;
}

// Taking int lets the tables list values up to 255 without a narrowing error in the braces; the
// cast keeps the low eight bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out += char(v);
    return out;
}

/// A 2 × 1 picture with a transparent pixel and an opaque one.
QImage samplePicture()
{
    QImage image(2, 1, QImage::Format_RGBA8888);
    image.setPixelColor(0, 0, QColor(10, 200, 30, 0));
    image.setPixelColor(1, 0, QColor(250, 5, 120, 255));
    return image;
}

} // namespace

TEST(ClipboardPixels, EveryColourTypeDecodesToEightBitRgba)
{
    QImage palette(2, 1, QImage::Format_Indexed8);
    palette.setColorTable({qRgba(1, 2, 3, 40), qRgba(200, 100, 50, 255)});
    // For an indexed image the last argument is a position in the colour table, not a colour.
    palette.setPixel(0, 0, 0);
    palette.setPixel(1, 0, 1);
    QImage grey(2, 1, QImage::Format_Grayscale8);
    grey.setPixel(0, 0, qRgb(7, 7, 7));
    grey.setPixel(1, 0, qRgb(250, 250, 250));

    struct Case {
        const char *name;
        QByteArray png;
        QByteArray rgba;
    };
    // The handmade rows give width, height, bit depth, PNG colour type, raw samples and bytes per
    // row. Grey with alpha has two bytes per pixel, so 9, 128 becomes 9, 9, 9, 128. Sixteen-bit
    // samples keep their high byte: 0x1234 becomes 0x12, and 0xFFFF becomes 255.
    const Case cases[] = {
        {"RGBA", pngOf(samplePicture()), bytes({0, 0, 0, 0, 250, 5, 120, 255})},
        {"greyscale", pngOf(grey), bytes({7, 7, 7, 255, 250, 250, 250, 255})},
        {"palette with transparency", pngOf(palette), bytes({1, 2, 3, 40, 200, 100, 50, 255})},
        {"greyscale with alpha", handmadePng(2, 1, 8, 4, bytes({9, 128, 200, 255}), 4), bytes({9, 9, 9, 128, 200, 200, 200, 255})},
        {"RGB", handmadePng(1, 1, 8, 2, bytes({1, 2, 3}), 3), bytes({1, 2, 3, 255})},
        // 16-bit greyscale whose tRNS value marks the first pixel transparent.
        {"16-bit greyscale with tRNS", handmadePng(2, 1, 16, 0, bytes({0x12, 0x34, 0xFF, 0xFF}), 4, bytes({0x12, 0x34})),
         bytes({0x12, 0x12, 0x12, 0, 255, 255, 255, 255})},
    };
    for (const Case &c : cases) {
        const Result<QImage> decoded = clipboard::decodePng(c.png);
        ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error().detail().toStdString();
        EXPECT_EQ(decoded.value().format(), QImage::Format_RGBA8888) << c.name;
        // A fully transparent pixel has no colour worth keeping.
        QByteArray got = rgbaOf(decoded.value());
        QByteArray want = c.rgba;
        // Colour is blanked only where both sides have alpha 0. If just one side is transparent,
        // the bytes stay as they are and the comparison fails. This is why the RGBA row may expect
        // 0, 0, 0, 0 for a pixel made as 10, 200, 30, 0.
        for (qsizetype i = 0; i + 3 < got.size(); i += 4)
            if (got[i + 3] == 0 && want[i + 3] == 0)
                got.replace(i, 3, QByteArray(3, '\0')), want.replace(i, 3, QByteArray(3, '\0'));
        EXPECT_EQ(got.toHex(' '), want.toHex(' ')) << c.name;
    }

    const Result<QByteArray> encoded = clipboard::encodePng(samplePicture());
    ASSERT_TRUE(encoded.ok());
    // Nothing is blanked in this round trip, so even the colour beneath the transparent pixel has
    // to survive encoding and decoding.
    EXPECT_EQ(rgbaOf(clipboard::decodePng(encoded.value()).value()), rgbaOf(samplePicture()));
}

TEST(ClipboardPixels, RefusesWhatIsNoUsablePng)
{
    ClipboardState state;
    // Folds the outcome into one text, "operation: detail", or "ok" on success, so an image
    // accepted by mistake also fails the comparisons below.
    const auto failure = [&](const QString &base64) {
        const Status s = clipboard::copyImage(state, base64);
        return s.ok() ? QString("ok") : s.error().operation() + ": " + s.error().detail();
    };
    EXPECT_TRUE(failure("not base64!").startsWith("decodeClipboardImage: Invalid"));
    // The Base64 is valid here, so the input passes the first step and is refused for its content.
    EXPECT_EQ(failure(QString::fromLatin1(QByteArray("GIF89a....").toBase64())), "decodeClipboardImage: not a PNG file");
    // A header that asks for 40000 × 40000 pixels is refused before anything is decoded.
    const QByteArray huge = handmadePng(40000, 40000, 8, 6, QByteArray(), 0);
    // At four bytes a pixel the image would need 40000 × 40000 × 4 bytes, about 6.4 GB. The
    // fixture carries no pixel data, so the header alone has to trigger this message.
    EXPECT_EQ(failure(QString::fromLatin1(huge.toBase64())), "decodeClipboardImage: image exceeds the decoder's memory limit");
    QByteArray broken = pngOf(samplePicture());
    // The closing IEND chunk takes 12 bytes, so cutting 20 also damages the end of the chunk
    // before it.
    broken.chop(20);
    EXPECT_TRUE(failure(QString::fromLatin1(broken.toBase64())).startsWith("decodeClipboardImage: "));
    // All the attempts share one state, so a null handle shows that each was refused before the
    // clipboard was taken.
    EXPECT_EQ(state.handle, nullptr) << "nothing opened the clipboard";
}

TEST(ClipboardCommands, ImagesInAndOutTextWinsAndEmptyIsNull)
{
    BridgeHarness h;
    QClipboard *system = QGuiApplication::clipboard();
    // The clipboard is shared by the whole application, so content left by another test has to go
    // first. An empty clipboard is a successful null, not an error.
    system->clear();
    EXPECT_EQ(h.envelope("read_clipboard_text"), R"({"ok":true,"value":null})");
    EXPECT_EQ(h.envelope("read_clipboard_image"), R"({"ok":true,"value":null})");

    const QString png = QString::fromLatin1(pngOf(samplePicture()).toBase64());
    EXPECT_EQ(h.envelope("copy_image_to_clipboard", R"({"pngBase64":")" + png + "\"}"), R"({"ok":true,"value":null})");
    QClipboard *handle = h.state.clipboardState.handle;
    EXPECT_NE(handle, nullptr);
    const Reply image = h.call("read_clipboard_image");
    ASSERT_TRUE(image.ok());
    const Result<QImage> back = clipboard::decodePng(QByteArray::fromBase64(image.payload().toString().toLatin1()));
    ASSERT_TRUE(back.ok());
    // Pixels are compared instead of PNG bytes, because encoding the same picture again may give a
    // different file.
    EXPECT_EQ(rgbaOf(back.value()), rgbaOf(samplePicture()));
    // A second copy keeps the handle of the first.
    EXPECT_TRUE(h.call("copy_image_to_clipboard", R"({"pngBase64":")" + png + "\"}").ok());
    EXPECT_EQ(h.state.clipboardState.handle, handle);

    auto *both = new QMimeData;
    both->setImageData(samplePicture());
    both->setText("caption");
    // The clipboard takes ownership of the mime data, so the test must not delete it.
    system->setMimeData(both);
    EXPECT_EQ(h.envelope("read_clipboard_image"), R"({"ok":true,"value":null})");
    EXPECT_EQ(h.envelope("read_clipboard_text"), R"({"ok":true,"value":"caption"})");

    // This is valid Base64 whose content is no PNG. The whole envelope is compared, so the
    // operation and the detail must appear both in the message and as separate vars.
    const Reply refused = h.call("copy_image_to_clipboard", R"({"pngBase64":"aGk="})");
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.envelope().toText(),
              R"({"ok":false,"error":{"code":"io","message":"decodeClipboardImage 失败: not a PNG file","vars":{"operation":"decodeClipboardImage","detail":"not a PNG file"}}})");
}
