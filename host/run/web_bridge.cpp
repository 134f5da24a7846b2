/*
 * Carries page requests to the dispatcher and sends replies and host events back as signals with
 * JSON text.
 */
#include "web_bridge.h"

#include "diagnostics.h"

#include <QPointer>

namespace inkora {

WebBridge::WebBridge(Dispatcher &dispatcher, QObject *parent)
    : QObject(parent)
    , m_dispatcher(dispatcher)
{
}

void WebBridge::request(int id, const QString &name, const QJsonValue &args)
{
    // The answer may come after the bridge is gone; the guarded pointer then drops it.
    QPointer<WebBridge> self(this);
    m_dispatcher.dispatch(name, args, [self, id](const Reply &reply) {
        if (self)
            emit self->replied(id, reply.envelope().toText());
    });
}

void WebBridge::emitEvent(const QString &name, const Json &payload)
{
    if (m_closed) {
        diag(QStringLiteral("bridge"), QStringLiteral("event after close: ") + name);
        return;
    }
    QPointer<WebBridge> self(this);
    // Turned into text on the calling thread, so the queued call holds no Json.
    const QString text = payload.toText();
    QMetaObject::invokeMethod(
        this,
        [self, name, text] {
            if (self)
                emit self->eventEmitted(name, text);
        },
        Qt::QueuedConnection);
}

} // namespace inkora
