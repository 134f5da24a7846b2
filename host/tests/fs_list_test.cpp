// Folder listing and the bounded folder scan, on real trees.

#include "temp_tree.h"

#include "commands/fs_list.h"
#include "state/allowed_paths.h"

using namespace inkora;
using namespace inkora::commands::fs;
using inkora::testing::TempTree;
using inkora::testing::errorOf;

namespace {

// Flattens the entries to strings such as "Dist/" or "a.md md" and keeps their order, so one
// vector comparison checks names, order, folder flag and Markdown flag together.
std::vector<std::string> namesOf(const std::vector<DirEntry> &entries)
{
    std::vector<std::string> out;
    for (const DirEntry &e : entries)
        out.push_back(e.name.toStdString() + (e.isDir ? "/" : "") + (e.hasMd ? " md" : ""));
    return out;
}

// A count of 2000 with "md" gives f0000.md to f1999.md. Each arg() fills the lowest-numbered
// marker left, so folder, index and extension must be passed in that order.
void fillFiles(TempTree &tree, const QString &folder, int count, const char *extension)
{
    for (int i = 0; i < count; ++i)
        tree.write(QStringLiteral("%1/f%2.%3").arg(folder).arg(i, 4, 10, QLatin1Char('0')).arg(extension), "");
}

} // namespace

TEST(ListDir, FoldersFirstThenLowerCasedNamesWithLinksAsWhatTheyAre)
{
    TempTree tree;
    for (const char *file : {"B.md", "a.md", "README.MD", ".md", ".hidden.markdown", "notes.txt"})
        tree.write(QString("top/") + file, "");
    // Dist and dist are both made because only the lower-case spelling is skipped; this needs a
    // case-sensitive file system.
    for (const char *folder : {"z", "Dist", "notes.md", ".git", "node_modules", "target", "dist"})
        tree.mkdir(QString("top/") + folder);
    tree.write("top/z/.git", "a file named like the skipped folder");
    tree.link(tree.path("top/z"), "top/lnk");
    AllowedPaths allowed;
    allowed.allow(tree.root(), true);

    const Result<ListDirResult> top = listDir(allowed, tree.path("top"));
    ASSERT_TRUE(top.ok());
    // Names compare lower-cased, so a.md precedes B.md and README.MD comes last. The bare name .md
    // gets no Markdown flag, and lnk stands among the files although it leads to a folder.
    EXPECT_EQ(namesOf(top.value().entries),
              (std::vector<std::string>{"Dist/", "notes.md/", "z/", ".hidden.markdown md", ".md", "a.md md", "B.md md",
                                        "lnk", "notes.txt", "README.MD md"}));
    EXPECT_EQ(top.value().entries.front().path, tree.path("top/Dist"));
    // The skip applies to folders only: z/.git is a regular file and stays listed.
    EXPECT_EQ(namesOf(listDir(allowed, tree.path("top/z")).value().entries), std::vector<std::string>{".git"});
    // Entry paths are built from the canonical folder, even when listed through a link.
    EXPECT_EQ(listDir(allowed, tree.path("top/lnk")).value().entries.front().path, tree.path("top/z/.git"));
}

TEST(ListDir, ErrorsCarryThePathAsGivenOrTheFailedStep)
{
    TempTree tree;
    tree.write("file.md", "");
    AllowedPaths allowed;
    // With no entry yet, the refusal does not reveal that the path is a file; the same call gets
    // further once the root is allowed.
    EXPECT_EQ(errorOf(listDir(allowed, tree.path("file.md"))), FsError::notPermitted(tree.path("file.md")));
    allowed.allow(tree.root(), true);
    EXPECT_EQ(errorOf(listDir(allowed, tree.path("file.md"))), FsError::io("readDir", "Not a directory"));
    EXPECT_EQ(errorOf(listDir(allowed, tree.path("missing"))), FsError::notFound(tree.path("missing")));
}

