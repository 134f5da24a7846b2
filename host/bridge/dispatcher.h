#pragma once

#include "command_table.h"
#include "ordered_runner.h"

#include <QThreadPool>

#include <functional>
#include <memory>

namespace inkora {

/// Runs commands from the table on the thread their entry asks for and hands every answer back
/// on the main thread. Window-free, so tests drive it directly.
class Dispatcher {
public:
    using Post = std::function<void(std::function<void()>)>;

    /// `postToMain` queues a function on the main thread's event loop.
    Dispatcher(CommandTable table, AppState &state, EventSink sink, Post postToMain);
    ~Dispatcher();

    Dispatcher(const Dispatcher &) = delete;
    Dispatcher &operator=(const Dispatcher &) = delete;

    /// Decodes `args`, runs the command and calls `done` (on the main thread) with its reply.
    /// Call from the main thread. Unknown names and undecodable arguments are rejected before
    /// anything runs; a handler that throws answers a plain text instead of ending the process.
    void dispatch(const QString &name, const QJsonValue &args, std::function<void(const Reply &)> done);

    const CommandTable &table() const { return m_table; }
    /// For binding handlers that need objects made after the dispatcher (the window).
    CommandTable &table() { return m_table; }
    CommandContext &context() { return m_context; }

    /// Waits for queued work (tests and shut-down).
    void waitForIdle();

private:
    void run(const Command &command, const QJsonObject &args, Responder respond);

    CommandTable m_table;
    CommandContext m_context;
    Post m_post;
    OrderedRunner m_ordered;
    QThreadPool m_requests;
    QThreadPool m_scans;
    QThreadPool m_async;
};

} // namespace inkora
