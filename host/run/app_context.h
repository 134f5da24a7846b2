#pragma once

#include <QSize>
#include <QString>
#include <QUrl>

#include <optional>

namespace inkora {

/// Fixed identity of the application.
inline constexpr const char *kAppIdentifier = "com.inkora.app";
inline constexpr const char *kProductName = "Inkora";
inline constexpr const char *kVersion = "0.10.0";

/// The custom scheme that serves the embedded UI, and the page the window opens.
inline constexpr const char *kUiScheme = "inkora";
inline constexpr const char *kUiHost = "app";

/// What the window is built from: its settings, the content policy and where the UI comes from.
struct AppContext {
    QString windowLabel = QStringLiteral("main");
    QString title = QStringLiteral("Inkora");
    QSize initialSize{1200, 800};
    QSize minimumSize{640, 400};
    QString contentPolicy;
    QUrl entryUrl;
    /// The entry page as served: the embedded index.html carrying exactly `contentPolicy`.
    QByteArray entryPage;
};

/// The content-security policy every page must carry. The web engine of Qt 6.4 cannot set a
/// response header from a scheme handler, so the page carries it as its first meta tag.
QString contentSecurityPolicy();

/// `html` with every content-security meta tag it had replaced by one carrying `policy`, placed
/// first in its head (a policy in a meta tag governs only what comes after it). Empty when the
/// page has no head.
QByteArray withContentPolicy(const QByteArray &html, const QString &policy);

/// Builds the context: checks that the embedded UI is present, gives its entry page the policy, and picks
/// the entry address (a loopback dev server only in development builds). Returns the error text
/// on failure.
std::optional<AppContext> buildAppContext(QString *error);

/// Runs `buildAppContext` on a thread with an 8 MiB stack and waits for it, as start-up requires.
/// Sets `threadFailed` when that thread could not be started.
std::optional<AppContext> buildAppContextOnLargeStack(QString *error, bool *threadFailed);

} // namespace inkora
