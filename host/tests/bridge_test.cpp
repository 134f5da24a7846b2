/*
 * Drives the command bridge through a real dispatcher and compares replies, or the order in which
 * they arrive, with exact expectations. The harness gives the dispatcher a function that posts
 * work to the application object, and the tests then pump the event loop until the reply is in or
 * five seconds have passed. Tests of the shipped commands use the standard table, while tests of
 * decoding, ordering and exceptions bind small stub handlers whose run counts, sleeps and return
 * texts make the dispatcher's behaviour visible. An application object has to exist before a
 * command is dispatched, because posted work is queued on it.
 */
#include "bridge/command_table.h"
#include "bridge/dispatcher.h"
#include "commands/registry.h"
#include "state/app_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace inkora;

namespace {

/// Runs one command through a dispatcher and waits for its answer on this (main) thread.
class BridgeHarness {
public:
    explicit BridgeHarness(CommandTable table = commands::standardTable())
        : dispatcher(std::move(table), state, [this](const QString &e, const Json &p) { events.push_back({e, p}); },
                     [](std::function<void()> fn) {
                         // A queued call runs later from the event loop, even when it is posted
                         // from the main thread, so nothing posted here runs inside the posting
                         // call itself.
                         QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
                     })
    {
    }

    Reply call(const QString &name, const QString &argsJson = QStringLiteral("{}"))
    {
        // Only the exact text "null" is passed on as a JSON null. Other text is parsed as an
        // object, and text that is not a JSON object ends up as {}.
        const QJsonValue args = argsJson == QLatin1String("null")
            ? QJsonValue(QJsonValue::Null)
            : QJsonValue(QJsonDocument::fromJson(argsJson.toUtf8()).object());
        std::optional<Reply> reply;
        dispatcher.dispatch(name, args, [&reply](const Reply &r) { reply = r; });
        QElapsedTimer timer;
        timer.start();
        while (!reply && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // A command that stays silent for five seconds yields the text "timeout", so the test
        // fails on a comparison instead of hanging.
        return reply.value_or(Reply::text("timeout"));
    }

    // Declaration order matters: the dispatcher is built last and destroyed first, so the state it
    // refers to and the list its event sink writes to outlive it.
    AppState state;
    std::vector<std::pair<QString, Json>> events;
    Dispatcher dispatcher;
};

} // namespace

TEST(PendingOpen, LastOneWinsAndTakeEmpties)
{
    BridgeHarness h;
    h.state.pendingOpen.put("/first.md");
    h.state.pendingOpen.put("/second.md");
    // Taking the path also clears it. The first path was overwritten, not queued, so a second take
    // answers null.
    EXPECT_EQ(h.call("take_pending_open").envelope().toText(), R"({"ok":true,"value":"/second.md"})");
    EXPECT_EQ(h.call("take_pending_open").envelope().toText(), R"({"ok":true,"value":null})");
}

TEST(ArgumentDecoding, RejectsMissingAndWronglyTypedKeysBeforeRunning)
{
    struct Case {
        const char *command;
        const char *args;
        const char *message;
    };
    // Each row is wrong in one way, and its other keys are well formed, so the message can only
    // come from that key. The two expectedMtime rows show that neither the text "1" nor the
    // fraction 1.5 counts as an integer.
    const Case cases[] = {
        {"fs_read", "{}", "invalid arguments for command fs_read: missing key path"},
        {"fs_read", R"({"path":3})", "invalid arguments for command fs_read: path must be text"},
        {"fs_write", R"({"path":"a","content":"x","expectedMtime":"1"})",
         "invalid arguments for command fs_write: expectedMtime must be an integer or null"},
        {"fs_write", R"({"path":"a","content":"x","expectedMtime":1.5})",
         "invalid arguments for command fs_write: expectedMtime must be an integer or null"},
        {"search_dir", R"({"path":"a","mdOnly":"yes"})", "invalid arguments for command search_dir: mdOnly must be a boolean"},
        {"set_menu_labels", R"({"labels":[]})", "invalid arguments for command set_menu_labels: labels must be an object"},
        {"set_menu_checked", R"({"checked":{}})", "invalid arguments for command set_menu_checked: checked must be an array"},
        {"search_content", R"({"id":1,"root":"/","query":"q"})",
         "invalid arguments for command search_content: missing key caseSensitive"},
        {"no_such_command", "{}", "unknown command: no_such_command"},
    };
    for (const Case &c : cases) {
        // A fresh harness for each row keeps the cases independent; it lives until the reply has
        // been returned by value.
        const Reply r = BridgeHarness().call(c.command, c.args);
        EXPECT_FALSE(r.ok()) << c.command;
        EXPECT_EQ(r.payload().toString().toStdString(), std::string(c.message)) << c.args;
    }
}

TEST(ArgumentDecoding, OptionalTextAndIntegersMayBeOmittedOrNull)
{
    CommandTable table = CommandTable::standard();
    // The stub holds a reference to this counter, so it is declared before the harness that owns
    // the stub.
    int runs = 0;
    table.bind("fs_write", [&runs](const QJsonObject &, CommandContext &) {
        ++runs;
        return Reply::null();
    });
    BridgeHarness h(std::move(table));
    EXPECT_TRUE(h.call("fs_write", R"({"path":"a","content":""})").ok());
    EXPECT_TRUE(h.call("fs_write", R"({"path":"a","content":"","expectedMtime":null})").ok());
    EXPECT_TRUE(h.call("fs_write", R"({"path":"a","content":"","expectedMtime":-12})").ok());
    // The count proves that all three calls passed decoding and reached the handler: key omitted,
    // key null, and a negative integer.
    EXPECT_EQ(runs, 3);
}

TEST(CommandTable, EveryCommandIsDeclaredAndUnbuiltOnesSaySo)
{
    const QStringList expected{
        "fs_read", "fs_write", "fs_write_bytes", "fs_stat", "authorize_path", "list_dir", "search_dir",
        "read_image", "read_model", "read_remote_image", "save_document_image", "save_document_model",
        "save_export_asset", "take_pending_open", "search_content", "search_cancel", "watch_file",
        "unwatch_file", "recent_list", "recent_push", "recent_remove", "copy_image_to_clipboard",
        "read_clipboard_image", "read_clipboard_text", "assoc_status", "assoc_set_default",
        "assoc_add_open_with", "assoc_clear_open_with", "pdf_can_export_direct", "export_pdf",
        "print_webview", "set_window_theme", "set_menu_labels", "set_menu_checked",
        "set_menu_accelerators", "set_menu_recent"};
    const CommandTable table = commands::standardTable();
    // Only absence is an error here; a name in the table that the list lacks does not fail the
    // test.
    for (const QString &name : expected)
        EXPECT_NE(table.find(name), nullptr) << name.toStdString();

    BridgeHarness h;
    for (const QString &name : table.names()) {
        if (h.dispatcher.table().isBound(name))
            continue;
        const Reply r = h.call(name, "{}");
        // Arguments are decoded before the handler is looked at, so an unbound command with
        // required keys complains about a missing key. Only one that accepts {} gets as far as the
        // "not built yet" text. Both answers must be failures.
        if (!r.payload().toString().contains("missing key")) {
            EXPECT_EQ(r.payload().toString(), name + ": this command is not built yet");
        }
        EXPECT_FALSE(r.ok());
    }
}

TEST(Dispatcher, AsyncCommandsAnswerInAnyOrderAndThrowsBecomeText)
{
    CommandTable table;
    table.declare("slow", {}, Runs::Async);
    table.declare("fast", {}, Runs::Async);
    table.declare("boom", {});
    table.bind("slow", [](const QJsonObject &, CommandContext &) {
        QThread::msleep(200);
        return Reply::value("slow");
    });
    table.bind("fast", [](const QJsonObject &, CommandContext &) { return Reply::value("fast"); });
    // The exception must not escape the dispatcher. It becomes the command name, ": internal
    // error: " and the exception's text, here "boom: internal error: bad".
    table.bind("boom", [](const QJsonObject &, CommandContext &) -> Reply { throw std::runtime_error("bad"); });
    BridgeHarness h(std::move(table));

    std::vector<QString> order;
    // The slow command goes first and sleeps 200 ms, so "fast" can lead the list only if the
    // second command does not wait for the first.
    h.dispatcher.dispatch("slow", QJsonObject(), [&](const Reply &r) { order.push_back(r.payload().toString()); });
    h.dispatcher.dispatch("fast", QJsonObject(), [&](const Reply &r) { order.push_back(r.payload().toString()); });
    QElapsedTimer timer;
    timer.start();
    while (order.size() < 2 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(order, (std::vector<QString>{"fast", "slow"}));

    EXPECT_EQ(h.call("boom").payload().toString(), "boom: internal error: bad");
}

TEST(Dispatcher, ASlowScanHoldsUpNothingButCommandsOnItsOwnPath)
{
    CommandTable table = CommandTable::standard();
    // Atomic because handlers may run on different threads. The read handler turns the flag into
    // its answer, which reveals whether it overlapped the write.
    std::atomic<bool> writing{false};
    table.bind("search_dir", [](const QJsonObject &, CommandContext &) {
        QThread::msleep(400);
        return Reply::value("scan");
    });
    table.bind("fs_write", [&writing](const QJsonObject &, CommandContext &) {
        writing = true;
        QThread::msleep(200);
        writing = false;
        return Reply::value("write");
    });
    table.bind("fs_stat", [](const QJsonObject &args, CommandContext &) { return Reply::value(args.value("path").toString()); });
    table.bind("fs_read", [&writing](const QJsonObject &, CommandContext &) {
        return Reply::value(writing ? "read during the write" : "read after the write");
    });
    BridgeHarness h(std::move(table));

    std::vector<QString> order;
    const auto record = [&](const Reply &r) { order.push_back(r.payload().toString()); };
    h.dispatcher.dispatch("search_dir", QJsonObject{{"path", "/big"}, {"mdOnly", true}}, record);
    h.dispatcher.dispatch("fs_write", QJsonObject{{"path", "/a.md"}, {"content", "x"}}, record);
    h.dispatcher.dispatch("fs_read", QJsonObject{{"path", "/a.md"}}, record);
    h.dispatcher.dispatch("fs_stat", QJsonObject{{"path", "/b.md"}}, record);
    QElapsedTimer timer;
    timer.start();
    while (order.size() < 4 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The stat has its own path and no sleep, so it answers first. The write ends after about 200
    // ms, the read of the same path follows it, and the scan ends at about 400 ms. A read that did
    // not wait would answer "read during the write" and come before "write".
    EXPECT_EQ(order, (std::vector<QString>{"/b.md", "write", "read after the write", "scan"}));
}
