/*
 * Lets one task per key into a pool at a time, each finished task starting its successor. submit
 * queues behind a key that is present, or claims the key and calls start. The mutex guards the map
 * and is not held while a task runs.
 */
#include "ordered_runner.h"

#include <QThreadPool>

namespace inkora {

void OrderedRunner::submit(const QString &key, QThreadPool &pool, std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        auto it = m_keys.find(key);
        if (it != m_keys.end()) {
            it->push_back(Waiting{&pool, std::move(task)});
            return;
        }
        m_keys.insert(key, {});
    }
    start(key, pool, std::move(task));
}

bool OrderedRunner::busy() const
{
    std::lock_guard lock(m_mutex);
    return !m_keys.isEmpty();
}

void OrderedRunner::start(const QString &key, QThreadPool &pool, std::function<void()> task)
{
    pool.start([this, key, task = std::move(task)] {
        task();
        std::optional<Waiting> next;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_keys.find(key);
            // Testing and erasing under one lock means a concurrent submit either joins this queue
            // or starts a new one, so no task is stranded.
            if (it->empty()) {
                m_keys.erase(it);
            } else {
                next = std::move(it->front());
                it->pop_front();
            }
        }
        if (next)
            start(key, *next->pool, std::move(next->task));
    });
}

} // namespace inkora
