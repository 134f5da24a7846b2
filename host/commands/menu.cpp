/*
 * Turns the four menu commands from the page into state updates and one deferred menu rebuild.
 * Each command runs through the same path: its decoder checks every element, the rebuilder queues
 * a rebuild, and the decoded value then replaces its state object. The rebuild takes no arguments
 * from the command; it reads all four state objects when it runs. Decoding or queueing failures go
 * back to the page as text, while rebuild failures go to standard error.
 */
#include "menu.h"

#include "bridge/command_table.h"
#include "state/app_state.h"

#include <QPointer>

#include <cstdio>

namespace inkora::commands::menu {

namespace {

using inkora::menu::AcceleratorMap;
using inkora::menu::LabelMap;

// Both placeholders are filled in one pass, so a "%1" inside a key sent by the page stays as it
// is. For example, "set_menu_checked" with "checked[2] must be text" gives "invalid arguments for
// command set_menu_checked: checked[2] must be text".
QString rejection(const char *command, const QString &what)
{
    return QStringLiteral("invalid arguments for command %1: %2").arg(QLatin1String(command), what);
}

/// Rebuild failures are the host's own business; the page never hears of them. Every rebuild
/// reports under one prefix, whichever command asked for it.
void logInstallFailure(const QString &error)
{
    QString line = QStringLiteral("set_menu_labels: 应用菜单失败 ") + error;
    // Line feeds inside the error become spaces, so each failure takes exactly one line of output.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

QString cannotQueue(const QString &command)
{
    return QStringLiteral("%1: cannot hand the menu change to the main thread: the window is gone").arg(command);
}

/// Binds one command: decode, then queue the rebuild before touching the state, so a command that
/// cannot hand its work over leaves everything as it was.
template <typename Decode, typename Apply>
void bindMenuCommand(CommandTable &table, const char *name, const char *argument, Decode decode, Apply apply,
                     QPointer<MenuRebuilder> rebuilder)
{
    // The handler copies the pointers `name` and `argument`, not their text, so both must outlive
    // the table; string literals do.
    table.bind(name, [=](const QJsonObject &args, CommandContext &ctx) {
        auto decoded = decode(args.value(QLatin1String(argument)));
        // A decoder answers either its value (alternative 0) or a QString with the rejection. This
        // test must come first, since `std::get<0>` below throws on a rejection.
        if (const QString *error = std::get_if<QString>(&decoded))
            return Reply::text(*error);
        // The QPointer turns null once the rebuilder is destroyed, so a late command gets an
        // answer instead of reaching a dead object.
        if (!rebuilder || !rebuilder->schedule())
            return Reply::text(cannotQueue(QLatin1String(name)));
        apply(ctx.state, std::move(std::get<0>(decoded)));
        return Reply::null();
    });
}

} // namespace

std::variant<LabelMap, QString> decodeLabels(const QJsonObject &labels)
{
    LabelMap out;
    for (auto it = labels.begin(); it != labels.end(); ++it) {
        // The first bad element ends the decoding, and the entries gathered so far are dropped
        // with `out`.
        if (!it.value().isString())
            return rejection("set_menu_labels", QStringLiteral("labels.%1 must be text").arg(it.key()));
        out.insert(it.key(), it.value().toString());
    }
    return out;
}

std::variant<QSet<QString>, QString> decodeChecked(const QJsonArray &checked)
{
    // Being a set, this drops duplicate ids and the order in which the page sent them.
    QSet<QString> out;
    for (qsizetype i = 0; i < checked.size(); ++i) {
        if (!checked.at(i).isString())
            return rejection("set_menu_checked", QStringLiteral("checked[%1] must be text").arg(i));
        out.insert(checked.at(i).toString());
    }
    return out;
}

std::variant<AcceleratorMap, QString> decodeAccelerators(const QJsonObject &accelerators)
{
    AcceleratorMap out;
    for (auto it = accelerators.begin(); it != accelerators.end(); ++it) {
        // A null is stored as a key with no value, which stays distinct from a key that is absent
        // from the map.
        if (it.value().isNull())
            out.insert(it.key(), std::nullopt);
        else if (it.value().isString())
            out.insert(it.key(), it.value().toString());
        else
            return rejection("set_menu_accelerators",
                             QStringLiteral("accelerators.%1 must be text or null").arg(it.key()));
    }
    return out;
}

std::variant<QList<RecentMenuItem>, QString> decodeRecent(const QJsonArray &items)
{
    // Order and duplicates are kept as sent, and keys other than "id" and "label" are ignored.
    QList<RecentMenuItem> out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items.at(i).isObject())
            return rejection("set_menu_recent", QStringLiteral("items[%1] must be an object").arg(i));
        const QJsonObject item = items.at(i).toObject();
        for (const char *key : {"id", "label"}) {
            const QJsonValue v = item.value(QLatin1String(key));
            // An absent key and a value of the wrong type get different messages. A JSON null
            // counts as present, so {"id": null} in the first item is reported as "items[0].id
            // must be text".
            if (v.isUndefined())
                return rejection("set_menu_recent", QStringLiteral("missing key items[%1].%2").arg(i).arg(QLatin1String(key)));
            if (!v.isString())
                return rejection("set_menu_recent", QStringLiteral("items[%1].%2 must be text").arg(i).arg(QLatin1String(key)));
        }
        out.append(RecentMenuItem{item.value("id").toString(), item.value("label").toString()});
    }
    return out;
}

