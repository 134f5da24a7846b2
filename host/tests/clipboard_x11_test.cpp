// The clipboard commands against a real X server's clipboard (run under xvfb-run): an image put
// there by another program comes out with the same pixels, and one the host puts there is read
// by another program with the same pixels. xclip plays the other program.

#include "png_fixtures.h"

#include "commands/clipboard.h"
#include "state/app_state.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImageWriter>
#include <QMimeData>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

using namespace inkora;
using namespace inkora::commands;
using inkora::testing::pngOf;

namespace {

QImage picture()
{
    QImage image(3, 2, QImage::Format_RGBA8888);
    const QColor colours[] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 255},
                              {9, 8, 7, 255},   {100, 150, 200, 255}, {255, 255, 255, 255}};
    for (int i = 0; i < 6; ++i)
        image.setPixelColor(i % 3, i / 3, colours[i]);
    return image;
}

QImage rgba(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGBA8888);
}

/// Runs xclip while this process keeps answering the X server (it may own the selection).
QByteArray runXclip(const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess xclip;
    xclip.start("xclip", args);
    if (!xclip.waitForStarted(5000))
        return "<xclip did not start>";
    if (!input.isNull()) {
        xclip.write(input);
        xclip.closeWriteChannel();
    }
    QEventLoop loop;
    QObject::connect(&xclip, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (xclip.state() != QProcess::NotRunning)
        loop.exec();
    return xclip.readAllStandardOutput();
}

/// Waits, answering the X server meanwhile, until `done` holds.
bool settle(const std::function<bool()> &done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

TEST(SystemClipboard, AnImageFromAnotherProgramKeepsItsPixels)
{
    // xclip stays in the background serving the selection until the next owner takes it.
    runXclip({"-selection", "clipboard", "-t", "image/png", "-i"}, pngOf(picture()));
    QClipboard *system = QGuiApplication::clipboard();
    ASSERT_TRUE(settle([&] { return system->mimeData() && system->mimeData()->hasImage(); }));
    const Result<std::optional<QString>> read = clipboard::readImage(*system);
    ASSERT_TRUE(read.ok() && read.value().has_value());
    const Result<QImage> back = clipboard::decodePng(QByteArray::fromBase64(read.value()->toLatin1()));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(rgba(back.value()), rgba(picture()));
    EXPECT_EQ(clipboard::readText(*system), std::nullopt);

    runXclip({"-selection", "clipboard", "-i"}, "some text");
    ASSERT_TRUE(settle([&] { return clipboard::readText(*system) == QString("some text"); }));
    EXPECT_EQ(clipboard::readImage(*system).value(), std::nullopt);
}

TEST(SystemClipboard, AnImageTheHostCopiesIsReadByAnotherProgram)
{
    // The user's last action gives the host a current server time to claim the clipboard with.
    QWidget window;
    window.show();
    ASSERT_TRUE(settle([&] { return window.isVisible(); }));
    window.setWindowTitle("copy");
    settle([] { return false; }, 300);
    ClipboardState state;
    const Status copied = clipboard::copyImage(state, QString::fromLatin1(pngOf(picture()).toBase64()));
    ASSERT_TRUE(copied.ok()) << copied.error().detail().toStdString();
    const QByteArray png = runXclip({"-selection", "clipboard", "-t", "image/png", "-o"});
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "png")) << png.left(40).toStdString();
    EXPECT_EQ(rgba(image), rgba(picture()));
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
