/*
 * Settles which page the window opens and under which content policy. buildAppContext takes the
 * dev address if there is one, leaving entryPage empty; otherwise it reads the embedded
 * index.html, adds the policy and points entryUrl at the app's own scheme. The large-stack variant
 * runs the same steps on another thread and hands back the outcome.
 */
#include "app_context.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>

namespace inkora {

QString contentSecurityPolicy()
{
    // Images may come from any https host, while scripts and connections may not;
    // 'wasm-unsafe-eval' admits WebAssembly without admitting JavaScript eval.
    return QStringLiteral("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
                          "img-src 'self' data: blob: inkora: https:; font-src 'self' data:; "
                          "connect-src 'self' inkora: blob:");
}

QByteArray withContentPolicy(const QByteArray &html, const QString &policy)
{
    QString page = QString::fromUtf8(html);
    static const QRegularExpression existing(
        QStringLiteral(R"(<meta\b[^>]*http-equiv\s*=\s*["']?content-security-policy["']?[^>]*>\s*)"),
        QRegularExpression::CaseInsensitiveOption);
    // Several policies apply together, so a leftover stricter one would still block what the new
    // one allows.
    page.remove(existing);
    // The word boundary keeps "<header>" from matching.
    static const QRegularExpression head(QStringLiteral(R"(<head\b[^>]*>)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = head.match(page);
    if (!match.hasMatch())
        return {};
    const QString meta = QStringLiteral("\n    <meta http-equiv=\"Content-Security-Policy\" content=\"%1\" />")
                             .arg(policy.toHtmlEscaped());
    page.insert(match.capturedEnd(), meta);
    return page.toUtf8();
}

static std::optional<QUrl> devServerUrl()
{
#ifdef INKORA_DEV_SERVER
    // The host text is compared exactly, so "localhost" is refused too.
    const QUrl url(qEnvironmentVariable("INKORA_DEV_URL"));
    // Only a server on this machine's loopback interface; anything else is ignored.
    if (url.isValid() && url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1"))
        return url;
#endif
    return std::nullopt;
}

std::optional<AppContext> buildAppContext(QString *error)
{
    AppContext ctx;
    ctx.contentPolicy = contentSecurityPolicy();
    if (const auto dev = devServerUrl()) {
        ctx.entryUrl = *dev;
        return ctx;
    }
    QFile entry(QStringLiteral(":/ui/index.html"));
    if (!entry.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the embedded UI has no index.html (build the UI before the host)");
        return std::nullopt;
    }
    ctx.entryPage = withContentPolicy(entry.readAll(), ctx.contentPolicy);
    if (ctx.entryPage.isEmpty()) {
        *error = QStringLiteral("the embedded index.html has no head to carry the content-security policy");
        return std::nullopt;
    }
    QUrl url;
    url.setScheme(QString::fromLatin1(kUiScheme));
    url.setHost(QString::fromLatin1(kUiHost));
    url.setPath(QStringLiteral("/index.html"));
    ctx.entryUrl = url;
    return ctx;
}

std::optional<AppContext> buildAppContextOnLargeStack(QString *error, bool *threadFailed)
{
    std::optional<AppContext> result;
    QString failure;
    // The lambda writes to locals by reference; the wait below must return before they are read or
    // go out of scope.
    std::unique_ptr<QThread> thread(QThread::create([&] { result = buildAppContext(&failure); }));
    thread->setStackSize(8 * 1024 * 1024);
    thread->start();
    // A quick build may already be over here, so only neither running nor finished means the start
    // failed.
    if (!thread->isRunning() && !thread->isFinished()) {
        *threadFailed = true;
        return std::nullopt;
    }
    thread->wait();
    *threadFailed = false;
    if (!result)
        *error = failure;
    return result;
}

} // namespace inkora
