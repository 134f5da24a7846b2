/*
 * Holds the list of commands with their argument types, thread and order key, and lets command
 * families attach handlers by name. declare gives each entry a placeholder handler, and bind later
 * replaces only that handler. The dispatcher keeps the pointer from find while a task waits or
 * runs, so declaring and binding must be finished before commands are dispatched.
 */
#include "command_table.h"

#include <QtGlobal>

namespace inkora {

namespace {

using enum ArgType;

// The name is captured by value because the handler outlives this call.
Handler notBuiltYet(const QString &name)
{
    return immediate([name](const QJsonObject &, CommandContext &) {
        return Reply::text(QStringLiteral("%1: this command is not built yet").arg(name));
    });
}

} // namespace

CommandTable CommandTable::standard()
{
    CommandTable t;
    // Commands on one path keep their order; a folder scan runs beside them, never in front.
    const OrderKey byPath{"path", "path"};
    // Documents and paths.
    t.declare("fs_read", {{"path", Text}}, Runs::Serial, byPath);
    // expectedMtime may be left out or null. Sharing the key with fs_read means that a read sent
    // after a write to the same path text sees the finished write.
    t.declare("fs_write", {{"path", Text}, {"content", Text}, {"expectedMtime", OptInt}}, Runs::Serial, byPath);
    t.declare("fs_write_bytes", {{"path", Text}, {"base64", Text}, {"expectedMtime", OptInt}}, Runs::Serial, byPath);
    t.declare("fs_stat", {{"path", Text}}, Runs::Serial, byPath);
    t.declare("authorize_path", {{"path", Text}}, Runs::Serial, byPath);
    t.declare("authorize_link", {{"path", Text}}, Runs::Serial, byPath);
    // Runs on the scan pool but under the same kind of key, so it still waits for earlier commands
    // on the same folder path.
    t.declare("list_dir", {{"path", Text}}, Runs::Scan, byPath);
    t.declare("search_dir", {{"path", Text}, {"mdOnly", Bool}}, Runs::Scan, byPath);
    // Assets.
    t.declare("read_image", {{"path", Text}, {"docPath", OptText}}, Runs::Serial, byPath);
    t.declare("read_model", {{"path", Text}, {"docPath", OptText}}, Runs::Serial, byPath);
    // Async commands go straight to their pool, so an order key would have no effect here.
    t.declare("read_remote_image", {{"url", Text}}, Runs::Async);
    // Keyed by docPath within the "path" group, so saving an image into /n/a.md queues with
    // fs_write on /n/a.md although the argument names differ.
    t.declare("save_document_image", {{"docPath", Text}, {"fileName", OptText}, {"base64", Text}}, Runs::Serial,
              {"path", "docPath"});
    t.declare("save_document_model", {{"docPath", Text}, {"fileName", OptText}, {"base64", Text}}, Runs::Serial,
              {"path", "docPath"});
    t.declare("save_export_asset", {{"exportPath", Text}, {"fileName", Text}, {"base64", Text}}, Runs::Serial,
              {"path", "exportPath"});
    // Files handed in from outside.
    t.declare("take_pending_open", {}, Runs::Serial, {"pending"});
    // Workspace services: each keeps its own order (a cancel after its search, an unwatch after its watch).
    t.declare("search_content", {{"id", Number}, {"root", Text}, {"query", Text}, {"caseSensitive", Bool}},
              Runs::Serial, {"search"});
    // Shares one queue with search_content and so starts only after that handler has returned. A
    // search handler that stayed until the scan ended would hold the cancel back until it was
    // useless.
    t.declare("search_cancel", {}, Runs::Serial, {"search"});
    t.declare("watch_file", {{"path", Text}}, Runs::Serial, {"watch"});
    t.declare("unwatch_file", {}, Runs::Serial, {"watch"});
    t.declare("recent_list", {}, Runs::Serial, {"recent"});
    t.declare("recent_push", {{"path", Text}}, Runs::Serial, {"recent"});
    t.declare("recent_remove", {{"path", Text}}, Runs::Serial, {"recent"});
    // The system clipboard belongs to the main thread.
    t.declare("copy_image_to_clipboard", {{"pngBase64", Text}}, Runs::MainThread);
    t.declare("read_clipboard_image", {}, Runs::MainThread);
    t.declare("read_clipboard_text", {}, Runs::MainThread);
    // File associations.
    t.declare("assoc_status", {});
    // With no thread or key given, the defaults apply: a request worker and the "host" group. The
    // association commands and pdf_can_export_direct therefore run one at a time.
    t.declare("assoc_set_default", {});
    t.declare("assoc_add_open_with", {});
    t.declare("assoc_clear_open_with", {});
    // Print, PDF and window theme.
    t.declare("pdf_can_export_direct", {});
    t.declare("export_pdf", {{"path", Text}}, Runs::Async);
    t.declare("print_webview", {}, Runs::Async);
    // Main-thread commands run inside dispatch itself, without a queue, so a slow handler would
    // stall the window.
    t.declare("set_window_theme", {{"dark", Bool}}, Runs::MainThread);
    // Native menu.
    t.declare("set_menu_labels", {{"labels", Object}}, Runs::MainThread);
    t.declare("set_menu_checked", {{"checked", Array}}, Runs::MainThread);
    t.declare("set_menu_accelerators", {{"accelerators", Object}}, Runs::MainThread);
    t.declare("set_menu_recent", {{"items", Array}}, Runs::MainThread);
    // Platform facilities of the window shell.
    t.declare("dialog_open", {{"directory", Bool}, {"title", OptText}, {"filters", Array}}, Runs::MainThread);
    t.declare("dialog_save", {{"defaultPath", OptText}, {"title", OptText}, {"filters", Array}}, Runs::MainThread);
    t.declare("open_external", {{"url", Text}}, Runs::MainThread);
    t.declare("reveal_in_folder", {{"path", Text}}, Runs::MainThread);
    t.declare("window_set_title", {{"title", Text}}, Runs::MainThread);
    t.declare("window_close", {}, Runs::MainThread);
    t.declare("window_set_close_guard", {{"enabled", Bool}}, Runs::MainThread);
    return t;
}

// Declaring a name again replaces the entry, puts the placeholder handler back and marks it
// unbound, but keeps its first position in names().
void CommandTable::declare(const QString &name, std::vector<ArgSpec> args, Runs runs, OrderKey order)
{
    // Must come before the insert, after which the name would always be found.
    if (!m_commands.contains(name))
        m_order.append(name);
    m_commands.insert(name, Command{name, std::move(args), runs, order, notBuiltYet(name)});
    m_bound.insert(name, false);
}

void CommandTable::bind(const QString &name, Handler handler)
{
    auto it = m_commands.find(name);
    // The assertion stops debug builds on a misspelt name; in release builds the check below
    // ignores the call.
    Q_ASSERT_X(it != m_commands.end(), "CommandTable::bind", qPrintable(name));
    if (it == m_commands.end())
        return;
    it->handler = std::move(handler);
    m_bound.insert(name, true);
}

// Returns null for an unknown name. The pointer refers into the hash and holds only until the
// table is next modified.
const Command *CommandTable::find(const QString &name) const
{
    auto it = m_commands.constFind(name);
    return it == m_commands.constEnd() ? nullptr : &it.value();
}

// False for undeclared names as well as for declared ones without a handler.
bool CommandTable::isBound(const QString &name) const
{
    return m_bound.value(name, false);
}

} // namespace inkora
