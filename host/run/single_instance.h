#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace inkora {

/// The folder for this user's instance socket: $XDG_RUNTIME_DIR when it is a folder of this user
/// that nobody else may enter; otherwise "inkora-<uid>" in the temporary folder, created with mode
/// 0700 (an existing one must be a real folder of this user, and its mode is narrowed to 0700).
/// Empty when neither can be had: another user got there first.
QString privateRuntimeFolder();

/// Keeps one running instance per user and data folder.
///
/// The first launch takes a lock beside the socket and listens on it; a later launch finds the
/// lock held and hands its argument list over the socket, then exits. The lock decides, not the
/// socket: two launches at the same moment still give one instance, and a socket is removed only
/// when the lock that guarded it is stale (its process is gone). Both live in a folder only this
/// user can enter, so no other user can listen in the first instance's place.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        First,     ///< this process is the instance: it listens for later launches
        HandedOff, ///< the running instance took the arguments: this process should exit
        Alone,     ///< no private folder or no lock to be had: run without a single instance
        Busy,      ///< an instance holds the lock but does not answer
    };

    /// `folder` from `privateRuntimeFolder` (may be empty), `key` naming the instance.
    SingleInstance(QString folder, QString key, QObject *parent = nullptr);
    ~SingleInstance() override;

    /// Becomes the instance or hands `arguments` to it, trying for up to `patienceMs` while the
    /// instance that holds the lock is still getting ready to listen.
    Outcome start(const QStringList &arguments, int patienceMs = 10000);
    /// Receives the argument lists of later launches; those that came before it are delivered now.
    void setLaunchHandler(std::function<void(const QStringList &)> onLaunch);

    QString socketPath() const;
    QString lockPath() const;

    /// The key for the current user and application data folder.
    static QString defaultKey();

private:
    bool handOff(const QStringList &arguments);
    bool listen();
    void received(const QStringList &arguments);

    QString m_folder;
    QString m_key;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    std::function<void(const QStringList &)> m_onLaunch;
    QList<QStringList> m_early;
};

} // namespace inkora
