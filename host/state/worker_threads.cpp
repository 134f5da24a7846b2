/*
 * Starts named threads and keeps their handles until they are joined; a shared flag per thread
 * tells `start` which ones have ended.
 */
#include "worker_threads.h"

#include <pthread.h>

#include <string>
#include <system_error>

namespace inkora {

namespace {

void nameThisThread(const std::string &name)
{
#if defined(__APPLE__)
    pthread_setname_np(name.c_str());
#elif defined(__linux__)
    // Linux keeps 15 bytes of a thread name.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
#endif
}

} // namespace

std::optional<QString> WorkerThreads::start(const char *name, std::function<void()> body)
{
    // Ended threads are collected under the lock but joined after it is released, so others are
    // not held up.
    std::vector<Worker> ended;
    std::optional<QString> error;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (it->finished->load()) {
                ended.push_back(std::move(*it));
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
        auto finished = std::make_shared<std::atomic<bool>>(false);
        try {
            std::thread thread([name = std::string(name), body = std::move(body), finished] {
                nameThisThread(name);
                body();
                // Set last, so joining a thread marked as finished takes hardly any time.
                finished->store(true);
            });
            m_workers.push_back(Worker{std::move(thread), std::move(finished)});
        } catch (const std::system_error &e) {
            // The system refused a new thread; nothing was added to the list.
            error = QString::fromStdString(e.code().message());
        }
    }
    for (Worker &w : ended)
        w.thread.join();
    return error;
}

void WorkerThreads::joinAll()
{
    std::vector<Worker> all;
    {
        // Swapped out first, so the lock is free while waiting for the threads.
        std::lock_guard lock(m_mutex);
        all.swap(m_workers);
    }
    for (Worker &w : all)
        if (w.thread.joinable())
            w.thread.join();
}

} // namespace inkora
