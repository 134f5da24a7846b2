#include "main_window.h"

#include "diagnostics.h"
#include "ui_scheme.h"
#include "platform/reveal.h"
#include "web_bridge.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace inkora {

/// Keeps the view on the UI. The page itself never navigates: a reload, a link or a script that
/// would replace the UI (and every unsaved tab with it) is refused; only loads the host starts
/// itself go through. Link clicks to web addresses go to the desktop's browser.
class UiPage : public QWebEnginePage {
public:
    UiPage(QWebEngineProfile *profile, const QUrl &entry, QObject *parent)
        : QWebEnginePage(profile, parent)
        , m_origin(entry.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment))
    {
    }

    /// Lets the next main-frame navigation through: a load the host asked for.
    void allowHostNavigation() { m_hostNavigation = true; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (!isMainFrame)
            return url.scheme() == QLatin1String("about") || url.scheme() == QLatin1String("data")
                || sameOrigin(url);
        if (std::exchange(m_hostNavigation, false) && sameOrigin(url))
            return true;
        if (type == NavigationTypeLinkClicked
            && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
            QDesktopServices::openUrl(url);
        else
            diag(QStringLiteral("window"), QStringLiteral("refused a navigation of the page to %1").arg(url.toString()));
        return false;
    }

    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &source) override
    {
        if (level == ErrorMessageLevel || qEnvironmentVariableIsSet("INKORA_PAGE_LOG"))
            diag(QStringLiteral("page"), QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(message));
    }

private:
    bool sameOrigin(const QUrl &url) const
    {
        return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment) == m_origin;
    }

    QUrl m_origin;
    bool m_hostNavigation = false;
};

namespace {

QString filterText(const std::vector<DialogFilter> &filters)
{
    QStringList parts;
    for (const DialogFilter &f : filters) {
        QStringList patterns;
        for (const QString &ext : f.extensions)
            patterns.append(ext == QLatin1String("*") ? QStringLiteral("*") : QStringLiteral("*.") + ext);
        parts.append(QStringLiteral("%1 (%2)").arg(f.name, patterns.join(QLatin1Char(' '))));
    }
    return parts.join(QStringLiteral(";;"));
}

/// Opens the dialog without blocking; `answer` gets the chosen path, or nothing when cancelled.
void openWithAnswer(QFileDialog *dialog, WindowShell::PathAnswer answer)
{
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer, answered](const QString &path) {
        *answered = true;
        answer(path);
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, answered](int) {
        if (!*answered)
            answer(std::nullopt);
    });
    dialog->open();
}

QString channelScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

MainWindow::MainWindow(const AppContext &context, WebBridge &bridge)
    : m_context(context)
    , m_bridge(bridge)
{
    setObjectName(context.windowLabel);
    setWindowTitle(context.title);
    resize(context.initialSize);
    setMinimumSize(context.minimumSize);

    // A named profile keeps local storage (the UI's preferences) across runs.
    auto *profile = new QWebEngineProfile(QStringLiteral("inkora"), this);
    profile->installUrlSchemeHandler(kUiScheme, new UiSchemeHandler(context.entryPage, profile));

    m_view = new QWebEngineView(this);
    // The engine's own menu (Back, Reload, Save page, View source, its English editing menu) never
    // shows; the page's own context menus are DOM events and keep working.
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_page = new UiPage(profile, context.entryUrl, m_view);
    auto *page = m_page;
    m_view->setPage(page);
    setCentralWidget(m_view);
    // The UI's default language until the page tells its own.
    m_translations.use(QStringLiteral("zh-CN"));

    QWebEngineScript script;
    script.setName(QStringLiteral("qwebchannel"));
    script.setSourceCode(channelScript());
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    page->scripts().insert(script);

    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("inkora"), &m_bridge);
    page->setWebChannel(m_channel);

    // A new page has not asked to guard the close yet; until it does, closing just closes.
    connect(page, &QWebEnginePage::loadStarted, this, [this] { m_closeGuard = false; });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                rendererGone(int(status), exitCode);
            });

    // Drops land on the view's inner render widget; watch them application-wide.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
    // The page's renderer ends with it: that is no crash to tell about.
    m_page->disconnect(this);
    // The page (a child of the view) must go before its profile (a child of this window, made
    // first and so deleted first by Qt): the web engine needs its profile while a page lives.
    delete m_view;
    m_view = nullptr;
    m_page = nullptr;
}

void MainWindow::load()
{
    loadAsHost(m_context.entryUrl);
}

void MainWindow::loadAsHost(const QUrl &url)
{
    m_page->allowHostNavigation();
    m_page->load(url);
}

void MainWindow::followPageLanguage()
{
    const QPointer<MainWindow> self(this);
    m_page->runJavaScript(QStringLiteral("document.documentElement.lang"), [self](const QVariant &lang) {
        if (self)
            self->m_translations.use(lang.toString());
    });
}

namespace {

struct CrashTexts {
    const char *title;
    const char *text;
    const char *detail;
    const char *reload;
    const char *close;
};

CrashTexts crashTexts(const QString &language)
{
    if (language == QLatin1String("en"))
        return {"Inkora", "The editor page stopped unexpectedly.",
                "Unsaved changes in the open tabs were lost with it. Files on disk are as they were last saved.",
                "Reload the editor", "Close the window"};
    return {"Inkora", "编辑器页面意外停止运行。", "打开的标签页中未保存的修改已随之丢失；磁盘上的文件保持最后一次保存时的内容。",
            "重新载入编辑器", "关闭窗口"};
}

} // namespace

