#pragma once

#include "bridge/dispatcher.h"

#include <QJsonValue>
#include <QObject>

#include <atomic>

namespace inkora {

/// The object the page sees over the web channel as "inkora".
///
/// The page calls `request(id, name, args)`; the answer comes back as `replied(id, envelope)`,
/// where the envelope is JSON text ({"ok":true,"value":…} or {"ok":false,"error":…}) so that key
/// order survives. Host events arrive as `eventEmitted(name, payload)` with JSON text payloads.
class WebBridge : public QObject {
    Q_OBJECT
public:
    WebBridge(Dispatcher &dispatcher, QObject *parent = nullptr);

    Q_INVOKABLE void request(int id, const QString &name, const QJsonValue &args);

    /// Thread-safe: queues the event onto the main thread. After `close` nothing is sent any more;
    /// an event that still arrives then is a fault of shut-down order and is reported on stderr.
    void emitEvent(const QString &name, const Json &payload);
    /// The window is going: no event leaves from now on.
    void close() { m_closed = true; }

signals:
    void replied(int id, const QString &envelope);
    void eventEmitted(const QString &name, const QString &payload);

private:
    Dispatcher &m_dispatcher;
    std::atomic<bool> m_closed{false};
};

} // namespace inkora
