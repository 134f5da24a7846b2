#include "workspace_state.h"

#include <QStandardPaths>

namespace inkora {

std::uint64_t WatchState::begin(const QString &path)
{
    const std::uint64_t token = m_generation->fetch_add(1) + 1;
    m_path.set(path);
    return token;
}

void WatchState::stop()
{
    m_generation->fetch_add(1);
    m_path.set(std::nullopt);
}

RecentStore::RecentStore()
    // The executable names itself "com.inkora.app", so this is ~/.local/share/com.inkora.app on
    // Linux and ~/Library/Application Support/com.inkora.app on macOS.
    : dataDir([] { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); })
{
}

} // namespace inkora
