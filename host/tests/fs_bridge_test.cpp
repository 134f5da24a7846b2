// The file, search, watch and recent-files commands as the page reaches them: bound in the
// standard table, answering the exact JSON of their records and of `Wire` errors.

#include "bridge_harness.h"
#include "temp_tree.h"

using namespace inkora;
using inkora::testing::BridgeHarness;
using inkora::testing::TempTree;
using inkora::testing::quoted;

namespace {

// Builds the JSON object of a command's arguments. The values are pasted in as JSON, so the caller
// quotes strings and passes numbers, true and null bare: {"id", "9"} becomes "id":9. The size test
// puts a comma before each pair except the first, when only the brace is there.
QString args(std::initializer_list<std::pair<const char *, QString>> pairs)
{
    QString out = "{";
    for (const auto &[key, json] : pairs)
        out += (out.size() > 1 ? "," : "") + quoted(key) + ":" + json;
    return out + "}";
}

} // namespace

TEST(FileCommandsThroughTheBridge, AreAllBound)
{
    BridgeHarness h;
    // Only the binding is checked here; what the commands answer is left to the tests below. A
    // command missing from the table would be unreachable for the page even if its code works.
    for (const char *name : {"fs_read", "fs_write", "fs_write_bytes", "fs_stat", "authorize_path", "list_dir", "search_dir",
                             "search_content", "search_cancel", "watch_file", "unwatch_file", "recent_list",
                             "recent_push", "recent_remove"})
        EXPECT_TRUE(h.dispatcher.table().isBound(name)) << name;
}

