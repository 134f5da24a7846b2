#pragma once

// Runs commands through a real Dispatcher and waits for their answers on the test's main thread.
// Events may arrive from background threads; they are kept under a lock.

#include "bridge/command_table.h"
#include "bridge/dispatcher.h"
#include "commands/registry.h"
#include "state/app_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <mutex>

namespace inkora::testing {

class BridgeHarness {
    // Declared first so that they outlive the dispatcher and the state.
    std::mutex m_mutex;
    std::vector<std::pair<QString, Json>> m_events;

public:
    BridgeHarness()
        : dispatcher(commands::standardTable(), state,
                     [this](const QString &e, const Json &p) {
                         std::lock_guard lock(m_mutex);
                         m_events.push_back({e, p});
                     },
                     [](std::function<void()> fn) { QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection); })
    {
    }

    Reply call(const QString &name, const QString &argsJson = QStringLiteral("{}"))
    {
        std::optional<Reply> reply;
        dispatcher.dispatch(name, QJsonDocument::fromJson(argsJson.toUtf8()).object(),
                            [&reply](const Reply &r) { reply = r; });
        QElapsedTimer timer;
        timer.start();
        while (!reply && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return reply.value_or(Reply::text("timeout"));
    }

    /// The envelope text of a call: {"ok":true,"value":…} or {"ok":false,"error":…}.
    QString envelope(const QString &name, const QString &argsJson = QStringLiteral("{}"))
    {
        return call(name, argsJson).envelope().toText();
    }

    /// Waits up to `timeoutMs` until `done` holds for the events so far; answers them.
    std::vector<std::pair<QString, Json>> waitForEvents(const std::function<bool(const std::vector<std::pair<QString, Json>> &)> &done,
                                                        int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            {
                std::lock_guard lock(m_mutex);
                if (done(m_events))
                    break;
            }
            QThread::msleep(10);
        }
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    AppState state;
    Dispatcher dispatcher;
};

/// A JSON text literal of `s`, for building expected answers.
inline QString quoted(const QString &s)
{
    return jsonQuote(s);
}

} // namespace inkora::testing
