// Remote images against a real HTTPS server on 127.0.0.1 whose certificate only these tests
// trust: types by header or content, plain HTTP refused without a request, redirects only to
// HTTPS, the time limit, and the size cap enforced while the body arrives.

#include "bridge_harness.h"
#include "tls_test_server.h"

#include "commands/remote_image.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace inkora;
using namespace inkora::commands;
using inkora::testing::Route;
using inkora::testing::TestCertificate;
using inkora::testing::TestServer;

namespace {

// The eight-byte PNG signature plus six filler bytes, 14 in all. It cannot be decoded as a
// picture, but it is enough for recognising the type by content.
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("pixels");

// A 200 reply whose Content-Length matches the body. A null type leaves out the Content-Type
// header, which forces detection by content.
Route ok(const char *type, const QByteArray &body)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (type)
        head += QByteArray("Content-Type: ") + type + "\r\n";
    return Route{head, body};
}

Route redirect(const QByteArray &location)
{
    return Route{"HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n", {}};
}

class RemoteImage : public ::testing::Test {
protected:
    // One certificate serves the whole suite, made before its first test and deleted after the
    // last; each test adds it to its own options.
    static void SetUpTestSuite() { s_certificate = new TestCertificate(TestCertificate::make()); }
    static void TearDownTestSuite()
    {
        delete s_certificate;
        s_certificate = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test starts a server
        // with an unusable certificate.
        ASSERT_TRUE(s_certificate->valid()) << "openssl could not make a test certificate";
        trusted.extraRoots = {s_certificate->certificate};
    }
    /// The MIME type fetched from `url`, or "null".
    QString fetched(const QString &url, const remote::FetchOptions &options) const
    {
        const auto payload = remote::fetchRemoteImage(url, options);
        return payload ? payload->mime : QStringLiteral("null");
    }

    static TestCertificate *s_certificate;
    remote::FetchOptions trusted;
};

TestCertificate *RemoteImage::s_certificate = nullptr;

} // namespace

TEST_F(RemoteImage, TypesByHeaderOrContentAndNullForEverythingElse)
{
    TestServer plain({{"/png", ok("image/png", kPng)}});
    // The header decides for /jpg-named, whose body is no image, while the octet-stream and
    // missing types fall back to content; the SVG is found behind a byte order mark, a newline and
    // an upper-case tag. An empty body gives null despite its image type, and so does /gone, whose
    // 410 reply carries a good type and body.
    TestServer server(
        {
            {"/png", ok("image/png", kPng)},
            {"/jpg-named", ok("Image/JPG; charset=binary", "any bytes")},
            {"/sniffed-svg", ok(nullptr, "\xEF\xBB\xBF\n<SVG xmlns='http://www.w3.org/2000/svg'/>")},
            {"/unknown-type-png", ok("application/octet-stream", kPng)},
            {"/html", ok("text/html", "<p>not an image</p>")},
            {"/empty", ok("image/png", "")},
            {"/gone", Route{"HTTP/1.1 410 Gone\r\nContent-Type: image/png\r\nContent-Length: 14\r\n", kPng}},
            {"/hop", redirect("/png")},
            {"/to-http", redirect(plain.url("/png").toLatin1())},
        },
        s_certificate);

    // Surrounding spaces and an upper-case scheme must not stop the address from being accepted.
    const auto png = remote::fetchRemoteImage("  HTTPS://127.0.0.1:" + QString::number(server.port()) + "/png ", trusted);
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->bytes, kPng);
    EXPECT_EQ(png->mime, "image/png");

    const std::pair<const char *, const char *> cases[] = {
        {"/jpg-named", "image/jpeg"},  {"/sniffed-svg", "image/svg+xml"}, {"/unknown-type-png", "image/png"},
        {"/hop", "image/png"},         {"/html", "null"},                 {"/empty", "null"},
        {"/gone", "null"},             {"/missing", "null"},              {"/to-http", "null"},
    };
    for (const auto &[path, mime] : cases)
        EXPECT_EQ(fetched(server.url(path), trusted), mime) << path;
    // A server nobody trusts gives nothing.
    EXPECT_EQ(fetched(server.url("/png"), {}), "null");

    // Plain HTTP is refused before anything is sent, also at the end of a redirect.
    EXPECT_EQ(fetched(plain.url("/png"), trusted), "null");
    EXPECT_EQ(fetched("ftp://127.0.0.1/x.png", trusted), "null");
    // The count also covers /to-http, so the redirect target was turned down before a connection
    // to it was opened.
    EXPECT_EQ(plain.connections(), 0);
}

TEST_F(RemoteImage, TimeLimitAndSizeCapWhileReading)
{
    constexpr qint64 cap = 64 * 1024;
    // Padded to exactly the cap: 14 bytes of kPng and 65522 zeros make 65536.
    const QByteArray exact = kPng + QByteArray(cap - kPng.size(), '\0');
    // Sends no Content-Length, so the size can only be found out by counting bytes as they arrive.
    Route endless{"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n", kPng, 64ll * 1024 * 1024};
    TestServer server(
        {
            {"/silent", Route{{}, {}, 0, true}},
            {"/exact", ok("image/png", exact)},
            {"/one-more", ok("image/png", exact + "x")},
            {"/declared-huge", Route{"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 99999999999\r\n", kPng}},
            {"/endless", endless},
        },
        s_certificate);
    remote::FetchOptions options = trusted;
    options.maxBytes = cap;
    // Short, because /silent can end only by running into this limit. The 5000 ms bound below
    // leaves slack for a slow machine.
    options.timeout = std::chrono::milliseconds(800);

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(fetched(server.url("/silent"), options), "null");
    EXPECT_LT(timer.elapsed(), 5000);

    const auto atCap = remote::fetchRemoteImage(server.url("/exact"), options);
    ASSERT_TRUE(atCap.has_value());
    // The cap is inclusive: 65536 bytes pass, and the 65537 of /one-more give null, not a
    // shortened image.
    EXPECT_EQ(atCap->bytes.size(), cap);
    EXPECT_EQ(fetched(server.url("/one-more"), options), "null");
    EXPECT_EQ(fetched(server.url("/declared-huge"), options), "null");

    // Raised so that the size cap, not the clock, is what ends the endless transfer.
    options.timeout = std::chrono::milliseconds(15000);
    EXPECT_EQ(fetched(server.url("/endless"), options), "null");
    // The transfer was cut off: far less than the 64 MiB on offer went out.
    EXPECT_LT(server.streamed(), 16ll * 1024 * 1024);
}

TEST_F(RemoteImage, ThroughTheBridgeAFailureIsNullNeverAnError)
{
    TestServer plain({{"/png", ok("image/png", kPng)}});
    inkora::testing::BridgeHarness h;
    // Over the bridge a refused address and a failed connection look the same: ok is true and the
    // value is null, so callers check the value, not an error.
    EXPECT_EQ(h.envelope("read_remote_image", R"({"url":")" + plain.url("/png") + "\"}"), R"({"ok":true,"value":null})");
    EXPECT_EQ(h.envelope("read_remote_image", R"({"url":"https://127.0.0.1:1/x.png"})"), R"({"ok":true,"value":null})");
    EXPECT_EQ(plain.connections(), 0);
}
