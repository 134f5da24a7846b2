#pragma once

#include <QString>

class QObject;

namespace inkora {

/// Shows `path` in the platform's file manager, selected where the platform allows it. Never
/// waits for the program it starts; `context` owns that program while it runs.
void revealFile(const QString &path, QObject *context);

} // namespace inkora
