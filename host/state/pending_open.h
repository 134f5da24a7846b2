#pragma once

#include "guarded.h"

#include <QString>

#include <optional>

namespace inkora {

/// At most one file path waiting for the UI. The last file handed in wins; `take` empties it.
class PendingOpen {
public:
    void put(const QString &path) { m_path.set(path); }

    std::optional<QString> take()
    {
        return m_path.with([](std::optional<QString> &p) {
            std::optional<QString> out = std::move(p);
            p.reset();
            return out;
        });
    }

private:
    Guarded<std::optional<QString>> m_path;
};

} // namespace inkora
