/*
 * Lets one process per folder and key act as the instance and passes the arguments of later
 * launches to it over a local socket. start() loops: when it gets the lock it clears the old
 * socket and listens; while another process holds the lock it tries handOff() instead, until that
 * works or patience runs out. A message is one JSON array ended by a newline, answered with "ok".
 * The receiving side runs on socket signals, so it needs a running event loop; lists that arrive
 * before setLaunchHandler() wait in m_early.
 */
#include "single_instance.h"

#include "diagnostics.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace inkora {

namespace {

/// A real folder (not a link) owned by this user.
bool isOwnFolder(const QByteArray &path, struct stat *st)
{
    // lstat does not follow links, so a link to a folder fails S_ISDIR. On success st stays filled
    // for the caller's mode check.
    return ::lstat(path.constData(), st) == 0 && S_ISDIR(st->st_mode) && st->st_uid == ::geteuid();
}

bool nobodyElseEnters(const struct stat &st)
{
    // The group and other bits must all be clear: 0700 & 077 is 0 and passes, 0750 & 077 is 050
    // and fails.
    return (st.st_mode & 077) == 0;
}

} // namespace

QString privateRuntimeFolder()
{
    struct stat st {};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isOwnFolder(QFile::encodeName(runtime), &st)
        && nobodyElseEnters(st))
        return QDir::cleanPath(runtime);

    const QString fallback = QDir::tempPath() + QStringLiteral("/inkora-") + QString::number(::geteuid());
    const QByteArray native = QFile::encodeName(fallback);
    // EEXIST is no failure: an earlier run may have made the folder, and the checks below decide
    // whether it is used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!isOwnFolder(native, &st))
        return {}; // someone else made it, or put a link there
    if (!nobodyElseEnters(st) && ::chmod(native.constData(), 0700) != 0)
        return {};
    return fallback;
}

SingleInstance::SingleInstance(QString folder, QString key, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_key(std::move(key))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultKey()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Hashing turns the path into a short name without separators; the same data folder gives the
    // same key at each launch.
    const QByteArray hash = QCryptographicHash::hash(data.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("com.inkora.app-") + QString::fromLatin1(hash);
}

QString SingleInstance::socketPath() const
{
    return m_folder + QLatin1Char('/') + m_key + QStringLiteral(".socket");
}

QString SingleInstance::lockPath() const
{
    return m_folder + QLatin1Char('/') + m_key + QStringLiteral(".lock");
}

SingleInstance::Outcome SingleInstance::start(const QStringList &arguments, int patienceMs)
{
    if (m_folder.isEmpty()) {
        diag(QStringLiteral("single-instance"),
             QStringLiteral("no folder of this user's own for the instance socket; running on its own"));
        return Outcome::Alone;
    }
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Stale only when the process that took it is gone, never because of its age.
    m_lock->setStaleLockTime(0);
    QElapsedTimer waited;
    waited.start();
    while (true) {
        // Returns at once. The loop does the waiting, so that a holder that exits meanwhile can be
        // replaced by this process.
        if (m_lock->tryLock(0)) {
            // Whatever socket is left belonged to an instance whose lock was stale.
            QLocalServer::removeServer(socketPath());
            if (listen())
                return Outcome::First;
            diag(QStringLiteral("single-instance"), QStringLiteral("cannot listen for second launches"));
            return Outcome::First;
        }
        // Any error other than "held by someone else" is not a matter of waiting, so the loop ends
        // here.
        if (m_lock->error() != QLockFile::LockFailedError) {
            diag(QStringLiteral("single-instance"), QStringLiteral("cannot take the instance lock; running on its own"));
            return Outcome::Alone;
        }
        // Held by a live instance, which listens as soon as it took the lock.
        if (handOff(arguments))
            return Outcome::HandedOff;
        // Checked after an attempt, so even zero patience gets one try; the waits inside handOff()
        // can carry the total past patienceMs.
        if (waited.elapsed() > patienceMs)
            return Outcome::Busy;
        QThread::msleep(50);
    }
}

bool SingleInstance::handOff(const QStringList &arguments)
{
    // Only a socket of this user's own is ever spoken to.
    struct stat st {};
    if (::lstat(QFile::encodeName(socketPath()).constData(), &st) != 0 || !S_ISSOCK(st.st_mode)
        || st.st_uid != ::geteuid())
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(500))
        return false;
    // JSON escapes a newline inside an argument, so the raw one appended below can only mean the
    // end of the message.
    QByteArray message = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    message.append('\n');
    socket.write(message);
    if (!socket.waitForBytesWritten(2000))
        return false;
    // The first instance answers once it has the message, so nothing is lost when we exit.
    while (!socket.canReadLine() && socket.waitForReadyRead(5000)) {
    }
    // Without a reply in time there is no "ok" to read, and start() counts the attempt as failed.
    const bool taken = socket.readLine().startsWith("ok");
    socket.disconnectFromServer();
    return taken;
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath()))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // The message may arrive in pieces; the shared buffer collects them until the
                // closing newline.
                if (!buffer->endsWith('\n'))
                    return;
                QStringList args;
                for (const QJsonValue &v : QJsonDocument::fromJson(*buffer).array())
                    args.append(v.toString());
                // Answered before the handler runs, so the launching process need not wait for it.
                socket->write("ok\n");
                socket->flush();
                socket->disconnectFromServer();
                received(args);
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return true;
}

void SingleInstance::received(const QStringList &arguments)
{
    if (m_onLaunch)
        m_onLaunch(arguments);
    else
        m_early.append(arguments); // the window is not there yet
}

void SingleInstance::setLaunchHandler(std::function<void(const QStringList &)> onLaunch)
{
    m_onLaunch = std::move(onLaunch);
    // The handler is already set and m_early emptied before the first call, so a list arriving
    // during the loop goes straight to the handler.
    for (const QStringList &args : std::exchange(m_early, {}))
        m_onLaunch(args);
}

} // namespace inkora