// The scan keeps at most 2000 files and sets truncated only when something is left out: 2000 files
// are complete, while 2001 return 2000 with the flag.
TEST(SearchDir, StopsAtTheFileLimitAndSaysSo)
{
    TempTree tree;
    fillFiles(tree, "exact", 2000, "md");
    fillFiles(tree, "over", 2001, "md");
    fillFiles(tree, "mixed", 1999, "md");
    fillFiles(tree, "mixed/sub", 2, "txt");
    AllowedPaths allowed;
    allowed.allow(tree.root(), true);

    const SearchDirResult exact = searchDir(allowed, tree.path("exact"), true).value();
    EXPECT_EQ(exact.files.size(), 2000u);
    EXPECT_FALSE(exact.truncated);
    const SearchDirResult over = searchDir(allowed, tree.path("over"), true).value();
    EXPECT_EQ(over.files.size(), 2000u);
    EXPECT_TRUE(over.truncated);
    // Non-Markdown files count toward the limit when every file is wanted.
    EXPECT_FALSE(searchDir(allowed, tree.path("mixed"), true).value().truncated);
    // 1999 Markdown files plus 2 text files make 2001, one past the limit.
    EXPECT_TRUE(searchDir(allowed, tree.path("mixed"), false).value().truncated);
}

TEST(SearchDir, GoesEightFolderLevelsDownSkipsFixedNamesAndSortsByDepth)
{
    TempTree tree;
    QString chain = "scan";
    // Each file is named for its own depth, with files directly in scan at depth 1: d8 holds
    // at9.md, the deepest one reached, and d9 holds at10.md.
    for (int level = 1; level <= 9; ++level) {
        chain += QStringLiteral("/d%1").arg(level);
        tree.write(chain + QStringLiteral("/at%1.md").arg(level + 1), "");
    }
    tree.write("scan/Zeta.md", "");
    tree.write("scan/alpha.md", "");
    tree.write("scan/plain.txt", "");
    tree.write("scan/.git/hidden.md", "");
    tree.write("scan/node_modules/x.md", "");
    tree.write("scan/Dist/kept.md", "");
    tree.link(tree.path("scan/d1"), "scan/link.md");
    AllowedPaths allowed;
    allowed.allow(tree.root(), true);

    const SearchDirResult r = searchDir(allowed, tree.path("scan"), true).value();
    std::vector<std::string> found;
    for (const FoundFile &f : r.files)
        found.push_back(f.name.toStdString() + "@" + std::to_string(f.depth));
    // Depth sorts first, then the lower-cased name. link.md counts as a file and is not followed,
    // or the files under d1 would appear twice.
    EXPECT_EQ(found, (std::vector<std::string>{"alpha.md@1", "link.md@1", "Zeta.md@1", "at2.md@2", "kept.md@2",
                                               "at3.md@3", "at4.md@4", "at5.md@5", "at6.md@6", "at7.md@7",
                                               "at8.md@8", "at9.md@9"}));
    // Only 12 files are found, so the flag comes from the unvisited d9, not from the file limit.
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.files.front().path, tree.path("scan/alpha.md"));

    // Depth counts from the folder given, so d7 to d9 are within reach here and yield at8.md,
    // at9.md and at10.md.
    const SearchDirResult all = searchDir(allowed, tree.path("scan/d1/d2/d3/d4/d5/d6/d7"), false).value();
    EXPECT_FALSE(all.truncated);
    EXPECT_EQ(all.files.size(), 3u);
}

TEST(SearchDir, AFileIsAnEmptyScanAndRefusalsCarryThePathAsGiven)
{
    TempTree tree;
    tree.write("file.md", "");
    AllowedPaths allowed;
    EXPECT_EQ(errorOf(searchDir(allowed, tree.path("file.md"), true)), FsError::notPermitted(tree.path("file.md")));
    allowed.allow(tree.path("file.md"), false);
    const SearchDirResult r = searchDir(allowed, tree.path("file.md"), true).value();
    EXPECT_TRUE(r.files.empty());
    EXPECT_FALSE(r.truncated);
    // No entry covers gone, yet the answer is NotFound: a missing path is reported as missing even
    // without permission.
    EXPECT_EQ(errorOf(searchDir(allowed, tree.path("gone"), false)), FsError::notFound(tree.path("gone")));
}
