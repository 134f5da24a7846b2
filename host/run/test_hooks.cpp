/*
 * Registers extra "test_" commands in the dispatcher's command table, and can serve them on a
 * local socket as well. Both routes end in the same table: a handler reads its JSON arguments,
 * works on the native widgets and answers with a Reply. The handlers are declared for the main
 * thread because they touch widgets, and they keep references to the window or the dispatcher, so
 * both must outlive the bindings. Installation also wraps the existing "fs_write" handler, so that
 * command has to be in the table beforehand for the write delay to work.
 */
#include "test_hooks.h"

#include "app_context.h"
#include "diagnostics.h"
#include "main_window.h"

#include "bridge/dispatcher.h"
#include "menu/menu_bar.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QDropEvent>
#include <QJsonArray>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>
#include <QWebEngineView>

#include <atomic>
#include <memory>

namespace inkora {

namespace {

// Strips keyboard mnemonics so that tests can compare captions. The bracketed form goes first, as
// a whole: "Open(&O)" becomes "Open", while removing the ampersands first would leave "Open(O)".
// The second pass then turns "&Save" into "Save".
QString plain(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral(R"(\(&\w\))"))).remove(QLatin1Char('&'));
}

/// The dialogs and popup menus on screen: {"kind", "title", "text", "buttons", "labels"}; file dialogs
/// also give the proposed "fileName" and the "folder" they show.
Json visibleDialogs()
{
    Json out = Json::array();
    // Qt lists hidden top-level widgets too, so visibility has to be tested here; a dialog that
    // was built but not shown is not reported.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        // The search goes through all descendants, not just direct children. Buttons that are
        // hidden or have only an icon are left out, since a test could not name them by their
        // text.
        Json buttons = Json::array();
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
            if (b->isVisible() && !b->text().isEmpty())
                buttons.push(plain(b->text()));
        Json labels = Json::array();
        for (QLabel *l : w->findChildren<QLabel *>())
            if (l->isVisible() && !l->text().isEmpty())
                labels.push(plain(l->text()));
        // The order of these casts matters: message boxes and file dialogs are also QDialogs, so
        // the general dialog case has to come last or it would swallow them. A visible widget that
        // matches none of the cases, such as the main window, adds nothing to the array.
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            out.push(Json::object({{"kind", "messageBox"}, {"name", box->objectName()}, {"title", box->windowTitle()},
                                   {"text", box->text()}, {"detail", box->informativeText()}, {"buttons", buttons}}));
        } else if (auto *dialog = qobject_cast<QFileDialog *>(w)) {
            // "fileNameEdit" is the object name inside Qt's own widget dialog. If the child is not
            // found, the file name is reported as empty instead of failing the whole snapshot.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            out.push(Json::object({{"kind", "fileDialog"}, {"title", dialog->windowTitle()},
                                   {"defaultSuffix", dialog->defaultSuffix()}, {"fileName", name ? name->text() : QString()},
                                   {"folder", dialog->directory().absolutePath()}, {"buttons", buttons}, {"labels", labels}}));
        } else if (auto *menu = qobject_cast<QMenu *>(w)) {
            // Menu items are actions and not child buttons, so the button search above cannot find
            // them.
            Json actions = Json::array();
            for (QAction *a : menu->actions())
                if (!a->isSeparator())
                    actions.push(plain(a->text()));
            out.push(Json::object({{"kind", "menu"}, {"actions", actions}}));
        } else if (qobject_cast<QDialog *>(w)) {
            out.push(Json::object({{"kind", "dialog"}, {"title", w->windowTitle()}, {"buttons", buttons}}));
        }
    }
    return out;
}

// Returns the first visible dialog in Qt's list, or null when there is none. The list has no
// promised order, so tests should keep one dialog open at a time. Popup menus do not count, as
// QMenu is not a QDialog.
QWidget *visibleDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QDialog *>(w))
            return w;
    return nullptr;
}