TEST(FileCommandsThroughTheBridge, AnswerRecordsInTheirKeyOrder)
{
    TempTree tree;
    // The file has 3 bytes of byte-order mark, 3 of text and 2 of line ending, which gives the
    // size of 8 in the answers.
    tree.write("docs/a.md", "\xEF\xBB\xBF# A\r\n");
    // A fixed time with a millisecond part makes the whole answer predictable and would expose
    // rounding to seconds.
    tree.setMtime("docs/a.md", 1700000000123);
    tree.mkdir("docs/sub");
    BridgeHarness h;
    const QString docs = quoted(tree.path("docs"));
    const QString a = quoted(tree.path("docs/a.md"));

    // This call has to come first: it grants the folder, and the commands after it depend on that
    // grant. The folder's own size and time differ between machines, so only the start and the end
    // of the answer are compared.
    const QString stat = h.envelope("authorize_path", args({{"path", docs}}));
    EXPECT_TRUE(stat.startsWith(R"({"ok":true,"value":{"path":)" + docs + R"(,"size":)")) << stat.toStdString();
    EXPECT_TRUE(stat.endsWith(R"(,"isDir":true}})")) << stat.toStdString();

    // The byte-order mark reaches the page as the character U+FEFF at the start of the content,
    // and the CRLF stays as it is. The size counts bytes on disk, not characters.
    EXPECT_EQ(h.envelope("fs_read", args({{"path", a}})),
              QString(R"({"ok":true,"value":{"content":"%1# A\r\n","mtime":1700000000123,"size":8}})").arg(QChar(0xFEFF)));
    EXPECT_EQ(h.envelope("fs_stat", args({{"path", a}})),
              R"({"ok":true,"value":{"path":)" + a + R"(,"size":8,"mtime":1700000000123,"isDir":false}})");
    // Folders come before files, so "sub" precedes "a.md" despite the alphabet. The empty folder
    // has no Markdown in it and answers hasMd false.
    EXPECT_EQ(h.envelope("list_dir", args({{"path", docs}})),
              R"({"ok":true,"value":{"entries":[{"name":"sub","path":)" + quoted(tree.path("docs/sub"))
                  + R"(,"isDir":true,"hasMd":false},{"name":"a.md","path":)" + a + R"(,"isDir":false,"hasMd":true}]}})");
    // A file directly in the searched folder has depth 1. The listing and the search run before
    // anything else is written into the folder, since a new file would change their answers.
    EXPECT_EQ(h.envelope("search_dir", args({{"path", docs}, {"mdOnly", "true"}})),
              R"({"ok":true,"value":{"files":[{"name":"a.md","path":)" + a + R"(,"depth":1}],"truncated":false}})");

    // The null time allows a new file to be created. U+FEFF is written back as its 3 bytes, so the
    // size is 3 + 1 + 2 = 6.
    const QString written = h.envelope("fs_write", args({{"path", quoted(tree.path("docs/new.md"))},
                                                         {"content", quoted(QString(QChar(0xFEFF)) + "x\r\n")},
                                                         {"expectedMtime", "null"}}));
    EXPECT_TRUE(written.startsWith(R"({"ok":true,"value":{"path":)" + quoted(tree.path("docs/new.md")) + R"(,"size":6,"mtime":)"))
        << written.toStdString();
    EXPECT_EQ(tree.read("docs/new.md"), "\xEF\xBB\xBFx\r\n");
    EXPECT_TRUE(h.call("fs_write_bytes", args({{"path", quoted(tree.path("docs/out.bin"))}, {"base64", R"("aGk=")"}})).ok());
    EXPECT_EQ(tree.read("docs/out.bin"), "hi");
}

TEST(FileCommandsThroughTheBridge, AnswerWireErrors)
{
    TempTree tree;
    tree.write("docs/a.md", "disk");
    tree.setMtime("docs/a.md", 1700000000123);
    tree.write("secret.md", "s");
    BridgeHarness h;
    // Only "docs" is authorised, with everything in it; secret.md lies next to it.
    h.state.allowedPaths.allow(tree.path("docs"), true);
    // The text of this path starts with the authorised folder, yet it leads out of it. The
    // decision has to rest on the resolved path, while the error repeats the path as given.
    const QString secret = tree.path("docs/../secret.md");

    // The expected time is one millisecond off. The actual time is sent twice, as a number for the
    // page to work with and as text among the message variables.
    EXPECT_EQ(h.envelope("fs_write", args({{"path", quoted(tree.path("docs/a.md"))}, {"content", R"("mine")"},
                                           {"expectedMtime", "1700000000124"}})),
              R"({"ok":false,"error":{"code":"conflict","message":"磁盘文件已被外部修改（期望 mtime 1700000000124，实际 1700000000123）","actualMtime":1700000000123,"vars":{"expected":"1700000000124","actual":"1700000000123"}}})");
    EXPECT_EQ(h.envelope("fs_read", args({{"path", quoted(secret)}})),
              R"({"ok":false,"error":{"code":"not_permitted","message":)" + quoted("路径未获授权，拒绝访问: " + secret)
                  + R"(,"vars":{"path":)" + quoted(secret) + "}}}");
    // "aGk" lacks its closing "=", and the decoder's reason travels to the page as the detail of
    // an io error.
    EXPECT_EQ(h.envelope("fs_write_bytes", args({{"path", quoted(tree.path("docs/b.bin"))}, {"base64", R"("aGk")"}})),
              R"({"ok":false,"error":{"code":"io","message":"decodeBase64 失败: Invalid padding","vars":{"operation":"decodeBase64","detail":"Invalid padding"}}})");
    EXPECT_EQ(h.envelope("fs_read", args({{"path", quoted(tree.path("docs"))}})),
              R"({"ok":false,"error":{"code":"not_a_file","message":)" + quoted("不是普通文件: " + tree.path("docs"))
                  + R"(,"vars":{"path":)" + quoted(tree.path("docs")) + "}}}");
    EXPECT_EQ(h.envelope("list_dir", args({{"path", quoted(tree.path("docs/a.md"))}})),
              R"({"ok":false,"error":{"code":"io","message":"readDir 失败: Not a directory","vars":{"operation":"readDir","detail":"Not a directory"}}})");
    // Arguments of the wrong type never become a file error: the answer is a plain text naming the
    // command and the argument, with no code and no variables.
    EXPECT_EQ(h.envelope("search_content", args({{"id", "-1"}, {"root", quoted(tree.path("docs"))}, {"query", R"("q")"},
                                                 {"caseSensitive", "false"}})),
              R"({"ok":false,"error":"invalid arguments for command search_content: id must be an unsigned integer"})");
}

TEST(FileCommandsThroughTheBridge, SearchStreamsEventsAndCancelAnswersNull)
{
    TempTree tree;
    tree.write("a.md", "first\nthe hit\n");
    BridgeHarness h;
    h.state.allowedPaths.allow(tree.root(), true);
    // The command answers null, and the matches arrive as an event. The blanks around the query
    // are dropped and the case is ignored, so "  HIT " finds "hit".
    EXPECT_EQ(h.envelope("search_content", args({{"id", "9"}, {"root", quoted(tree.root())}, {"query", R"("  HIT ")"},
                                                 {"caseSensitive", "false"}})),
              R"({"ok":true,"value":null})");
    const auto events = h.waitForEvents([](const auto &e) { return !e.empty(); });
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "app://search-results");
    // Line and column count from 1, the hit positions from 0 with the end excluded: in "the hit"
    // the word starts at column 5 and covers 4 up to 7. The id is the caller's own, which lets the
    // page match events to its search.
    EXPECT_EQ(events[0].second.toText(),
              R"({"id":9,"matches":[{"path":)" + quoted(tree.path("a.md"))
                  + R"(,"line":2,"column":5,"text":"the hit","hitStart":4,"hitEnd":7}],"scanned":1,"done":true,"truncated":false})");
    EXPECT_EQ(h.envelope("search_cancel"), R"({"ok":true,"value":null})");
    // After a cancel no search is current, which the state expresses as 0.
    EXPECT_EQ(h.state.searchState.current(), 0u);
}

TEST(FileCommandsThroughTheBridge, WatchReportsWithTheRealIntervalAndUnwatchAnswersNull)
{
    TempTree tree;
    tree.write("doc.md", "d");
    BridgeHarness h;
    h.state.allowedPaths.allow(tree.path("doc.md"), false);
    // The file has to exist when the watch begins; the last call of this test shows the refusal
    // otherwise.
    EXPECT_EQ(h.envelope("watch_file", args({{"path", quoted(tree.path("doc.md"))}})), R"({"ok":true,"value":null})");
    QFile::remove(tree.path("doc.md"));
    // The harness uses the real polling interval here, so the wait gets a longer time limit.
    const auto events = h.waitForEvents([](const auto &e) { return !e.empty(); }, 3000);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "app://fs-changed");
    EXPECT_EQ(events[0].second.toText(),
              R"({"path":)" + quoted(tree.path("doc.md")) + R"(,"exists":false,"mtime":null,"size":null})");
    EXPECT_EQ(h.envelope("unwatch_file"), R"({"ok":true,"value":null})");
    EXPECT_EQ(h.envelope("watch_file", args({{"path", quoted(tree.path("doc.md"))}})),
              R"({"ok":false,"error":{"code":"not_found","message":)" + quoted("路径不存在: " + tree.path("doc.md"))
                  + R"(,"vars":{"path":)" + quoted(tree.path("doc.md")) + "}}}");
}

