/*
 * Sends the menu commands through a real dispatcher as JSON and reads the outcome back from the
 * menu bar that was installed. A command stores its change in the application state and queues a
 * rebuild; the rebuild runs from the Qt event loop, makes a new bar from that state and hands it
 * to the harness, which keeps it for inspection. Menu choices travel the other way, from a
 * triggered action to the recorded events. Each test makes its own harness, so no state carries
 * over, and a test has to let the event loop run before it looks at the bar.
 */
#include "bridge/dispatcher.h"
#include "commands/menu.h"
#include "commands/registry.h"
#include "menu/menu_bar.h"
#include "menu_test_support.h"
#include "state/app_state.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMenuBar>

#include <gtest/gtest.h>

using namespace inkora;

namespace {

/// The menu commands bound as the host binds them, with a menu host that keeps the installed bar.
class MenuHarness {
public:
    MenuHarness()
        : dispatcher(commands::standardTable(), state,
                     [this](const QString &e, const Json &p) { events.push_back({e, p}); },
                     [](std::function<void()> fn) {
                         // The queued connection keeps the function from running inside the
                         // dispatch itself. It waits until a test processes events, which makes
                         // the gap between an answer and the rebuild observable.
                         QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
                     })
    {
        menu::MenuHost host;
        host.handlers = commands::menu::pageHandlers(dispatcher.context().emitEvent, {});
        // An empty string means the bar was taken, any other text is the error. The failure path
        // returns before the move, so the previous bar stays in place and the refused one is
        // destroyed with the parameter.
        host.install = [this](std::unique_ptr<QMenuBar> bar) {
            if (!installFailure.isEmpty())
                return installFailure;
            installed = std::move(bar);
            ++installs;
            return QString();
        };
        // Held by a raw pointer so that a test can delete it early and see how the bound commands
        // behave without it.
        rebuilder = new commands::menu::MenuRebuilder(state, std::move(host));
        commands::menu::bind(dispatcher.table(), *rebuilder);
        rebuilder->rebuildNow(); // the menu installed at start-up
        // The start-up rebuild has counted one install; starting again from zero lets a test count
        // only the rebuilds it causes.
        installs = 0;
    }

    // Runs before the members are destroyed, so the rebuilder goes while the state it was given
    // still exists. Deleting null does nothing, which a test that has already deleted the
    // rebuilder and cleared the pointer relies on.
    ~MenuHarness() { delete rebuilder; }

