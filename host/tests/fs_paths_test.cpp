// Path authorisation: canonical forms, what an entry of AllowedPaths reaches, and how refused
// paths are reported. Real files in temporary folders throughout.

#include "temp_tree.h"

#include "commands/fs_io.h"
#include "commands/fs_paths.h"
#include "state/allowed_paths.h"

using namespace inkora;
using namespace inkora::commands::fs;
using inkora::testing::TempTree;
using inkora::testing::errorOf;
using inkora::testing::outcome;

// Splitting works on the text alone: "a/../b" keeps the parent "a/..", since dropping the ".."
// could name a different folder if a were a link. A path that ends in ".." has no last component.
TEST(PathGrammar, LastComponentIgnoresTrailingSeparatorsAndDots)
{
    struct Case {
        const char *path;
        const char *parent; // nullptr: no last component
        const char *name;
    };
    const Case cases[] = {
        {"/a/b", "/a", "b"},   {"/a/b/", "/a", "b"}, {"/a/b/.", "/a", "b"}, {"a//b", "a", "b"},
        {"b", ".", "b"},       {"/b", "/", "b"},     {"/", nullptr, ""},    {"/a/..", nullptr, ""},
        {".", nullptr, ""},    {"", nullptr, ""},    {"a/../b", "a/..", "b"},
    };
    for (const Case &c : cases) {
        const std::optional<PathParts> parts = splitLastComponent(c.path);
        // A null parent marks a path that must not split, so its name column is unused.
        if (!c.parent) {
            EXPECT_FALSE(parts) << c.path;
            continue;
        }
        // Ends the test on failure, because the lines below dereference the optional.
        ASSERT_TRUE(parts) << c.path;
        EXPECT_EQ(parts->parent, c.parent) << c.path;
        EXPECT_EQ(parts->name, c.name) << c.path;
    }
}

