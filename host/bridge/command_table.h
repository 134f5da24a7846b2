#pragma once

#include "command.h"

#include <QHash>
#include <QStringList>

namespace inkora {

/// Every command the page may call, by name, with its argument list and where it runs.
///
/// `standard()` declares the whole command table up front; each command family then binds its
/// handler. A declared command nobody bound answers a plain text saying it is not built yet.
class CommandTable {
public:
    /// The full table with every command declared and unbound.
    static CommandTable standard();

    void declare(const QString &name, std::vector<ArgSpec> args, Runs runs = Runs::Serial, OrderKey order = {});
    /// Attaches a handler to a declared command (asserts in debug when undeclared).
    void bind(const QString &name, Handler handler);
    void bind(const QString &name, ImmediateHandler handler) { bind(name, immediate(std::move(handler))); }

    const Command *find(const QString &name) const;
    bool isBound(const QString &name) const;
    QStringList names() const { return m_order; }

private:
    QHash<QString, Command> m_commands;
    QHash<QString, bool> m_bound;
    QStringList m_order;
};

} // namespace inkora