    /// Runs a command and waits for its answer; the rebuild it queued has run by then.
    Reply call(const QString &name, const char *argsJson)
    {
        std::optional<Reply> reply;
        dispatcher.dispatch(name, QJsonDocument::fromJson(argsJson).object(), [&reply](const Reply &r) { reply = r; });
        QElapsedTimer timer;
        timer.start();
        // Pumps events in slices of up to 10 ms for about 5 seconds. If no answer comes, the
        // caller gets the text "timeout", so its comparison fails instead of the test hanging.
        while (!reply && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return reply.value_or(Reply::text("timeout"));
    }

    void expectOk(const QString &name, const char *argsJson)
    {
        // Compares the whole envelope, so a command that succeeds but returns a value other than
        // null fails here too.
        EXPECT_EQ(call(name, argsJson).envelope().toText(), R"({"ok":true,"value":null})") << qPrintable(name);
    }

    const Json &entry(const QString &id) const
    {
        static const Json missing;
        // The snapshot is kept in a member because the returned reference points into it. The
        // reference is good only until the next call, which overwrites the snapshot.
        shown = menu::snapshot(*installed);
        const Json *found = inkora::testing::menuEntry(shown, id);
        return found ? *found : missing;
    }

    QString label(const QString &id) const { return entry(id).find("label")->toString(); }

    QStringList checkedIds() const
    {
        QStringList ids;
        collectChecked(menu::snapshot(*installed), ids);
        return ids;
    }

    // Gives one "id|label" text per entry, with "|disabled" added when it cannot be chosen, so an
    // empty list reads "recentEmpty|（无最近文件）|disabled".
    QStringList recentEntries() const
    {
        QStringList out;
        for (const Json &e : entry("recent").find("items")->items())
            out << e.find("id")->toString() + QLatin1Char('|') + e.find("label")->toString()
                    + (e.find("enabled")->toBool() ? QString() : QStringLiteral("|disabled"));
        return out;
    }

    AppState state;
    std::vector<std::pair<QString, Json>> events;
    Dispatcher dispatcher;
    commands::menu::MenuRebuilder *rebuilder = nullptr;
    std::unique_ptr<QMenuBar> installed;
    int installs = 0;
    QString installFailure; ///< when set, installing answers this error

private:
    // Adds an entry before descending into its items, so the ids come out in menu order whatever
    // order a command named them in.
    static void collectChecked(const Json &entries, QStringList &ids)
    {
        for (const Json &e : entries.items()) {
            if (e.find("checked")->toBool())
                ids << e.find("id")->toString();
            if (const Json *items = e.find("items"))
                collectChecked(*items, ids);
        }
    }

    mutable Json shown;
};

} // namespace

// "save" is not a check item and "noSuchItem" matches nothing, so both are dropped without an
// error. "themeDark" comes before "langEn" because the view menu precedes the language menu.
TEST(MenuCommands, CheckedIdsShowAfterTheRebuild)
{
    MenuHarness h;
    EXPECT_TRUE(h.checkedIds().isEmpty());
    h.expectOk("set_menu_checked", R"({"checked":["editMode","langEn","themeDark","save","noSuchItem"]})");
    EXPECT_EQ(h.checkedIds(), QStringList({"editMode", "themeDark", "langEn"}));
    h.expectOk("set_menu_checked", R"({"checked":[]})");
    EXPECT_TRUE(h.checkedIds().isEmpty());
}

TEST(MenuCommands, RecentSubmenuWithAndWithoutEntries)
{
    MenuHarness h;
    EXPECT_EQ(h.recentEntries(), QStringList({"recentEmpty|（无最近文件）|disabled"}));

    h.expectOk("set_menu_recent",
               R"({"items":[{"id":"recent:/notes/b.md","label":"b.md"},{"id":"recent:/a/R&D.md","label":"R&D.md"}]})");
    EXPECT_EQ(h.recentEntries(), QStringList({"recent:/notes/b.md|b.md", "recent:/a/R&D.md|R&D.md"}));

    // Choosing an entry tells the page its id, as a JSON string.
    menu::findAction(*h.installed, "recent:/a/R&D.md")->trigger();
    menu::findAction(*h.installed, "formatBold")->trigger();
    menu::findAction(*h.installed, "langEn")->trigger();
    QCoreApplication::processEvents();
    // An assertion rather than an expectation, since the lines below index the vector and must not
    // run on a shorter one.
    ASSERT_EQ(h.events.size(), 3u);
    EXPECT_EQ(h.events[0].first, QStringLiteral("app://menu"));
    EXPECT_EQ(h.events[0].second.toText(), QStringLiteral(R"("recent:/a/R&D.md")"));
    EXPECT_EQ(h.events[1].second.toText(), QStringLiteral(R"("formatBold")"));
    EXPECT_EQ(h.events[2].second.toText(), QStringLiteral(R"("langEn")"));

    // The placeholder follows the labels too.
    h.expectOk("set_menu_labels", R"j({"labels":{"recentEmpty":"(No recent files)"}})j");
    // Emptying the list brings the placeholder back, now with the label stored by the command
    // before.
    h.expectOk("set_menu_recent", R"({"items":[]})");
    EXPECT_EQ(h.recentEntries(), QStringList({"recentEmpty|(No recent files)|disabled"}));
}

TEST(MenuCommands, LabelsStayForLaterRebuildsAndAnEmptyMapMeansTheDefaults)
{
    MenuHarness h;
    h.expectOk("set_menu_labels", R"({"labels":{"file":"File","save":"Save","noSuchItem":"x"}})");
    // Changes something unrelated to force another rebuild; the labels set before it have to
    // survive that.
    h.expectOk("set_menu_checked", R"({"checked":["editMode"]})");
    EXPECT_EQ(h.label("file"), QStringLiteral("File"));
    EXPECT_EQ(h.label("save"), QStringLiteral("Save"));
    EXPECT_EQ(h.label("open"), QStringLiteral("打开…"));

    h.expectOk("set_menu_labels", R"({"labels":{}})");
    h.expectOk("set_menu_recent", R"({"items":[]})");
    EXPECT_EQ(h.label("file"), QStringLiteral("文件"));
    EXPECT_EQ(h.label("save"), QStringLiteral("保存"));
}

// A null removes the shortcut, a text replaces it, and "helpAbout" takes none even when one is
// given. The empty map that follows replaces all three entries, so "save" is back at Ctrl+S and
// "open" at Ctrl+O.
TEST(MenuCommands, AcceleratorsReplaceTheWholeMap)
{
    MenuHarness h;
    auto shortcut = [&h](const char *id) { return h.entry(id).find("shortcut")->toString(); };
    h.expectOk("set_menu_accelerators", R"({"accelerators":{"save":null,"open":"CmdOrCtrl+Shift+J","helpAbout":"CmdOrCtrl+J"}})");
    EXPECT_EQ(shortcut("save"), QString());
    EXPECT_EQ(shortcut("open"), QStringLiteral("Ctrl+Shift+J"));
    EXPECT_EQ(shortcut("helpAbout"), QString());
    h.expectOk("set_menu_accelerators", R"({"accelerators":{}})");
    EXPECT_EQ(shortcut("save"), QStringLiteral("Ctrl+S"));
    EXPECT_EQ(shortcut("open"), QStringLiteral("Ctrl+O"));
}

TEST(MenuCommands, CommandsAnswerBeforeTheRebuildAndABurstRebuildsOnce)
{
    MenuHarness h;
    // Handlers on the main thread answer at once; the rebuild waits for the event loop.
    std::vector<Reply> replies;
    for (const auto &[name, args] : std::vector<std::pair<const char *, const char *>>{
             {"set_menu_labels", R"({"labels":{"help":"Help"}})"},
             {"set_menu_checked", R"({"checked":["langZh"]})"},
             {"set_menu_accelerators", R"({"accelerators":{"save":null}})"},
             {"set_menu_recent", R"({"items":[{"id":"recent:/x.md","label":"x.md"}]})"}})
        h.dispatcher.dispatch(name, QJsonDocument::fromJson(args).object(), [&replies](const Reply &r) { replies.push_back(r); });
    EXPECT_EQ(h.installs, 0);
    while (replies.size() < 4)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // One more pass gives a surplus rebuild the chance to run, so that the count of one below
    // means something.
    QCoreApplication::processEvents();
    for (const Reply &r : replies)
        EXPECT_TRUE(r.ok());
    EXPECT_EQ(h.installs, 1);
    EXPECT_EQ(h.label("help"), QStringLiteral("Help"));
    EXPECT_EQ(h.checkedIds(), QStringList({"langZh"}));
    EXPECT_EQ(h.entry("save").find("shortcut")->toString(), QString());
    EXPECT_EQ(h.recentEntries(), QStringList({"recent:/x.md|x.md"}));
}

TEST(MenuCommands, MalformedElementsAreRejectedBeforeAnyChange)
{
    struct Case {
        const char *command;
        const char *args;
        const char *message;
    };
    // The first two "set_menu_recent" style mistakes to look for are late ones: a good element
    // comes first in several cases, for example items[0] is complete and items[1] lacks its label,
    // so applying elements while checking them would leave a partial change behind.
    const Case cases[] = {
        {"set_menu_labels", R"({"labels":{"file":"File","save":3}})",
         "invalid arguments for command set_menu_labels: labels.save must be text"},
        {"set_menu_checked", R"({"checked":["editMode",1]})",
         "invalid arguments for command set_menu_checked: checked[1] must be text"},
        {"set_menu_accelerators", R"({"accelerators":{"save":false}})",
         "invalid arguments for command set_menu_accelerators: accelerators.save must be text or null"},
        {"set_menu_recent", R"({"items":[{"id":"recent:/a.md","label":"a.md"},{"id":"recent:/b.md"}]})",
         "invalid arguments for command set_menu_recent: missing key items[1].label"},
        {"set_menu_recent", R"({"items":[{"id":"recent:/a.md","label":7}]})",
         "invalid arguments for command set_menu_recent: items[0].label must be text"},
        {"set_menu_recent", R"({"items":["recent:/a.md"]})",
         "invalid arguments for command set_menu_recent: items[0] must be an object"},
    };
    MenuHarness h;
    // Stores a valid entry first, so the test can tell a list left alone from one that was
    // cleared.
    h.expectOk("set_menu_recent", R"({"items":[{"id":"recent:/kept.md","label":"kept.md"}]})");
    h.installs = 0;
    for (const Case &c : cases) {
        const Reply r = h.call(c.command, c.args);
        EXPECT_EQ(r.envelope().toText(), Json::object({{"ok", false}, {"error", c.message}}).toText()) << c.args;
    }
    // Runs whatever a rejected command might have queued before the installs are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(h.installs, 0);
    EXPECT_TRUE(h.state.menuLabels.get().isEmpty());
    EXPECT_TRUE(h.state.menuChecked.get().isEmpty());
    EXPECT_TRUE(h.state.menuAccelerators.get().isEmpty());
    EXPECT_EQ(h.state.menuRecent.get(), (QList<RecentMenuItem>{{"recent:/kept.md", "kept.md"}}));
}

TEST(MenuCommands, WithoutTheWindowTheyFailAndChangeNothing)
{
    MenuHarness h;
    delete h.rebuilder;
    // Cleared so that the harness destructor does not delete the rebuilder a second time.
    h.rebuilder = nullptr;
    const Reply r = h.call("set_menu_checked", R"({"checked":["editMode"]})");
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.payload().toString(),
              QStringLiteral("set_menu_checked: cannot hand the menu change to the main thread: the window is gone"));
    EXPECT_TRUE(h.state.menuChecked.get().isEmpty());
}

// The command still answers ok, because storing the change and installing the bar succeed or fail
// separately.
TEST(MenuCommands, AFailedInstallKeepsTheOldMenuAndTheNewStateAndIsLogged)
{
    MenuHarness h;
    h.installFailure = QStringLiteral("no window\nto take it");
    ::testing::internal::CaptureStderr();
    h.expectOk("set_menu_checked", R"({"checked":["langEn"]})");
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The line break inside the error text is logged as a space, which keeps the message on one
    // line.
    EXPECT_EQ(log, "set_menu_labels: 应用菜单失败 no window to take it\n");
    EXPECT_TRUE(h.checkedIds().isEmpty());
    EXPECT_EQ(h.state.menuChecked.get(), QSet<QString>({"langEn"}));

    // The next change that installs shows everything set so far.
    h.installFailure.clear();
    // Sets only a label, yet the check mark stored during the failed install appears too, since a
    // rebuild reads the whole state.
    h.expectOk("set_menu_labels", R"j({"labels":{"langEn":"English (US)"}})j");
    EXPECT_EQ(h.checkedIds(), QStringList({"langEn"}));
    EXPECT_EQ(h.label("langEn"), QStringLiteral("English (US)"));
}
