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
};

/// The content-security policy every page must carry (it is in the entry page as a meta tag).
QString contentSecurityPolicy();

/// Builds the context: checks that the embedded UI is present and carries the policy, and picks
/// the entry address (a loopback dev server only in development builds). Returns the error text
/// on failure.
std::optional<AppContext> buildAppContext(QString *error);

/// Runs `buildAppContext` on a thread with an 8 MiB stack and waits for it, as start-up requires.
/// Sets `threadFailed` when that thread could not be started.
std::optional<AppContext> buildAppContextOnLargeStack(QString *error, bool *threadFailed);

} // namespace inkora
