#pragma once

#include "app_context.h"
#include "qt_translations.h"
#include "platform/window_shell.h"

#include <QMainWindow>

#include <functional>

class QWebEngineView;
class QWebEnginePage;
class QWebChannel;

namespace inkora {

class UiPage;
class WebBridge;

/// The one window, "main": a web view showing the UI, wired to the bridge, plus the window
/// facilities the page reaches through commands (dialogs, opener, title, close, appearance).
class MainWindow : public QMainWindow, public WindowShell {
    Q_OBJECT
public:
    MainWindow(const AppContext &context, WebBridge &bridge);
    ~MainWindow() override;

    /// Loads the UI (the host's own navigation: the page may not navigate by itself).
    void load();
    /// Loads `url` as the host's own navigation (tests crash the page's renderer this way).
    void loadAsHost(const QUrl &url);
    /// Un-minimises, raises and focuses the window, activating the application.
    void bringForward();
    QWebEngineView *view() const { return m_view; }

    /// Takes the UI's language from the page ("zh-CN" or "en") and puts Qt's own texts (file
    /// dialogs, standard buttons) and the host's own prompts in it.
    void followPageLanguage();
    QString uiLanguage() const { return m_translations.language(); }

    // WindowShell
    void pickOpenPath(bool directory, const QString &title, const std::vector<DialogFilter> &filters,
                      PathAnswer answer) override;
    void pickSavePath(const QString &defaultPath, const QString &title, const std::vector<DialogFilter> &filters,
                      PathAnswer answer) override;
    bool openExternal(const QString &url) override;
    bool revealInFolder(const QString &path) override;
    void setTitle(const QString &title) override;
    void closeWindow() override;
    void setCloseGuard(bool enabled) override;
    void setDarkAppearance(bool dark) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handleDrop(QObject *watched, QEvent *event);
    /// The page's renderer ended: its close guard went with it. Says so and offers to reload.
    void rendererGone(int status, int exitCode);

    AppContext m_context;
    WebBridge &m_bridge;
    QWebEngineView *m_view = nullptr;
    UiPage *m_page = nullptr;
    QWebChannel *m_channel = nullptr;
    QtTranslations m_translations;
    bool m_closeGuard = false;
    bool m_forceClose = false;
};

} // namespace inkora