inkora::menu::Handlers pageHandlers(EventSink emitEvent, std::function<void(inkora::menu::EditAction)> edit)
{
    return {[emitEvent = std::move(emitEvent)](const QString &id) { emitEvent(QStringLiteral("app://menu"), Json(id)); },
            std::move(edit)};
}

// `state` is held by reference and must outlive this object.
MenuRebuilder::MenuRebuilder(AppState &state, inkora::menu::MenuHost host, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_host(std::move(host))
{
}

bool MenuRebuilder::schedule()
{
    // A rebuild already in the queue will serve this request too, so the caller is told that it
    // succeeded.
    if (m_pending)
        return true;
    // The result of the call becomes the flag, so a failed attempt leaves it false and the next
    // request tries again.
    m_pending = QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the rebuild, so a request made while it runs queues another one
            // instead of being absorbed by a rebuild that may already have read the state.
            m_pending = false;
            rebuildNow();
        },
        Qt::QueuedConnection);
    return m_pending;
}

QString MenuRebuilder::rebuildNow()
{
    // An empty label map falls back to the built-in labels item by item.
    const LabelMap labels = m_state.menuLabels.get();
    const QString error = inkora::menu::rebuild_menu(m_host, labels, m_state.menuChecked, m_state.menuAccelerators,
                                                     m_state.menuRecent);
    if (!error.isEmpty())
        logInstallFailure(error);
    return error;
}

void bind(CommandTable &table, MenuRebuilder &rebuilder)
{
    // The handlers share this guarded pointer, so the table may outlive the rebuilder.
    // `toObject()` and `toArray()` below turn a value of another type into an empty one, which
    // would clear the state; the outer type therefore has to be checked before a handler runs.
    const QPointer<MenuRebuilder> target(&rebuilder);
    bindMenuCommand(
        table, "set_menu_labels", "labels", [](const QJsonValue &v) { return decodeLabels(v.toObject()); },
        [](AppState &s, LabelMap labels) { s.menuLabels.set(std::move(labels)); }, target);
    bindMenuCommand(
        table, "set_menu_checked", "checked", [](const QJsonValue &v) { return decodeChecked(v.toArray()); },
        [](AppState &s, QSet<QString> ids) { s.menuChecked.set(std::move(ids)); }, target);
    bindMenuCommand(
        table, "set_menu_accelerators", "accelerators",
        [](const QJsonValue &v) { return decodeAccelerators(v.toObject()); },
        [](AppState &s, AcceleratorMap map) { s.menuAccelerators.set(std::move(map)); }, target);
    bindMenuCommand(
        table, "set_menu_recent", "items", [](const QJsonValue &v) { return decodeRecent(v.toArray()); },
        [](AppState &s, QList<RecentMenuItem> items) { s.menuRecent.set(std::move(items)); }, target);
}

} // namespace inkora::commands::menu
