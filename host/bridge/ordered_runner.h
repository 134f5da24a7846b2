#pragma once

#include <QHash>
#include <QString>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

class QThreadPool;

namespace inkora {

/// Runs tasks on thread pools so that tasks of one key run one at a time, in the order they were
/// submitted, while tasks of different keys run side by side. Commands on one path keep their
/// order this way, and a slow one (a folder scan) holds up nothing but what waits for the same key.
class OrderedRunner {
public:
    /// Runs `task` on `pool` once every task submitted earlier with `key` has ended.
    void submit(const QString &key, QThreadPool &pool, std::function<void()> task);
    /// True while a task of some key runs or waits.
    bool busy() const;

private:
    struct Waiting {
        QThreadPool *pool;
        std::function<void()> task;
    };
    void start(const QString &key, QThreadPool &pool, std::function<void()> task);

    mutable std::mutex m_mutex;
    /// A key is present while one of its tasks runs; the queue holds the ones after it.
    QHash<QString, std::deque<Waiting>> m_keys;
};

} // namespace inkora