void MainWindow::rendererGone(int status, int exitCode)
{
    // The page that asked to guard the close is gone: the window must close when asked.
    m_closeGuard = false;
    diag(QStringLiteral("window"), QStringLiteral("the page's renderer ended (status %1, exit code %2)").arg(status).arg(exitCode));
    const CrashTexts texts = crashTexts(uiLanguage());
    auto *box = new QMessageBox(QMessageBox::Critical, QString::fromUtf8(texts.title), QString::fromUtf8(texts.text),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("rendererGone"));
    box->setInformativeText(QString::fromUtf8(texts.detail));
    QPushButton *reload = box->addButton(QString::fromUtf8(texts.reload), QMessageBox::AcceptRole);
    box->addButton(QString::fromUtf8(texts.close), QMessageBox::RejectRole);
    box->setDefaultButton(reload);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, reload] {
        if (box->clickedButton() == reload)
            load();
        else
            closeWindow();
    });
    box->open();
}

void MainWindow::bringForward()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    QApplication::setActiveWindow(this);
    activateWindow();
    m_view->setFocus();
}

void MainWindow::pickOpenPath(bool directory, const QString &title, const std::vector<DialogFilter> &filters,
                              PathAnswer answer)
{
    auto *dialog = new QFileDialog(this, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (directory) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
        if (!filters.empty())
            dialog->setNameFilter(filterText(filters));
    }
    openWithAnswer(dialog, std::move(answer));
}

void MainWindow::pickSavePath(const QString &defaultPath, const QString &title,
                              const std::vector<DialogFilter> &filters, PathAnswer answer)
{
    auto *dialog = new QFileDialog(this, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!filters.empty()) {
        dialog->setNameFilter(filterText(filters));
        // A name typed without an extension gets the chosen filter's first one ("trip" is saved as
        // "trip.md"); a name with any extension keeps it.
        const QStringList names = filterText(filters).split(QStringLiteral(";;"));
        const auto suffixFor = [filters, names](const QString &chosen) {
            const qsizetype at = names.indexOf(chosen);
            const QString first = at < 0 ? QString() : filters[std::size_t(at)].extensions.value(0);
            return first == QLatin1String("*") ? QString() : first;
        };
        dialog->setDefaultSuffix(suffixFor(names.value(0)));
        connect(dialog, &QFileDialog::filterSelected, dialog,
                [dialog, suffixFor](const QString &chosen) { dialog->setDefaultSuffix(suffixFor(chosen)); });
    }
    if (!defaultPath.isEmpty()) {
        const QFileInfo info(defaultPath);
        if (info.isAbsolute())
            dialog->setDirectory(info.absolutePath());
        dialog->selectFile(info.fileName());
    }
    openWithAnswer(dialog, std::move(answer));
}

bool MainWindow::openExternal(const QString &url)
{
    return QDesktopServices::openUrl(QUrl(url));
}

bool MainWindow::revealInFolder(const QString &path)
{
    revealFile(path, this);
    return true;
}

void MainWindow::setTitle(const QString &title)
{
    setWindowTitle(title);
}

void MainWindow::closeWindow()
{
    m_forceClose = true;
    close();
}

void MainWindow::setCloseGuard(bool enabled)
{
    m_closeGuard = enabled;
}

void MainWindow::setDarkAppearance(bool dark)
{
    // The page paints itself; this only keeps the native parts (menu bar, dialogs) in step.
    QApplication::setPalette(dark ? [] {
        QPalette p;
        p.setColor(QPalette::Window, QColor(0x1f, 0x20, 0x23));
        p.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
        p.setColor(QPalette::Base, QColor(0x17, 0x18, 0x1a));
        p.setColor(QPalette::AlternateBase, QColor(0x26, 0x27, 0x2b));
        p.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
        p.setColor(QPalette::Button, QColor(0x2a, 0x2b, 0x2f));
        p.setColor(QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6));
        p.setColor(QPalette::Highlight, QColor(0x3d, 0x6f, 0xb6));
        p.setColor(QPalette::HighlightedText, Qt::white);
        return p;
    }()
                                       : QApplication::style()->standardPalette());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_closeGuard && !m_forceClose) {
        event->ignore();
        m_bridge.emitEvent(QStringLiteral("app://close-requested"), Json());
        return;
    }
    event->accept();
}

static QStringList localFilePaths(const QMimeData *mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl &url : mime->urls()) {
        if (!url.isLocalFile())
            return {};
        paths.append(url.toLocalFile());
    }
    return paths;
}

bool MainWindow::handleDrop(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || (widget != m_view && !m_view->isAncestorOf(widget)))
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (localFilePaths(drag->mimeData()).isEmpty())
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList paths = localFilePaths(drop->mimeData());
        if (paths.isEmpty())
            return false;
        drop->acceptProposedAction();
        const QPointF at = widget->mapTo(m_view, drop->position().toPoint());
        const qreal ratio = devicePixelRatioF();
        Json list = Json::array();
        for (const QString &p : paths)
            list.push(p);
        // Physical pixels, as the page divides by its device pixel ratio.
        m_bridge.emitEvent(QStringLiteral("app://files-dropped"),
                           Json::object({{"paths", list}, {"x", at.x() * ratio}, {"y", at.y() * ratio}}));
        return true;
    }
    default: return false;
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: return handleDrop(watched, event);
    default: return QMainWindow::eventFilter(watched, event);
    }
}

} // namespace inkora
