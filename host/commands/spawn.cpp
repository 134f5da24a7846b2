/*
 * Runs a callable on a named, detached thread, returning nothing on success or the system's
 * message when the thread cannot be started.
 */
#include "spawn.h"

#include <pthread.h>

#include <string>
#include <system_error>
#include <thread>

namespace inkora::commands {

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

std::optional<QString> spawnDetached(const char *name, std::function<void()> body)
{
    try {
        // The closure owns the name and body, so both outlive this call once the thread is
        // detached.
        std::thread thread([name = std::string(name), body = std::move(body)] {
            nameThisThread(name);
            body();
        });
        thread.detach();
        return std::nullopt;
    } catch (const std::system_error &e) {
        return QString::fromStdString(e.code().message());
    }
}

} // namespace inkora::commands