// Nothing is created on disk: permits() judges the path text against the entries. For
// /docs/inner/x.md the exact entry /docs/inner does not reach down, but the subtree /docs above it
// does.
TEST(AllowedPaths, SubtreesReachEveryLevelAndExactEntriesOnlyThemselves)
{
    AllowedPaths allowed;
    allowed.allow("/docs", true);
    allowed.allow("/notes/one.md", false);
    allowed.allow("/docs/inner", false); // an exact entry below a subtree does not stop the walk
    allowed.allow("/flip", true);
    allowed.allow("/flip", false); // the later flag wins

    struct Case {
        const char *path;
        bool permitted;
    };
    // /docsx/a.md rules out plain prefix matching, as /docs must match whole components. An exact
    // entry opens neither its folder (/notes) nor a path below it (/notes/one.md/x).
    const Case cases[] = {
        {"/docs", true},          {"/docs/a/b/c.md", true}, {"/docs/inner/x.md", true}, {"/docsx/a.md", false},
        {"/notes/one.md", true},  {"/notes/two.md", false}, {"/notes", false},          {"/notes/one.md/x", false},
        {"/flip", true},          {"/flip/a.md", false},    {"/", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(allowed.permits(c.path), c.permitted) << c.path;

    // Added after the table, since a subtree at "/" would permit the refused cases as well. It
    // also checks that the root itself is considered as a parent.
    allowed.allow("/", true);
    EXPECT_TRUE(allowed.permits("/anything/at/all"));
}

TEST(Authorize, FolderReachesThreeLevelsDownWhileAFileAuthorisesNothingBesideIt)
{
    TempTree tree;
    tree.write("docs/a/b/c.md", "deep");
    tree.write("notes/one.md", "1");
    tree.write("notes/two.md", "2");
    AllowedPaths allowed;

    // What is found on disk picks the entry: a folder becomes a subtree, a file an exact entry.
    const Result<FileStat> folder = authorizePath(allowed, tree.path("docs"));
    ASSERT_TRUE(folder.ok()) << outcome(folder);
    EXPECT_EQ(folder.value().path, tree.path("docs"));
    EXPECT_TRUE(folder.value().isDir);
    EXPECT_EQ(readDocument(allowed, tree.path("docs/a/b/c.md")).value().content, "deep");

    ASSERT_TRUE(authorizePath(allowed, tree.path("notes/one.md")).ok());
    EXPECT_TRUE(readDocument(allowed, tree.path("notes/one.md")).ok());
    EXPECT_EQ(errorOf(readDocument(allowed, tree.path("notes/two.md"))), FsError::notPermitted(tree.path("notes/two.md")));
    // Even a stat of the folder is refused, since permitting a file says nothing about its parent.
    EXPECT_EQ(errorOf(statPath(allowed, tree.path("notes"))), FsError::notPermitted(tree.path("notes")));
}

TEST(Authorize, NotYetExistingSaveTargetAnswersItsFolderAndMayThenBeWritten)
{
    TempTree tree;
    AllowedPaths allowed;
    // The file is missing, so the stat describes its folder, while the entry added is for new.md
    // itself. The answer's path is therefore not the path that was permitted.
    const Result<FileStat> answer = authorizePath(allowed, tree.path("new.md"));
    ASSERT_TRUE(answer.ok()) << outcome(answer);
    EXPECT_EQ(answer.value().path, tree.root());
    EXPECT_TRUE(answer.value().isDir);

    const Result<FileStat> written = writeDocument(allowed, tree.path("new.md"), "# new", std::nullopt);
    ASSERT_TRUE(written.ok()) << outcome(written);
    EXPECT_EQ(tree.read("new.md"), "# new");
    // The entry was exact: the folder itself stays closed.
    EXPECT_FALSE(allowed.permits(tree.path("other.md")));
}

TEST(Authorize, LinkToAFolderStoresTheTargetAndPathsThroughTheLinkArePermitted)
{
    TempTree tree;
    tree.write("real/inside.md", "x");
    tree.link(tree.path("real"), "alias");
    AllowedPaths allowed;

    const Result<FileStat> answer = authorizePath(allowed, tree.path("alias"));
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value().path, tree.path("real"));
    EXPECT_TRUE(allowed.permits(tree.path("real/inside.md")));
    EXPECT_FALSE(allowed.permits(tree.path("alias/inside.md"))); // the map holds canonical paths only
    // Passes although permits() refused the same text: readDocument resolves the link to
    // real/inside.md first and checks that.
    EXPECT_TRUE(readDocument(allowed, tree.path("alias/inside.md")).ok());
}

TEST(Authorize, FolderAuthorisedBeforeItExistedStaysExactUntilAuthorisedAgain)
{
    TempTree tree;
    AllowedPaths allowed;
    // Nothing exists at this path yet, so it gets an exact entry, just like a save target.
    ASSERT_TRUE(authorizePath(allowed, tree.path("later")).ok());
    tree.write("later/x.md", "x");
    // The path becoming a folder changes nothing in the set: the entry is still exact and does not
    // reach x.md.
    EXPECT_EQ(errorOf(readDocument(allowed, tree.path("later/x.md"))).code(), FsError::Code::NotPermitted);
    // The folder is now seen on disk, so a subtree entry replaces the exact one.
    ASSERT_TRUE(authorizePath(allowed, tree.path("later")).ok());
    EXPECT_TRUE(readDocument(allowed, tree.path("later/x.md")).ok());
}

TEST(Authorize, FailuresAndRefusalsReportThePathExactlyAsSent)
{
    TempTree tree;
    tree.write("open/a.md", "a");
    tree.write("secret.md", "s");
    tree.link(tree.path("open"), "alias");
    AllowedPaths allowed;
    allowed.allow(tree.path("open"), true);

    struct Case {
        QString path;
        FsError expected;
    };
    // Resolves to secret.md beside open, although the text begins with the permitted folder.
    // Comparing the text as sent would let it through.
    const QString viaDots = tree.path("open/../secret.md");
    // Here alias resolves to open first, and ".." then leads from open to the root, so this route
    // ends at the same secret.md.
    const QString viaLink = tree.path("alias/../secret.md");
    const QString missing = tree.path("open/missing.md");
    const Case reads[] = {
        {viaDots, FsError::notPermitted(viaDots)},
        {viaLink, FsError::notPermitted(viaLink)},
        {missing, FsError::notFound(missing)},
    };
    for (const Case &c : reads)
        EXPECT_EQ(errorOf(readDocument(allowed, c.path)), c.expected) << c.path.toStdString();

    // Authorising accepts a missing last component but needs its folder to exist; nowhere is
    // absent, so resolving the parent fails.
    const QString intoMissing = tree.path("nowhere/x.md");
    // With ".." at the end there is no last component to authorise. That is why the answer is
    // NotAFile and not the parent error, although nowhere is missing here too.
    const QString endsInDots = tree.path("nowhere/..");
    const Case authorisations[] = {
        {intoMissing, FsError::io("canonicalizeParent", "No such file or directory")},
        {endsInDots, FsError::notAFile(endsInDots)},
    };
    for (const Case &c : authorisations)
        EXPECT_EQ(errorOf(authorizePath(allowed, c.path)), c.expected) << c.path.toStdString();
    EXPECT_EQ(errorOf(writeDocument(allowed, tree.path("secret.md"), "x", std::nullopt)),
              FsError::notPermitted(tree.path("secret.md")));
    // A refused write must leave the file as it was, so the check has to come before the content
    // is touched.
    EXPECT_EQ(tree.read("secret.md"), "s");
}

// An asset is readable if its own path is permitted, or if a permitted document asks for it and
// its extension fits the requested kind.
TEST(AssetReadRule, DocumentsShowImagesFromAnywhereButOpenNoOtherFiles)
{
    TempTree tree;
    tree.write("docs/doc.md", "![](../outside/pic.png)");
    tree.write("outside/pic.png", "png");
    // doc.md does not mention this file, so reading it shows that the document's text is not what
    // decides. The upper-case extension checks that case is ignored.
    tree.write("outside/PIC2.JPEG", "jpeg");
    tree.write("outside/notes.txt", "txt");
    tree.write("outside/model.glb", "glTF");
    tree.write("open/plain.txt", "txt");
    tree.write("elsewhere/other.md", "o");
    AllowedPaths allowed;
    allowed.allow(tree.path("docs/doc.md"), false);
    allowed.allow(tree.path("open"), true);

    const std::optional<QString> doc = tree.path("docs/doc.md");
    // This document exists but has no entry, so it cannot open an image; missingDoc, which does
    // not exist, cannot either.
    const std::optional<QString> strangerDoc = tree.path("elsewhere/other.md");
    const std::optional<QString> missingDoc = tree.path("docs/gone.md");
    struct Case {
        QString path;
        std::optional<QString> docPath;
        AssetKind kind;
        bool readable;
    };
    // pic.png recurs so that only the document or the kind changes between rows: readable for doc
    // as Image, but refused without a document, with the other two documents, or as Model.
    const Case cases[] = {
        {tree.path("outside/pic.png"), doc, AssetKind::Image, true},
        {tree.path("outside/PIC2.JPEG"), doc, AssetKind::Image, true},
        {tree.path("outside/notes.txt"), doc, AssetKind::Image, false},
        {tree.path("outside/pic.png"), std::nullopt, AssetKind::Image, false},
        {tree.path("outside/pic.png"), strangerDoc, AssetKind::Image, false},
        {tree.path("outside/pic.png"), missingDoc, AssetKind::Image, false},
        {tree.path("outside/model.glb"), doc, AssetKind::Model, true},
        {tree.path("outside/pic.png"), doc, AssetKind::Model, false},
        {tree.path("open/plain.txt"), std::nullopt, AssetKind::Image, true}, // permitted itself
    };
    for (const Case &c : cases) {
        const Result<QString> r = resolveReadableAsset(allowed, c.path, c.docPath, c.kind);
        if (c.readable) {
            EXPECT_TRUE(r.ok()) << c.path.toStdString() << " " << outcome(r);
        } else {
            // The refusal names the asset even when the document is the reason for it.
            EXPECT_EQ(errorOf(r), FsError::notPermitted(c.path)) << c.path.toStdString();
        }
    }
    // For a permitted document, a missing image is reported as NotFound instead of a refusal.
    EXPECT_EQ(errorOf(resolveReadableAsset(allowed, tree.path("outside/none.png"), doc, AssetKind::Image)),
              FsError::notFound(tree.path("outside/none.png")));
}
