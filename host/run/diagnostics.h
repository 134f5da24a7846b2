#pragma once

#include <QString>

namespace inkora {

/// Writes one diagnostic line to standard error: "<prefix>: <message>". Newlines in the message
/// are folded so every diagnostic stays a single line.
void diag(const QString &prefix, const QString &message);

} // namespace inkora
