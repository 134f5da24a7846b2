/*
 * Turns a menu description into live Qt actions, and reads a live bar back as JSON or searches it
 * by id. One BarMaker walks the whole tree in menu order, so its record of claimed keys spans all
 * submenus. The tree is not kept: the id and kind written onto each action are what snapshot and
 * findAction later rely on. Handlers are copied into the connections, so the caller's object is
 * needed only during the build.
 */
#include "menu_bar.h"

#include "accelerator.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace inkora::menu {

namespace {

// Dynamic property holding the kind, since a QAction alone cannot tell a standard edit entry from
// a normal one.
constexpr char kKindProperty[] = "inkoraMenuKind";

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::Normal: return "normal";
    case Kind::Check: return "check";
    case Kind::StandardEdit: return "standardEdit";
    case Kind::Separator: return "separator";
    case Kind::Submenu: return "submenu";
    }
    return "normal";
}

QKeySequence::StandardKey standardKey(EditAction action)
{
    switch (action) {
    case EditAction::Undo: return QKeySequence::Undo;
    case EditAction::Redo: return QKeySequence::Redo;
    case EditAction::Cut: return QKeySequence::Cut;
    case EditAction::Copy: return QKeySequence::Copy;
    case EditAction::Paste: return QKeySequence::Paste;
    case EditAction::SelectAll: return QKeySequence::SelectAll;
    }
    return QKeySequence::UnknownKey;
}

/// Menu texts treat "&" as a mnemonic marker and a tab as the start of the shortcut column;
/// labels (file names in the recent list among them) are shown as they are.
QString menuText(QString label)
{
    // Qt draws "R&&D" as "R&D"; a single "&" would vanish and underline the D.
    label.replace(QLatin1Char('&'), QStringLiteral("&&"));
    label.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return label;
}

// Reverses the doubling done by menuText, so "R&&D" is reported as "R&D"; a tab turned into a
// space stays one.
QString shownText(QString text)
{
    return text.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

void tag(QAction *action, const Node &node)
{
    action->setObjectName(node.id);
    action->setProperty(kKindProperty, QString::fromLatin1(kindName(node.kind)));
    // Keep every entry where the tree puts it (macOS would move "About", "Preferences…" by their text).
    action->setMenuRole(QAction::NoRole);
}

/// Shows the keys without making them a live shortcut anywhere the page or the window has focus.
void showOnly(QAction *action, const QList<QKeySequence> &keys)
{
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetShortcut);
}

class BarMaker {
public:
    explicit BarMaker(const Handlers &handlers) : m_handlers(handlers) {}

    // Works depth first: the entries of a submenu claim their keys before the entries that follow
    // that submenu.
    void fill(QMenu *menu, const std::vector<Node> &items)
    {
        for (const Node &node : items) {
            switch (node.kind) {
            case Kind::Separator: tag(menu->addSeparator(), node); break;
            case Kind::Submenu: fill(submenu(menu->addMenu(menuText(node.label)), node), node.items); break;
            case Kind::StandardEdit: addEdit(menu, node); break;
            case Kind::Normal:
            case Kind::Check: addItem(menu, node); break;
            }
        }
    }

    QMenu *submenu(QMenu *menu, const Node &node)
    {
        menu->setObjectName(node.id);
        // The parent's action list holds this menu action, not the QMenu, so describe finds id and
        // kind here.
        tag(menu->menuAction(), node);
        return menu;
    }

private:
    void addItem(QMenu *menu, const Node &node)
    {
        QAction *action = menu->addAction(menuText(node.label));
        tag(action, node);
        action->setEnabled(node.enabled);
        if (node.kind == Kind::Check) {
            action->setCheckable(true);
            action->setChecked(node.checked);
        }
        if (node.accelerator)
            if (const std::optional<QKeySequence> keys = parseAccelerator(*node.accelerator))
                setShortcut(action, *keys);
        // Captures copies, because this maker is gone by the time the item is used. setChecked
        // above does not emit triggered, so building never calls the handler.
        QObject::connect(action, &QAction::triggered, action,
                         [activated = m_handlers.activated, id = node.id] {
                             if (activated)
                                 activated(id);
                         });
    }

    void addEdit(QMenu *menu, const Node &node)
    {
        QAction *action = menu->addAction(menuText(node.label));
        tag(action, node);
        showOnly(action, QKeySequence::keyBindings(standardKey(node.edit)));
        QObject::connect(action, &QAction::triggered, action, [edit = m_handlers.edit, which = node.edit] {
            if (edit)
                edit(which);
        });
    }

    void setShortcut(QAction *action, const QKeySequence &keys)
    {
        // Two live actions with one key are ambiguous to Qt and neither runs. If two items ask for
        // Ctrl+S, the first is recorded below and the second ends here, showing the key only.
        if (m_claimed.contains(keys)) {
            showOnly(action, {keys});
            return;
        }
        m_claimed.insert(keys);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
    }

    const Handlers &m_handlers;
    QSet<QKeySequence> m_claimed;
};

Json describe(const QAction *action)
{
    const QList<QKeySequence> keys = action->shortcuts();
    Json o = Json::object();
    o.insert("id", action->objectName());
    o.insert("kind", action->property(kKindProperty).toString());
    o.insert("label", shownText(action->text()));
    o.insert("enabled", action->isEnabled());
    o.insert("checked", action->isChecked());
    o.insert("shortcut", keys.isEmpty() ? QString() : keys.first().toString(QKeySequence::PortableText));
    // WidgetShortcut is the mark showOnly leaves, so it separates displayed keys from working
    // ones.
    o.insert("shortcutActive", !keys.isEmpty() && action->shortcutContext() != Qt::WidgetShortcut);
    if (const QMenu *menu = action->menu()) {
        Json items = Json::array();
        for (const QAction *child : menu->actions())
            items.push(describe(child));
        o.insert("items", std::move(items));
    }
    return o;
}

// Searches depth first and enters submenus without matching their own ids. Separators are skipped
// explicitly because their ids are empty, and a search for an empty id would otherwise match one.
QAction *findIn(const QList<QAction *> &actions, const QString &id)
{
    for (QAction *action : actions) {
        if (const QMenu *menu = action->menu()) {
            if (QAction *found = findIn(menu->actions(), id))
                return found;
        } else if (!action->isSeparator() && action->objectName() == id) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

// Adds every top-level node as a submenu, whatever its kind. The bar has no parent, so the caller
// owns it; the menus belong to the bar.
std::unique_ptr<QMenuBar> makeMenuBar(const Tree &tree, const Handlers &handlers)
{
    auto bar = std::make_unique<QMenuBar>();
    BarMaker maker(handlers);
    for (const Node &node : tree)
        maker.fill(maker.submenu(bar->addMenu(menuText(node.label)), node), node.items);
    return bar;
}

Json snapshot(const QMenuBar &bar)
{
    Json top = Json::array();
    for (const QAction *action : bar.actions())
        top.push(describe(action));
    return top;
}

QAction *findAction(const QMenuBar &bar, const QString &id)
{
    return findIn(bar.actions(), id);
}

} // namespace inkora::menu
