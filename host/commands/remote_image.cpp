/*
 * Downloads one image over HTTPS and answers its bytes with a MIME type. The fetch looks
 * synchronous to its caller: it starts an asynchronous request, runs a local event loop until the
 * reply finishes or is refused, then checks the outcome. Signal handlers collect the body and
 * refuse bad redirects, oversized bodies and overlong waits through one shared flag. The type
 * comes from the Content-Type header, or else from the bytes.
 */
#include "remote_image.h"

#include "asset_types.h"

#include "bridge/command_table.h"

#include <QEventLoop>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace inkora::commands::remote {

namespace {

/// How much of the body Qt keeps unread: the socket is not read further until it is taken, so
/// an endless body never piles up in memory.
constexpr qint64 kReadBuffer = 256 * 1024;

bool isHttps(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

QNetworkRequest requestFor(const QUrl &url, const FetchOptions &options)
{
    QNetworkRequest request(url);
    // Every redirect is looked at before it is followed (only HTTPS is).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(options.maxRedirects);
    // This limit covers only a stalled transfer and starts over whenever bytes move; the timer in
    // `fetchRemoteImage` bounds the whole request.
    request.setTransferTimeout(int(options.timeout.count()));
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Accept", "image/*");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Inkora"));
    if (!options.extraRoots.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Added to the default authorities, not put in their place.
        tls.addCaCertificates(options.extraRoots);
        request.setSslConfiguration(tls);
    }
    return request;
}

/// The declared body length is over the limit.
bool declaresTooMuch(const QNetworkReply &reply, std::uint64_t limit)
{
    // A missing or unreadable length counts as acceptable here, and the running count of received
    // bytes then enforces the limit. With a limit of 100, a declared 100 passes and 101 does not.
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    bool ok = false;
    const qlonglong n = length.toLongLong(&ok);
    return ok && n > 0 && std::uint64_t(n) > limit;
}

} // namespace

std::optional<fs::AssetPayload> fetchRemoteImage(const QString &urlText, const FetchOptions &options)
{
    const QString trimmed = urlText.trimmed();
    if (!trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return std::nullopt;
    const QUrl url(trimmed);
    if (!url.isValid() || !isHttps(url) || url.host().isEmpty())
        return std::nullopt;

    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(requestFor(url, options));
    reply->setReadBufferSize(kReadBuffer);

    // The handlers below hold these locals by reference, so they must be disconnected before this
    // function returns.
    QByteArray body;
    bool refused = false;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    // Refusing leaves the loop at once; the reply is aborted after it, never from its own signal.
    const auto refuse = [&] {
        refused = true;
        loop.quit();
    };
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl &to) {
        // Bytes that came with the redirect itself must not end up in front of the image.
        body.clear();
        // Under the user-verified policy the request goes on only once `redirectAllowed` is
        // emitted.
        if (isHttps(to))
            emit reply->redirectAllowed();
        else
            refuse();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        if (declaresTooMuch(*reply, options.maxBytes))
            refuse();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        // Taking the bytes also makes room in the bounded read buffer, so the transfer can
        // continue.
        body += reply->readAll();
        if (std::uint64_t(body.size()) > options.maxBytes)
            refuse();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, reply, refuse);
    deadline.start(options.timeout);
    // A reply that has already finished will not signal again, and the loop would then wait for
    // the deadline.
    if (!reply->isFinished())
        loop.exec();
    deadline.stop();

    if (refused) {
        // Disconnected first because `abort` emits `finished` itself.
        reply->disconnect();
        reply->abort();
    } else if (reply->error() == QNetworkReply::NoError) {
        // Picks up bytes not yet taken by the handler, which is why the size is tested once more
        // below.
        body += reply->readAll();
    }
    // Without any HTTP response this is 0, which the range test below treats as a failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Copied out now, since the reply is deleted before the type is worked out.
    const std::optional<QByteArray> contentType =
        reply->hasRawHeader("Content-Type") ? std::optional(reply->rawHeader("Content-Type")) : std::nullopt;
    const bool failed = refused || reply->error() != QNetworkReply::NoError || status < 200 || status > 299;
    // Nothing may reach the handlers above once their captures go.
    reply->disconnect();
    delete reply;
    if (failed || body.isEmpty() || std::uint64_t(body.size()) > options.maxBytes)
        return std::nullopt;

    std::optional<QString> mime = contentType ? fs::imageMimeOfContentType(*contentType) : std::nullopt;
    // A header that is absent or yields no image type is not final; the content gets its own
    // chance.
    if (!mime) {
        if (const std::optional<fs::ContentType> sniffed = fs::remoteImageTypeOfContent(body))
            mime = QString::fromLatin1(sniffed->mime);
    }
    if (!mime)
        return std::nullopt;
    return fs::AssetPayload{std::move(body), *mime};
}

void bind(CommandTable &table)
{
    // A missing "url" reads as empty text, fails the prefix test and answers null, as every other
    // failed fetch does.
    table.bind("read_remote_image", [](const QJsonObject &args, CommandContext &) {
        const std::optional<fs::AssetPayload> payload = fetchRemoteImage(args.value("url").toString());
        return payload ? Reply::value(fs::toJson(*payload)) : Reply::null();
    });
}

} // namespace inkora::commands::remote
