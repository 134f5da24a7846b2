/*
 * Answers the web engine's requests for the UI from memory and compiled-in resources. Registration
 * describes the scheme to the engine; after that each request goes through `requestStarted`, which
 * maps the URL to a resource path, then replies with a device and a MIME type or fails the job.
 * The entry page is the exception: its bytes come from the constructor, not from the resources.
 */
#include "ui_scheme.h"

#include "app_context.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace inkora {

void registerUiScheme()
{
    QWebEngineUrlScheme scheme(kUiScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Not a local scheme: the page has no access to local files of its own, whatever its policy says.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// The path is normalised before it is checked: "/a/../b.js" becomes "/b.js" and gives ":/ui/b.js".
// A path without a leading slash, or with ".." left anywhere in it, gives an empty result.
QString uiResourcePath(const QString &requestPath)
{
    QString path = requestPath.isEmpty() || requestPath == QLatin1String("/") ? QStringLiteral("/index.html")
                                                                               : requestPath;
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(QLatin1Char('/')) || clean.contains(QLatin1String("..")))
        return {};
    return QStringLiteral(":/ui") + clean;
}

QByteArray uiMimeType(const QString &path)
{
    static const QHash<QString, QByteArray> types{
        {"html", "text/html"},          {"js", "text/javascript"},  {"mjs", "text/javascript"},
        {"css", "text/css"},            {"json", "application/json"}, {"map", "application/json"},
        {"svg", "image/svg+xml"},       {"png", "image/png"},       {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},         {"gif", "image/gif"},       {"webp", "image/webp"},
        {"ico", "image/x-icon"},        {"woff", "font/woff"},      {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},            {"otf", "font/otf"},        {"wasm", "application/wasm"},
        {"txt", "text/plain"},          {"md", "text/markdown"},
    };
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The lookup ignores case, so "logo.SVG" is served as "image/svg+xml". No extension, or an
    // unlisted one, falls back to "application/octet-stream".
    const QString ext = dot < 0 ? QString() : path.mid(dot + 1).toLower();
    return types.value(ext, "application/octet-stream");
}

UiSchemeHandler::UiSchemeHandler(QByteArray entryPage, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_entryPage(std::move(entryPage))
{
}

void UiSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QString resource = uiResourcePath(job->requestUrl().path());
    if (job->requestUrl().host() != QLatin1String(kUiHost) || resource.isEmpty()) {
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
        return;
    }
    // Compared after mapping, so an empty path, "/" and "/index.html" all get the entry page.
    if (resource == QLatin1String(":/ui/index.html")) {
        // The engine reads the device after this method returns, so the job owns it as its parent.
        auto *page = new QBuffer(job);
        page->setData(m_entryPage);
        page->open(QIODevice::ReadOnly);
        job->reply("text/html", page);
        return;
    }
    auto *file = new QFile(resource, job);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    job->reply(uiMimeType(resource), file);
}

} // namespace inkora
