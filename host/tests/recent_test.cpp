// The recent-files list against a real data folder in a temporary directory.

#include "temp_tree.h"

#include "commands/recent.h"

using namespace inkora;
using namespace inkora::commands::recent;
using inkora::testing::TempTree;
using inkora::testing::errorOf;
using inkora::testing::outcome;

namespace {

// A private temporary tree and a store that keeps its list inside it. The lambda captures this, so
// a Fixture must stay where it was constructed and outlive any store that copies its dataDir.
struct Fixture {
    TempTree tree;
    RecentStore store;
    Fixture()
    {
        // Only names the folder and does not create it, so the tests can see which operation
        // brings it into being.
        store.dataDir = [this] { return tree.path("data/com.inkora.app"); };
    }
    QString file() const { return tree.path("data/com.inkora.app/recent-files.json"); }
    QByteArray fileBytes() const { return tree.read("data/com.inkora.app/recent-files.json"); }
};

// The listed paths in order. A failed result becomes a single element holding its outcome text, so
// a comparison fails with the reason shown instead of reading a value that is not there.
std::vector<std::string> pathsOf(const Result<RecentListResult> &r)
{
    std::vector<std::string> out;
    if (!r.ok()) {
        out.push_back(outcome(r));
        return out;
    }
    for (const RecentItem &item : r.value().items)
        out.push_back(item.entry.path.toStdString());
    return out;
}

} // namespace

TEST(Recent, FirstListIsEmptyAndCreatesNothing)
{
    Fixture f;
    EXPECT_TRUE(recentList(f.store).value().items.empty());
    // Checks the parent folder, so creating even part of the path while listing would fail here.
    EXPECT_FALSE(QFileInfo::exists(f.tree.path("data")));
}

TEST(Recent, PushPutsTheFileFirstOnceAndWritesCompactJson)
{
    Fixture f;
    const QString a = f.tree.write("a.md", "a");
    f.tree.setMtime("a.md", 1700000000123);
    const QString gone = f.tree.path("never-there.md");
    ASSERT_TRUE(recentPush(f.store, a, 10).ok());
    ASSERT_TRUE(recentPush(f.store, gone, 11).ok());
    const Result<RecentListResult> r = recentPush(f.store, a, 12);
    ASSERT_TRUE(r.ok()) << outcome(r);
    // The second push of a moves it back to the front and replaces openedAt 10 with 12, leaving
    // two items, not three. The file that never existed is still listed, with mtime 0 and valid
    // false.
    EXPECT_EQ(r.value().items, (std::vector<RecentItem>{{{a, 1700000000123, 12}, true}, {{gone, 0, 11}, false}}));
    // The stored form has no valid key; only the reply below carries it, since it describes the
    // disk at the time of asking.
    EXPECT_EQ(f.fileBytes(), (R"([{"path":")" + a + R"(","mtime":1700000000123,"openedAt":12},{"path":")" + gone
                              + R"(","mtime":0,"openedAt":11}])")
                                 .toUtf8());
    EXPECT_EQ(toJson(r.value()).toText(), R"({"items":[{"path":")" + a + R"(","mtime":1700000000123,"openedAt":12,"valid":true},{"path":")"
                                              + gone + R"(","mtime":0,"openedAt":11,"valid":false}]})");
}

TEST(Recent, KeepsTwentyNewestAndDropsTheOldest)
{
    Fixture f;
    // One push more than the limit: 21.md ends up first, 2.md last, and 1.md falls out. None of
    // these files exist, so missing files take up places too.
    for (int i = 1; i <= 21; ++i)
        ASSERT_TRUE(recentPush(f.store, f.tree.path(QStringLiteral("%1.md").arg(i)), i).ok());
    const std::vector<std::string> paths = pathsOf(recentList(f.store));
    ASSERT_EQ(paths.size(), kLimit);
    EXPECT_EQ(paths.front(), f.tree.path("21.md").toStdString());
    EXPECT_EQ(paths.back(), f.tree.path("2.md").toStdString());
    // A fresh process reads the same list back from the file.
    RecentStore reloaded;
    // Only the folder lookup is shared. The new store has no cached list, so equal paths can only
    // have come from the file.
    reloaded.dataDir = f.store.dataDir;
    EXPECT_EQ(pathsOf(recentList(reloaded)), paths);
}

TEST(Recent, OneEntryPerFileWhateverItsSpelling)
{
    Fixture f;
    const QString real = f.tree.write("real.md", "r");
    const QString alias = f.tree.link(real, "alias.md");
    const QString dotted = f.tree.path("sub/../real.md");
    // The file system can follow sub/../real.md only if sub exists, so it is made before the first
    // push.
    f.tree.mkdir("sub");
    ASSERT_TRUE(recentPush(f.store, real, 1).ok());
    // A symlink and a dotted path name the same file, so each push replaces the entry and keeps
    // the spelling used last. The removal at the end uses the alias although the entry is then
    // spelled as the real path.
    EXPECT_EQ(pathsOf(recentPush(f.store, alias, 2)), std::vector<std::string>{alias.toStdString()});
    EXPECT_EQ(pathsOf(recentPush(f.store, dotted, 3)), std::vector<std::string>{dotted.toStdString()});
    EXPECT_EQ(pathsOf(recentPush(f.store, real, 4)), std::vector<std::string>{real.toStdString()});
    EXPECT_EQ(pathsOf(recentRemove(f.store, alias)), std::vector<std::string>{});
}

