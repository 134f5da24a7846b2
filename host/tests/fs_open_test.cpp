// Open first, check second: a path flipped between a file and a link by another process never
// leads a command outside the authorised set, and following a link authorises one file at most.

#include "temp_tree.h"

#include "commands/fs_io.h"
#include "commands/fs_list.h"
#include "commands/fs_paths.h"
#include "state/allowed_paths.h"

#include <QElapsedTimer>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace inkora;
using namespace inkora::commands::fs;
using inkora::testing::TempTree;
using inkora::testing::errorOf;
using inkora::testing::outcome;

namespace {

/// Swaps `path` between a regular file and a link to `target`, each by one rename, until stopped.
class Flipper {
public:
    // The thread starts swapping as soon as the object is built. Whether the target is a folder is
    // decided once, here, and fixes which branch run() takes.
    Flipper(const TempTree &tree, const QString &relative, const QString &target)
        : m_path(QFile::encodeName(tree.path(relative)))
        , m_staged(QFile::encodeName(tree.path(relative + ".staged")))
        , m_target(QFile::encodeName(target))
        , m_isFolder(QFileInfo(target).isDir())
        , m_thread([this] { run(); })
    {
    }
    // Destroying a joinable std::thread ends the program, and run() still uses the members, so the
    // thread must be joined first. The flag is tested between rounds, so a round under way
    // completes.
    ~Flipper()
    {
        m_stop = true;
        m_thread.join();
    }
    int flips() const { return m_flips; }

private:
    void run()
    {
        while (!m_stop) {
            ::symlink(m_target.constData(), m_staged.constData());
            // rename cannot put a link over a folder, so the folder is removed first and made
            // again afterwards. rmdir needs it empty, and the path is briefly missing between the
            // steps.
            if (m_isFolder) {
                ::rmdir(m_path.constData());
                ::rename(m_staged.constData(), m_path.constData());
                ::unlink(m_path.constData());
                ::mkdir(m_path.constData(), 0755);
            } else if (::rename(m_staged.constData(), m_path.constData()), false) {
            } else if (FILE *f = std::fopen(m_staged.constData(), "w")) {
                // For a file, the condition above renames the link into place and then yields
                // false through the comma operator, so this branch runs in the same round. The
                // staged name is free by then, and fopen creates a new file instead of writing
                // through the link into the target.
                std::fputs("inside", f);
                // Closing flushes the six bytes before the rename, so a reader does not meet a
                // partial file.
                std::fclose(f);
                ::rename(m_staged.constData(), m_path.constData());
            }
            // One round goes to the link and back, and counts once.
            ++m_flips;
        }
    }

    QByteArray m_path, m_staged, m_target;
    bool m_isFolder;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_flips{0};
    // Declared last because members are initialised in declaration order: run() starts at once and
    // uses the names and both atomics.
    std::thread m_thread;
};

} // namespace

TEST(OpenThenCheck, AFileFlippedToALinkNeverReadsOrStatsTheLinkedFile)
{
    TempTree inside, outside;
    // Its 26 bytes differ from the 6 of "inside", so the size alone shows which file a stat
    // reached.
    const QString secret = outside.write("secret.txt", "SECRET, 26 bytes of it....");
    AllowedPaths allowed;
    allowed.allow(inside.root(), true);
    inside.write("flip.md", "inside");
    int escaped = 0, read = 0;
    {
        Flipper flipper(inside, "flip.md", secret);
        // As many calls as it takes for the other thread to flip the name a few hundred times.
        QElapsedTimer timer;
        timer.start();
        // Aims for both 4000 rounds and 300 flips, but gives up after 20 seconds. The flip count
        // checked below then fails the test, as too few swaps would prove little.
        for (int i = 0; (i < 4000 || flipper.flips() < 300) && timer.elapsed() < 20000; ++i) {
            const Result<ReadResult> r = readDocument(allowed, inside.path("flip.md"));
            // A refusal while the link is in place is a valid outcome, so only successful reads
            // are judged. The comma counts the read before its content is compared.
            if (r.ok() && (++read, r.value().content != "inside"))
                ++escaped;
            const Result<FileStat> s = statPath(allowed, inside.path("flip.md"));
            if (s.ok() && s.value().size != 6)
                ++escaped;
        }
        EXPECT_GE(flipper.flips(), 300);
    }
    EXPECT_EQ(escaped, 0);
    EXPECT_GT(read, 0); // the file itself stays readable between flips
}

