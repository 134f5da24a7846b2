#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QLocalServer;

namespace inkora {

/// Keeps one running instance per user and data folder. A second launch hands its argument list
/// to the first over a local socket and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    /// `key` names the instance (per user and data folder).
    explicit SingleInstance(QString key, QObject *parent = nullptr);

    /// Sends `arguments` to a running instance. True when one took them.
    bool handOff(const QStringList &arguments);
    /// Starts listening for later launches; `onLaunch` receives their argument lists.
    bool listen(std::function<void(const QStringList &)> onLaunch);

    /// The key for the current user and application data folder.
    static QString defaultKey();

private:
    QString m_key;
    QLocalServer *m_server = nullptr;
};

} // namespace inkora