TEST(Recent, RemovingAnUnknownPathStillRewritesTheFile)
{
    Fixture f;
    ASSERT_TRUE(recentPush(f.store, "/x.md", 1).ok());
    const QByteArray written = f.fileBytes();
    f.tree.write("data/com.inkora.app/recent-files.json", "edited elsewhere"); // not noticed once loaded
    EXPECT_EQ(pathsOf(recentRemove(f.store, "/not-listed.md")), std::vector<std::string>{"/x.md"});
    // The bytes match the first write, so the removal wrote out the list held in memory over the
    // outside edit, even though it had nothing to remove.
    EXPECT_EQ(f.fileBytes(), written);
}

TEST(Recent, ABrokenFileCountsAsEmptyAndIsOverwrittenByTheNextPush)
{
    // In turn: bad syntax, an object where an array belongs, bytes that are not UTF-8, a missing
    // openedAt, a string mtime and a fractional mtime. Each gives an empty list, not an error, and
    // the next push leaves only its own entry.
    for (const QByteArray &broken : {QByteArray("{not json"), QByteArray("{\"path\":\"/a\"}"), QByteArray("\xFF\xFE[]"),
                                     QByteArray(R"([{"path":"/a","mtime":1}])"),
                                     QByteArray(R"([{"path":"/a","mtime":"1","openedAt":2}])"),
                                     QByteArray(R"([{"path":"/a","mtime":1.5,"openedAt":2}])")}) {
        Fixture f;
        f.tree.write("data/com.inkora.app/recent-files.json", broken);
        EXPECT_TRUE(recentList(f.store).value().items.empty()) << broken.toStdString();
        ASSERT_TRUE(recentPush(f.store, "/new.md", 7).ok());
        EXPECT_EQ(f.fileBytes(), R"([{"path":"/new.md","mtime":0,"openedAt":7}])");
    }
    // Unknown keys and a different key order are accepted, unlike missing or wrongly typed fields.
    const std::optional<std::vector<RecentEntry>> extra =
        parseEntries(R"([{"openedAt":2,"extra":true,"path":"/a","mtime":1}])");
    ASSERT_TRUE(extra);
    EXPECT_EQ(*extra, (std::vector<RecentEntry>{{"/a", 1, 2}}));
}

TEST(Recent, FailuresNameTheirStepAndLeaveTheCacheAsItWas)
{
    {
        Fixture f;
        f.store.dataDir = [] { return QString(); };
        EXPECT_EQ(errorOf(recentList(f.store)).operation(), "resolveConfigDir");
        EXPECT_EQ(errorOf(recentPush(f.store, "/a.md", 1)).operation(), "resolveConfigDir");
    }
    {
        Fixture f;
        // A directory in place of the file makes reading fail. The push reports readRecent too,
        // because it loads the list before changing it.
        f.tree.mkdir("data/com.inkora.app/recent-files.json");
        EXPECT_EQ(errorOf(recentList(f.store)), FsError::io("readRecent", "Is a directory"));
        EXPECT_EQ(errorOf(recentPush(f.store, "/a.md", 1)), FsError::io("readRecent", "Is a directory"));
    }
    {
        Fixture f;
        // A plain file blocks the folder path. Loading treats that as no list yet, so the push
        // gets as far as creating the folder and fails there.
        f.tree.write("data", "a file where the folder should be");
        EXPECT_EQ(errorOf(recentPush(f.store, "/a.md", 1)), FsError::io("createConfigDir", "Not a directory"));
        EXPECT_TRUE(recentList(f.store).value().items.empty());
    }
    {
        Fixture f;
        ASSERT_TRUE(recentPush(f.store, "/kept.md", 1).ok());
        // The first push has filled the cache, so swapping the file for a directory now breaks
        // only the write. Neither the added nor the removed entry may show up in the list
        // afterwards.
        QFile::remove(f.file());
        f.tree.mkdir("data/com.inkora.app/recent-files.json");
        EXPECT_EQ(errorOf(recentPush(f.store, "/b.md", 2)), FsError::io("writeRecent", "Is a directory"));
        EXPECT_EQ(errorOf(recentRemove(f.store, "/kept.md")), FsError::io("writeRecent", "Is a directory"));
        EXPECT_EQ(pathsOf(recentList(f.store)), std::vector<std::string>{"/kept.md"});
    }
    {
        Fixture f;
        // A lone high surrogate has no UTF-8 form. The push must fail before it touches the disk,
        // so no file appears.
        const QString unpaired = QStringLiteral("/bad") + QChar(0xD800) + QStringLiteral(".md");
        EXPECT_EQ(errorOf(recentPush(f.store, unpaired, 1)), FsError::io("serializeRecent", "a path is not valid Unicode"));
        EXPECT_TRUE(recentList(f.store).value().items.empty());
        EXPECT_FALSE(QFileInfo::exists(f.file()));
    }
}
