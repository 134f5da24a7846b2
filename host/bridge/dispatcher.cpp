#include "dispatcher.h"

#include <QJsonObject>

#include <exception>

namespace inkora {

Dispatcher::Dispatcher(CommandTable table, AppState &state, EventSink sink, Post postToMain)
    : m_table(std::move(table))
    , m_context{state, std::move(sink)}
    , m_post(std::move(postToMain))
{
    // Request commands keep the page's order per key (one path, one service) and otherwise run
    // side by side; folder scans have workers of their own, so a long walk holds up no read or
    // save. The main thread stays free for the window.
    m_requests.setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
    m_scans.setMaxThreadCount(2);
    m_async.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
}

Dispatcher::~Dispatcher()
{
    waitForIdle();
}

void Dispatcher::waitForIdle()
{
    // A task that ends may start the next of its key on another pool: wait until all are quiet.
    do {
        m_requests.waitForDone();
        m_scans.waitForDone();
        m_async.waitForDone();
    } while (m_ordered.busy());
}

void Dispatcher::run(const Command &command, const QJsonObject &args, Responder respond)
{
    try {
        command.handler(args, m_context, respond);
    } catch (const std::exception &e) {
        respond(Reply::text(QStringLiteral("%1: internal error: %2").arg(command.name, QString::fromUtf8(e.what()))));
    } catch (...) {
        respond(Reply::text(QStringLiteral("%1: internal error").arg(command.name)));
    }
}

void Dispatcher::dispatch(const QString &name, const QJsonValue &args, std::function<void(const Reply &)> done)
{
    const Command *command = m_table.find(name);
    if (!command) {
        done(Reply::text(QStringLiteral("unknown command: %1").arg(name)));
        return;
    }
    if (!args.isObject() && !args.isNull() && !args.isUndefined()) {
        done(Reply::text(QStringLiteral("invalid arguments for command %1: expected an object").arg(name)));
        return;
    }
    const QJsonObject object = args.toObject();
    const QString rejection = decodeError(*command, object);
    if (!rejection.isEmpty()) {
        done(Reply::text(rejection));
        return;
    }

    // Answers always travel back through the main thread; a handler may answer once only.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    Responder respond = [this, done, answered](Reply reply) {
        if (answered->exchange(true))
            return;
        m_post([done, reply = std::move(reply)] { done(reply); });
    };

    switch (command->runs) {
    case Runs::MainThread:
        run(*command, object, respond);
        break;
    case Runs::Serial:
    case Runs::Scan:
        m_ordered.submit(orderKeyOf(*command, object), command->runs == Runs::Scan ? m_scans : m_requests,
                         [this, command, object, respond] { run(*command, object, respond); });
        break;
    case Runs::Async:
        m_async.start([this, command, object, respond] { run(*command, object, respond); });
        break;
    }
}

} // namespace inkora