/// Serves the test commands on a socket of their own (see the header).
void serveControlSocket(Dispatcher &dispatcher, const QString &path, QObject *owner)
{
    // A run that crashed can leave its socket file behind, and listening on the same path would
    // then fail.
    QLocalServer::removeServer(path);
    auto *server = new QLocalServer(owner);
    // Access options take effect when the server starts listening, so they are set before
    // `listen`. They limit connections to the user who runs the process.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A failed listen is reported and otherwise ignored: the commands stay reachable through the
    // dispatcher, and the idle server object is freed with its owner.
    if (!server->listen(path)) {
        diag(QStringLiteral("test-hooks"), QStringLiteral("cannot listen on %1").arg(path));
        return;
    }
    // The server is the context object, so the connection ends with it. The dispatcher is held by
    // reference and must live at least as long.
    QObject::connect(server, &QLocalServer::newConnection, server, [server, &dispatcher] {
        // Takes every connection that is waiting, so none is left over if several arrived before
        // this slot ran.
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, &dispatcher] {
                // Data arrives in arbitrary pieces: one signal may bring several requests or half
                // of one. Only complete lines are read; an unfinished line stays in the socket's
                // buffer until the next signal.
                while (socket->canReadLine()) {
                    // Malformed JSON, or JSON that is not an object, gives an empty object here.
                    // Its name is then empty, so the prefix test below answers it with an error
                    // and the connection stays open.
                    const QJsonObject request = QJsonDocument::fromJson(socket->readLine()).object();
                    const QString name = request.value("name").toString();
                    // A command may answer after the client has hung up and its socket was
                    // deleted; the guarded pointer is null by then and the answer is dropped.
                    const QPointer<QLocalSocket> reply(socket);
                    const auto answer = [reply](const Reply &r) {
                        if (reply)
                            reply->write(r.envelope().toText().toUtf8() + '\n');
                    };
                    // The prefix is checked before dispatching, so a request for "fs_write" gets
                    // the error text and never reaches the command table.
                    if (!name.startsWith(QLatin1String("test_")))
                        answer(Reply::text(QStringLiteral("only test commands are served here")));
                    else
                        dispatcher.dispatch(name, request.value("args"), answer);
                }
            });
        }
    });
}

} // namespace

// Only the exact value "1" counts; an unset variable, "0" and "true" all leave the hooks off.
bool testHooksEnabled()
{
    return qEnvironmentVariable("INKORA_TEST_HOOKS") == QLatin1String("1");
}