TEST(OpenThenCheck, AFolderFlippedToALinkNeverListsTheLinkedFolder)
{
    TempTree inside, outside;
    outside.write("private/passwords.txt", "x");
    AllowedPaths allowed;
    allowed.allow(inside.root(), true);
    // Stays empty, so rmdir can remove it and a single listed entry proves that the other folder
    // was reached.
    inside.mkdir("docs/flip");
    int escaped = 0;
    {
        Flipper flipper(inside, "docs/flip", outside.path("private"));
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; (i < 3000 || flipper.flips() < 300) && timer.elapsed() < 20000; ++i) {
            const Result<ListDirResult> listed = listDir(allowed, inside.path("docs/flip"));
            if (listed.ok() && !listed.value().entries.empty())
                ++escaped;
            // Starting at the parent tests the descent, where flip may be swapped after being seen
            // as a folder. The false asks for non-Markdown files too, or passwords.txt would go
            // unnoticed.
            const Result<SearchDirResult> found = searchDir(allowed, inside.path("docs"), false);
            // Names are compared because the scan may also meet the staged link beside flip.
            if (found.ok())
                for (const FoundFile &file : found.value().files)
                    escaped += file.name == "passwords.txt";
        }
    }
    EXPECT_EQ(escaped, 0);
}

TEST(OpenThenCheck, ALinkStillReadsItsPermittedTargetAndErrorsKeepTheirCodes)
{
    TempTree tree, outside;
    AllowedPaths allowed;
    allowed.allow(tree.path("docs"), true);
    tree.write("docs/real.md", "real");
    tree.link(tree.path("docs/real.md"), "docs/alias.md");
    tree.link(outside.write("x.md", "out"), "docs/out.md");
    tree.link(tree.path("docs/nowhere"), "docs/dangling.md");
    EXPECT_EQ(readDocument(allowed, tree.path("docs/alias.md")).value().content, "real");
    EXPECT_EQ(statPath(allowed, tree.path("docs/alias.md")).value().path, tree.path("docs/real.md"));
    // out.md lies in the permitted folder, but its target decides. The error names the link as
    // sent, not where it leads.
    EXPECT_EQ(errorOf(readDocument(allowed, tree.path("docs/out.md"))), FsError::notPermitted(tree.path("docs/out.md")));
    EXPECT_EQ(errorOf(readDocument(allowed, tree.path("docs/dangling.md"))), FsError::notFound(tree.path("docs/dangling.md")));
    EXPECT_EQ(errorOf(listDir(allowed, tree.path("docs/real.md"))), FsError::io("readDir", "Not a directory"));
}

TEST(AuthorizeLink, AuthorisesOnlyTheOneRegularFileALinkResolvesTo)
{
    TempTree tree;
    tree.write("docs/notes/a.md", "a");
    tree.write("docs/notes/b.md", "b");
    tree.link("/", "docs/root.md");
    tree.link(tree.path("docs/notes"), "docs/folder.md");
    tree.link(tree.path("docs/notes/a.md"), "docs/a-link.md");
    AllowedPaths allowed;

    // The case that authorised "/" through a document's link.
    EXPECT_EQ(errorOf(authorizeLinkTarget(allowed, tree.path("docs/root.md"))), FsError::notAFile(tree.path("docs/root.md")));
    // The refused call must leave no entry behind: a subtree entry for "/" would permit both of
    // these paths.
    EXPECT_FALSE(allowed.permits("/etc/hostname"));
    EXPECT_FALSE(allowed.permits("/"));
    EXPECT_EQ(errorOf(authorizeLinkTarget(allowed, tree.path("docs/folder.md"))).code(), FsError::Code::NotAFile);
    EXPECT_EQ(errorOf(authorizeLinkTarget(allowed, tree.path("docs/notes"))).code(), FsError::Code::NotAFile);
    // b.md would be permitted had one of the refused calls added docs/notes as a subtree.
    EXPECT_FALSE(allowed.permits(tree.path("docs/notes/b.md")));
    EXPECT_EQ(errorOf(authorizeLinkTarget(allowed, tree.path("docs/missing.md"))), FsError::notFound(tree.path("docs/missing.md")));

    const Result<FileStat> linked = authorizeLinkTarget(allowed, tree.path("docs/a-link.md"));
    ASSERT_TRUE(linked.ok()) << outcome(linked);
    EXPECT_EQ(linked.value().path, tree.path("docs/notes/a.md"));
    EXPECT_TRUE(allowed.permits(tree.path("docs/notes/a.md")));
    EXPECT_FALSE(allowed.permits(tree.path("docs/notes/b.md")));
    // Reading through the link works now because it resolves to a.md, the one entry in the set.
    EXPECT_EQ(readDocument(allowed, tree.path("docs/a-link.md")).value().content, "a");
}
