#pragma once

#include <QWebEngineUrlSchemeHandler>

namespace inkora {

/// Registers the UI scheme with the web engine. Must run before the application object exists.
void registerUiScheme();

/// Serves the UI compiled into the executable (Qt resources under ":/ui") on "inkora://app/…";
/// the entry page is served as given (it carries the content policy).
class UiSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    UiSchemeHandler(QByteArray entryPage, QObject *parent);
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QByteArray m_entryPage;
};

/// The resource path for a request path, or empty when it leaves the UI folder.
QString uiResourcePath(const QString &requestPath);
/// The MIME type the web engine needs for a served file (module scripts require a script type).
QByteArray uiMimeType(const QString &path);

} // namespace inkora
