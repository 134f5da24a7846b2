/*
 * Watches are told apart by a generation number: starting or stopping one raises it, and a thread
 * holding an older token finds itself outdated.
 */
#include "workspace_state.h"

#include <QStandardPaths>

namespace inkora {

void WatchState::advance(std::optional<QString> path)
{
    {
        std::lock_guard lock(m_mutex);
        // Changed under the lock, so a waiter cannot miss it between its check and its sleep.
        m_generation.fetch_add(1);
    }
    m_path.set(std::move(path));
    m_changed.notify_all();
}

std::uint64_t WatchState::begin(const QString &path)
{
    std::uint64_t token;
    {
        std::lock_guard lock(m_mutex);
        // `fetch_add` returns the old value: from 4, the token is 5.
        token = m_generation.fetch_add(1) + 1;
    }
    m_path.set(path);
    m_changed.notify_all();
    return token;
}

void WatchState::stop()
{
    advance(std::nullopt);
}

void WatchState::shutDown()
{
    // Stopping first wakes the waiting threads; joining could otherwise last much longer.
    stop();
    m_threads.joinAll();
}

bool WatchState::waitWhileCurrent(std::uint64_t token, std::chrono::milliseconds interval)
{
    std::unique_lock lock(m_mutex);
    return !m_changed.wait_for(lock, interval, [&] { return m_generation.load() != token; });
}

bool WatchState::sendIfCurrent(std::uint64_t token, const std::function<void()> &send)
{
    std::lock_guard lock(m_mutex);
    if (m_generation.load() != token)
        return false;
    // Sent under the lock, so the generation cannot move on between check and send.
    send();
    return true;
}

RecentStore::RecentStore()
    // The executable names itself "com.inkora.app", so this is ~/.local/share/com.inkora.app on
    // Linux and ~/Library/Application Support/com.inkora.app on macOS.
    : dataDir([] { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); })
{
}

} // namespace inkora
