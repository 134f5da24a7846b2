#pragma once

#include <QString>

namespace inkora {

/// Shows `path` in the platform's file manager, selected where the platform allows it.
bool revealFile(const QString &path);

} // namespace inkora
