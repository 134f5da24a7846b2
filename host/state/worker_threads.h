#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace inkora {

/// The background threads of one workspace service (content searches, the file watcher).
///
/// A newer request supersedes an older thread through an id or a generation, and the old thread
/// ends at its next check; it is never detached. Threads that have ended are joined when the next
/// one starts, and `joinAll` waits for the rest, so that no thread outlives what it uses (the
/// state it checks, the event channel it sends to). Ask them to stop before joining.
class WorkerThreads {
public:
    WorkerThreads() = default;
    ~WorkerThreads() { joinAll(); }
    WorkerThreads(const WorkerThreads &) = delete;
    WorkerThreads &operator=(const WorkerThreads &) = delete;

    /// Runs `body` on a new thread named `name`; answers the system's error text when no thread
    /// could be started.
    std::optional<QString> start(const char *name, std::function<void()> body);
    /// Waits for every thread started so far.
    void joinAll();

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex m_mutex;
    std::vector<Worker> m_workers;
};

} // namespace inkora