void installTestHooks(Dispatcher &dispatcher, MainWindow &window)
{
    CommandTable &table = dispatcher.table();
    // Posts the platform's opened-files event, which Linux never sends by itself.
    table.declare("test_post_file_open", {{"path", ArgType::Text}}, Runs::MainThread);
    table.bind("test_post_file_open", [](const QJsonObject &args, CommandContext &) {
        // The event queue takes ownership of the event, which is why it is on the heap. The reply
        // is made before the event is delivered, so a test has to wait for the effect.
        QCoreApplication::postEvent(qApp, new QFileOpenEvent(args.value("path").toString()));
        return Reply::null();
    });

    // The installed menu bar as JSON (shape in menu/menu_bar.h).
    table.declare("test_menu_snapshot", {}, Runs::MainThread);
    table.bind("test_menu_snapshot", [&window](const QJsonObject &, CommandContext &) {
        return Reply::value(menu::snapshot(*window.menuBar()));
    });

    // Activates a menu item as a click would.
    table.declare("test_menu_trigger", {{"id", ArgType::Text}}, Runs::MainThread);
    table.bind("test_menu_trigger", [&window](const QJsonObject &args, CommandContext &) {
        const QString id = args.value("id").toString();
        QAction *action = menu::findAction(*window.menuBar(), id);
        if (!action)
            return Reply::text(QStringLiteral("test_menu_trigger: no menu item %1").arg(id));
        // Triggering a disabled action does nothing in Qt, so without this check the test would be
        // told of success.
        if (!action->isEnabled())
            return Reply::text(QStringLiteral("test_menu_trigger: menu item %1 is disabled").arg(id));
        // Directly connected slots run inside this call. If one opens a modal dialog with its own
        // event loop, the reply waits until that dialog is closed.
        action->trigger();
        return Reply::null();
    });

    // Files dropped from outside onto the web view at a point of the page (CSS pixels): the drag
    // enters, moves and drops on the view's render widget as the platform's events would.
    table.declare("test_drop_files", {{"paths", ArgType::Array}, {"x", ArgType::Number}, {"y", ArgType::Number}},
                  Runs::MainThread);
    table.bind("test_drop_files", [&window](const QJsonObject &args, CommandContext &) {
        // The web view hands its input to an inner render widget, its focus proxy. Before that
        // widget exists the view itself is the target.
        QWidget *target = window.view()->focusProxy() ? window.view()->focusProxy() : window.view();
        // The three events only point to this data, so it has to live until the drop has been
        // handled and is deleted after that.
        auto *mime = new QMimeData;
        QList<QUrl> urls;
        for (const QJsonValue &path : args.value("paths").toArray())
            urls << QUrl::fromLocalFile(path.toString());
        mime->setUrls(urls);
        // The point is given relative to the view and converted to the target's own coordinates.
        // Pass whole numbers: `toInt` reads 10.5 as 0.
        const QPoint at = target->mapFrom(window.view(), QPoint(args.value("x").toInt(), args.value("y").toInt()));
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        // `sendEvent` returns once the event is handled, which keeps the sequence enter, move,
        // drop that a drop target expects.
        QCoreApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        delete mime;
        // Answers whether the widget accepted the drop, not whether the page did anything with the
        // files.
        return Reply::value(Json(drop.isAccepted()));
    });

    // The whole window as the screen shows it (menu bar included), as Base64 PNG.
    table.declare("test_grab_window", {}, Runs::MainThread);
    table.bind("test_grab_window", [&window](const QJsonObject &, CommandContext &) {
        QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return Reply::text(QStringLiteral("test_grab_window: no screen"));
        const QPixmap shot = screen->grabWindow(window.winId());
        QByteArray png;
        // The buffer writes straight into `png`, so the encoded image never touches the disk.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        shot.save(&buffer, "PNG");
        return Reply::value(QString::fromLatin1(png.toBase64()));
    });

    // The whole screen (dialogs included), as Base64 PNG.
    table.declare("test_grab_screen", {}, Runs::MainThread);
    table.bind("test_grab_screen", [&window](const QJsonObject &, CommandContext &) {
        QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return Reply::text(QStringLiteral("test_grab_screen: no screen"));
        // Window id 0 asks Qt for the whole screen instead of a single window.
        const QPixmap shot = screen->grabWindow(0);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        shot.save(&buffer, "PNG");
        return Reply::value(QString::fromLatin1(png.toBase64()));
    });

    // The dialogs and popup menus on screen.
    table.declare("test_dialogs", {}, Runs::MainThread);
    table.bind("test_dialogs", [](const QJsonObject &, CommandContext &) { return Reply::value(visibleDialogs()); });

    // Clicks the button of that text in the dialog on screen.
    table.declare("test_dialog_press", {{"button", ArgType::Text}}, Runs::MainThread);
    table.bind("test_dialog_press", [](const QJsonObject &args, CommandContext &) {
        const QString wanted = args.value("button").toString();
        // Captions are compared without mnemonics, so "Save" finds "&Save". Having no dialog and
        // having no such button lead to the same error.
        if (QWidget *dialog = visibleDialog())
            for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
                if (b->isVisible() && plain(b->text()) == wanted) {
                    // The click may close the dialog and destroy its buttons, so the loop is left
                    // at once.
                    b->click();
                    return Reply::null();
                }
        return Reply::text(QStringLiteral("test_dialog_press: no button %1 on screen").arg(wanted));
    });

    // Types a name into the file dialog on screen and presses its accept button, as a user would.
    table.declare("test_file_dialog_accept", {{"name", ArgType::Text}}, Runs::MainThread);
    table.bind("test_file_dialog_accept", [](const QJsonObject &args, CommandContext &) {
        // The cast also accepts null, so no dialog and a dialog of another kind both end in the
        // error below.
        auto *dialog = qobject_cast<QFileDialog *>(visibleDialog());
        auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        auto *box = dialog ? dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox")) : nullptr;
        if (!name || !box)
            return Reply::text(QStringLiteral("test_file_dialog_accept: no file dialog on screen"));
        name->setText(args.value("name").toString());
        // `button` gives null for a button the box does not have: a save dialog matches the first
        // lookup, an open dialog falls through to the second.
        QAbstractButton *accept = box->button(QDialogButtonBox::Save) ? box->button(QDialogButtonBox::Save)
                                                                      : box->button(QDialogButtonBox::Open);
        if (!accept)
            return Reply::text(QStringLiteral("test_file_dialog_accept: the dialog has no accept button"));
        accept->click();
        return Reply::null();
    });

    // Closes the window as its close button does (the page's close guard applies).
    table.declare("test_close_window", {}, Runs::MainThread);
    table.bind("test_close_window", [&window](const QJsonObject &, CommandContext &) {
        // Queued, so that this handler can return its reply before the window starts to close.
        QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection);
        return Reply::null();
    });

    // Ends the page's renderer the way the web engine's own crash address does.
    table.declare("test_crash_renderer", {}, Runs::MainThread);
    table.bind("test_crash_renderer", [&window](const QJsonObject &, CommandContext &) {
        window.loadAsHost(QUrl(QStringLiteral("chrome://crash")));
        return Reply::null();
    });

    // Asks the page to reload as the engine's own menu would (the page must refuse).
    table.declare("test_page_reload", {}, Runs::MainThread);
    table.bind("test_page_reload", [&window](const QJsonObject &, CommandContext &) {
        // The null reply only says that the action was triggered; the test has to observe for
        // itself that the page stayed.
        window.view()->triggerPageAction(QWebEnginePage::Reload);
        return Reply::null();
    });

    // The declared content policy, for comparing with what the page carries.
    table.declare("test_content_policy", {}, Runs::MainThread);
    table.bind("test_content_policy", [](const QJsonObject &, CommandContext &) {
        return Reply::value(contentSecurityPolicy());
    });

    // Slows every later document write by `ms` milliseconds (0 ends it), as a slow disk would: the
    // write waits on its request worker before it starts.
    auto writeDelay = std::make_shared<std::atomic<int>>(0);
    if (const Command *write = table.find("fs_write")) {
        // Copied before `bind` replaces the handler in the table; the wrapper needs the earlier
        // one to do the actual write.
        Handler original = write->handler;
        table.bind("fs_write", [writeDelay, original](const QJsonObject &args, CommandContext &ctx, Responder respond) {
            // Loaded once, so the value tested is also the value slept.
            if (const int ms = writeDelay->load(); ms > 0)
                QThread::msleep(static_cast<unsigned long>(ms));
            original(args, ctx, std::move(respond));
        });
    }
    table.declare("test_delay_writes", {{"ms", ArgType::Int}}, Runs::MainThread);
    table.bind("test_delay_writes", [writeDelay](const QJsonObject &args, CommandContext &) {
        // Clamped to 0–60000: -5 becomes 0 and 90000 becomes 60000. A missing "ms" reads as 0 and
        // ends the delay.
        writeDelay->store(qBound(0, args.value("ms").toInt(), 60000));
        return Reply::null();
    });

    const QString control = qEnvironmentVariable("INKORA_TEST_CONTROL");
    if (!control.isEmpty())
        serveControlSocket(dispatcher, control, &window);
}

} // namespace inkora