TEST(FileCommandsThroughTheBridge, RecentFilesRoundTrip)
{
    TempTree tree;
    BridgeHarness h;
    // Points the store at the temporary tree, so the test neither reads nor changes the recent
    // files of the user who runs it.
    h.state.recentStore.dataDir = [&tree] { return tree.path("data"); };
    // No file has been stored yet, and that counts as an empty list, not as an error.
    EXPECT_EQ(h.envelope("recent_list"), R"({"ok":true,"value":{"items":[]}})");
    const Reply pushed = h.call("recent_push", R"({"path":"/nowhere/x.md"})");
    ASSERT_TRUE(pushed.ok());
    const Json &item = pushed.payload().find("items")->items().at(0);
    EXPECT_EQ(item.find("path")->toString(), "/nowhere/x.md");
    // A path that does not exist can still be pushed. It is kept with time 0 and marked as not
    // valid, so the page can show it differently.
    EXPECT_EQ(item.find("mtime")->toInt(), 0);
    EXPECT_GT(item.find("openedAt")->toInt(), 1700000000000);
    EXPECT_FALSE(item.find("valid")->toBool());
    EXPECT_EQ(h.envelope("recent_remove", R"({"path":"/nowhere/x.md"})"), R"({"ok":true,"value":{"items":[]}})");
    // Removing the last entry writes an empty list and leaves the file in place.
    EXPECT_EQ(tree.read("data/recent-files.json"), "[]");
}
