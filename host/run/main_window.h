#pragma once

#include "app_context.h"
#include "platform/window_shell.h"

#include <QMainWindow>

#include <functional>

class QWebEngineView;
class QWebEnginePage;
class QWebChannel;

namespace inkora {

class WebBridge;

/// The one window, "main": a web view showing the UI, wired to the bridge, plus the window
/// facilities the page reaches through commands (dialogs, opener, title, close, appearance).
class MainWindow : public QMainWindow, public WindowShell {
    Q_OBJECT
public:
    MainWindow(const AppContext &context, WebBridge &bridge);
    ~MainWindow() override;

    void load();
    /// Un-minimises, raises and focuses the window, activating the application.
    void bringForward();
    QWebEngineView *view() const { return m_view; }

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

    AppContext m_context;
    WebBridge &m_bridge;
    QWebEngineView *m_view = nullptr;
    QWebChannel *m_channel = nullptr;
    bool m_closeGuard = false;
    bool m_forceClose = false;
};

} // namespace inkora
