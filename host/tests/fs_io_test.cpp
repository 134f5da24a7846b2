// Reading and writing documents on real files: bytes pass through unchanged, saves are atomic,
// conflicts are exact to the millisecond, and every failed save leaves the target as it was.

#include "temp_tree.h"

#include "commands/fs_io.h"
#include "commands/fs_paths.h"
#include "state/allowed_paths.h"
#include "state/content_records.h"

#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/sysmacros.h>
#endif

using namespace inkora;
using namespace inkora::commands::fs;
using inkora::testing::TempTree;
using inkora::testing::errorOf;
using inkora::testing::outcome;

namespace {

// The last three digits are not zero, so any step that keeps only whole seconds fails the
// comparisons.
constexpr std::int64_t kSomeTime = 1700000000123;

// The whole tree is authorised, which keeps permissions out of these tests.
struct Fixture {
    TempTree tree;
    AllowedPaths allowed;
    Fixture() { allowed.allow(tree.root(), true); }
};

// The mask drops the file-type bits, so the result compares directly with values such as 0755.
// stat() follows links, so for a link this is the mode of its target.
unsigned modeOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 07777;
}

} // namespace

TEST(ReadDocument, PassesBytesThroughUnchanged)
{
    Fixture f;
    struct Case {
        const char *name;
        QByteArray bytes;
        QString content;
    };
    const Case cases[] = {
        {"bom.md", "\xEF\xBB\xBF# Title\r\n", QString(QChar(0xFEFF)) + "# Title\r\n"},
        {"crlf.md", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"empty.md", "", ""},
        {"no-newline.md", "last", "last"},
        {"cjk.md", "\xE4\xB8\xAD\xE6\x96\x87", QString::fromUtf8("中文")},
    };
    for (const Case &c : cases) {
        f.tree.write(c.name, c.bytes);
        // Has to follow the write, which sets the time to now.
        f.tree.setMtime(c.name, kSomeTime);
        const Result<ReadResult> r = readDocument(f.allowed, f.tree.path(c.name));
        ASSERT_TRUE(r.ok()) << c.name << outcome(r);
        // The size counts bytes while the content counts characters: bom.md has 3 + 9 = 12 bytes
        // but only 10 characters.
        EXPECT_EQ(r.value(), (ReadResult{c.content, kSomeTime, std::uint64_t(c.bytes.size())})) << c.name;
    }
}

TEST(ReadDocument, RefusesFoldersAndMalformedTextWithTheCanonicalPath)
{
    Fixture f;
    f.tree.mkdir("folder");
    // 0xE9 opens a three-byte sequence that never comes, so text in Latin-1 is refused instead of
    // being changed in silence.
    f.tree.write("latin1.md", "caf\xE9");
    f.tree.write("surrogate.md", "\xED\xA0\x80");
    f.tree.link(f.tree.path("latin1.md"), "alias.md");
    // The errors name the resolved path: the trailing slash is gone, and for the link further down
    // the real file is named. The page may thus see another path than it asked for.
    EXPECT_EQ(errorOf(readDocument(f.allowed, f.tree.path("folder/"))), FsError::notAFile(f.tree.path("folder")));
    EXPECT_EQ(errorOf(readDocument(f.allowed, f.tree.path("latin1.md"))), FsError::invalidUtf8(f.tree.path("latin1.md")));
    EXPECT_EQ(errorOf(readDocument(f.allowed, f.tree.path("surrogate.md"))),
              FsError::invalidUtf8(f.tree.path("surrogate.md")));
    EXPECT_EQ(errorOf(readDocument(f.allowed, f.tree.path("alias.md"))), FsError::invalidUtf8(f.tree.path("latin1.md")));
}

TEST(Utf8, WellFormedAsAWhole)
{
    struct Case {
        QByteArray bytes;
        bool valid;
    };
    // Valid rows include the highest code point, and the invalid ones sit just past each border:
    // one above U+10FFFF, the longest overlong three-byte form, the first surrogate. The long
    // ASCII runs are there because a check that skips several plain bytes at once still has to
    // find what follows them.
    const Case cases[] = {
        {"", true},
        {"plain ascii that is longer than one word", true},
        {"\xEF\xBB\xBF\xE4\xB8\xAD \xF0\x9F\x98\x80 caf\xC3\xA9", true},
        {"\xF4\x8F\xBF\xBF", true},                     // U+10FFFF
        {"ok\xC3", false},                                 // cut short
        {"\xC0\xAF", false},                              // overlong
        {"\xE0\x9F\xBF", false},                          // overlong
        {"\xED\xA0\x80", false},                          // surrogate
        {QByteArray(40, 'a') + "\xF4\x90\x80\x80", false}, // above U+10FFFF after a long ASCII run
        {"\x80", false},                                   // lone continuation
        {"\xE4\xB8x", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes.toHex().toStdString();
}

TEST(StatPath, AnswersKindSizeAndMillisecondTime)
{
    Fixture f;
    f.tree.write("a.md", "12345");
    f.tree.setMtime("a.md", kSomeTime);
    f.tree.mkdir("sub");
    // The record holds path, size in bytes, time in milliseconds and whether it is a folder.
    EXPECT_EQ(statPath(f.allowed, f.tree.path("a.md")).value(), (FileStat{f.tree.path("a.md"), 5, kSomeTime, false}));
    EXPECT_TRUE(statPath(f.allowed, f.tree.path("sub")).value().isDir);
    EXPECT_EQ(errorOf(statPath(f.allowed, f.tree.path("gone.md"))), FsError::notFound(f.tree.path("gone.md")));
}

TEST(Metadata, MillisecondsAreTruncatedAndTimesBeforeTheEpochAreZero)
{
    // 1 s and 999999999 ns are 1999 ms, not 2000. Rounding up would give a time later than the
    // real one and break the exact comparison when saving.
    EXPECT_EQ(millisSinceEpoch(1, 999999999), 1999);
    EXPECT_EQ(millisSinceEpoch(1700000000, 123999999), kSomeTime);
    // Half a second before the epoch is already clamped to 0.
    EXPECT_EQ(millisSinceEpoch(-1, 500000000), 0);
    // So many seconds no longer fit into 64 bits once multiplied by 1000; the answer is 0 instead
    // of an overflowed number.
    EXPECT_EQ(millisSinceEpoch(std::numeric_limits<std::int64_t>::max() / 10, 0), 0);

    TempTree tree;
    tree.write("old.md", "x");
    tree.setMtime("old.md", -5000);
    EXPECT_EQ(statFile(tree.path("old.md")).value().mtime, 0);
}

TEST(Metadata, HelpersNameTheirStep)
{
    TempTree tree;
    tree.mkdir("folder");
    // These helpers report the failed step and the system's message, even for a missing file. The
    // functions that take the allowed paths turn that case into notFound, as the test of statPath
    // shows.
    EXPECT_EQ(errorOf(statFile(tree.path("missing"))), FsError::io("stat", "No such file or directory"));
    // A folder can be opened for reading, and the failure comes only with the first read.
    EXPECT_EQ(errorOf(readWholeFile(tree.path("folder"))), FsError::io("read", "Is a directory"));
    EXPECT_EQ(errorOf(readWholeFile(tree.path("missing"))), FsError::io("read", "No such file or directory"));
}

TEST(WriteDocument, KeepsBomAndCrlfByteForByteAndAnswersTheNewStat)
{
    Fixture f;
    const QByteArray bytes = "\xEF\xBB\xBF# T\r\nline\r\n\r\n";
    const Result<FileStat> r = writeDocument(f.allowed, f.tree.path("doc.md"), bytes, std::nullopt);
    ASSERT_TRUE(r.ok()) << outcome(r);
    EXPECT_EQ(f.tree.read("doc.md"), bytes);
    // The answer must equal a fresh look at the disk, because the page sends its time back with
    // the next save as the expected one.
    EXPECT_EQ(r.value(), statFile(f.tree.path("doc.md")).value());
    EXPECT_EQ(r.value().size, std::uint64_t(bytes.size()));
    EXPECT_TRUE(f.tree.leftovers().isEmpty());
}

TEST(WriteDocument, ConflictIsExactToTheMillisecond)
{
    Fixture f;
    f.tree.write("doc.md", "disk");
    f.tree.setMtime("doc.md", kSomeTime);
    // One millisecond later and one earlier both conflict: the times are compared for equality,
    // not for which is newer. The file is left alone each time.
    for (const std::int64_t expected : {kSomeTime + 1, kSomeTime - 1}) {
        const FsError e = errorOf(writeDocument(f.allowed, f.tree.path("doc.md"), "mine", expected));
        EXPECT_EQ(e, FsError::conflict(expected, kSomeTime));
        EXPECT_EQ(e.wire().find("actualMtime")->toInt(), kSomeTime);
        EXPECT_EQ(f.tree.read("doc.md"), "disk");
    }
    // The exact time is accepted, and the save then gives the file a new one.
    const Result<FileStat> saved = writeDocument(f.allowed, f.tree.path("doc.md"), "mine", kSomeTime);
    ASSERT_TRUE(saved.ok()) << outcome(saved);
    EXPECT_EQ(f.tree.read("doc.md"), "mine");
    EXPECT_NE(saved.value().mtime, kSomeTime);
}

TEST(WriteDocument, ASaveThatExpectedAFileNeverRecreatesIt)
{
    Fixture f;
    // A new file: null creates it, a time fails.
    EXPECT_EQ(errorOf(writeDocument(f.allowed, f.tree.path("new.md"), "x", kSomeTime)),
              FsError::notFound(f.tree.path("new.md")));
    EXPECT_FALSE(f.tree.isFile("new.md"));
    EXPECT_TRUE(writeDocument(f.allowed, f.tree.path("new.md"), "x", std::nullopt).ok());

    // A file deleted on disk after it was loaded.
    f.tree.write("vanish.md", "v");
    // The time from the load marks the save as one of an existing file. With the file gone it
    // fails, so a deleted document does not come back without the user's knowledge.
    const std::int64_t loaded = readDocument(f.allowed, f.tree.path("vanish.md")).value().mtime;
    QFile::remove(f.tree.path("vanish.md"));
    EXPECT_EQ(errorOf(writeDocument(f.allowed, f.tree.path("vanish.md"), "v2", loaded)),
              FsError::notFound(f.tree.path("vanish.md")));
    EXPECT_FALSE(f.tree.isFile("vanish.md"));
}

TEST(WriteDocument, KeepsPermissionBitsAndRewritesTheTargetOfALink)
{
    Fixture f;
    // The save puts a new file in the place of the old one, so the permission bits have to be
    // carried over. The two modes differ from what a new file would usually get.
    for (const unsigned mode : {0755u, 0600u}) {
        const QString p = f.tree.write("script.sh", "old");
        ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), mode), 0);
        ASSERT_TRUE(writeDocument(f.allowed, p, "new", std::nullopt).ok());
        EXPECT_EQ(modeOf(p), mode);
    }
    // The mask can only be read by setting it, so it is cleared for a moment and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_TRUE(writeDocument(f.allowed, f.tree.path("fresh.md"), "x", std::nullopt).ok());
    // A file without a predecessor gets the usual default: with a mask of 022 that is 0644.
    EXPECT_EQ(modeOf(f.tree.path("fresh.md")), 0666u & ~unsigned(mask));

    f.tree.write("real.md", "before");
    f.tree.link(f.tree.path("real.md"), "alias.md");
    const Result<FileStat> r = writeDocument(f.allowed, f.tree.path("alias.md"), "after", std::nullopt);
    ASSERT_TRUE(r.ok());
    // The save goes to the file behind the link, and the answer names that file. Renaming over the
    // link itself would turn it into a regular file and leave real.md out of date.
    EXPECT_EQ(r.value().path, f.tree.path("real.md"));
    EXPECT_EQ(f.tree.read("real.md"), "after");
    EXPECT_TRUE(QFileInfo(f.tree.path("alias.md")).isSymLink());
}

TEST(WriteDocument, EveryFailedStepLeavesTheTargetAndNoTemporaryFile)
{
    // The tests run as root, where permission bits deny nothing: each failure is provoked by
    // what stands on disk (or by a file-size limit) instead.
    struct Case {
        const char *name;
        const char *operation;
        const char *detail;
        // Prepares the disk for one failure, given the tree and the path that the save will use
        // for its temporary file.
        std::function<bool(TempTree &, const QString &temporary)> arrange; // false: not possible here
        QByteArray content = "replacement";
    };
    const Case cases[] = {
        {"folder at the temporary name", "createTemp", "Is a directory",
         [](TempTree &, const QString &temporary) { return QDir().mkpath(temporary); }},
        {"link at the temporary name", "createTemp", "Too many levels of symbolic links",
         [](TempTree &tree, const QString &temporary) {
             // Opening the temporary file must not follow a link, or the save would write to
             // wherever it points. The target "elsewhere" does not even exist, and the error still
             // speaks of the link.
             return ::symlink(QFile::encodeName(tree.path("elsewhere")).constData(),
                              QFile::encodeName(temporary).constData()) == 0;
         }},
        {"file size limit", "writeTemp", "File too large",
         [](TempTree &, const QString &) {
             // Without this the signal would end the test process before the write could report
             // its error.
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit limit{};
             ::getrlimit(RLIMIT_FSIZE, &limit);
             // The new content has 11 bytes, so the write breaks off after the temporary file has
             // been created.
             limit.rlim_cur = 4;
             return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
         }},
#if defined(__linux__)
        {"device that cannot sync at the temporary name", "syncTemp", "Invalid argument",
         [](TempTree &, const QString &temporary) {
             // A character device takes every write but cannot be synchronised, so this reaches
             // the step after writing.
             const QByteArray native = QFile::encodeName(temporary);
             if (::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) // the null device
                 return false;
             // Creating the node may succeed where opening it is forbidden, for example on a mount
             // without devices. Such a machine skips the case.
             const int fd = ::open(native.constData(), O_WRONLY);
             if (fd >= 0)
                 ::close(fd);
             return fd >= 0;
         }},
        {"immutable target", "renameTemp", "Operation not permitted",
         [](TempTree &tree, const QString &) {
             // An immutable file can be read but not replaced, so every step succeeds up to the
             // final rename.
             const int fd = ::open(QFile::encodeName(tree.path("doc.md")).constData(), O_RDONLY);
             int flags = 0;
             // The chain stops at the first failure; the comma expression adds the flag to those
             // just read and then sets them all, so the others survive.
             const bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
                 && (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
             if (fd >= 0)
                 ::close(fd);
             return ok;
         }},
#endif
    };
    for (const Case &c : cases) {
        Fixture f;
        const QByteArray before = "original\r\n";
        f.tree.write("doc.md", before);
        // The name contains the process id, and the save runs in this same process, so both arrive
        // at the same path.
        const QString temporary = temporaryPathFor(f.tree.path("doc.md"), kDocumentWrite);
        if (!c.arrange(f.tree, temporary)) {
            std::cerr << "skipped (not possible on this machine): " << c.name << "\n";
            continue;
        }
        const Result<FileStat> r = writeDocument(f.allowed, f.tree.path("doc.md"), c.content, std::nullopt);

        // Undo what would outlive the case.
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Raises the soft limit to the hard one, which is allowed without privileges. It happens
        // before the checks, so that they and the next case can write again.
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_FSIZE, &limit);
#if defined(__linux__)
        // The flag has to go before the fixture ends, since an immutable file could not be deleted
        // with its tree. The other cases never set it and change nothing here.
        if (const int fd = ::open(QFile::encodeName(f.tree.path("doc.md")).constData(), O_RDONLY); fd >= 0) {
            int flags = 0;
            if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            ::close(fd);
        }
#endif

        EXPECT_EQ(errorOf(r), FsError::io(c.operation, c.detail)) << c.name;
        EXPECT_EQ(f.tree.read("doc.md"), before) << c.name;
        // What the case itself put there, a folder, a link or a device, may remain. Only a regular
        // file would be a remnant of the save.
        EXPECT_FALSE(QFileInfo(temporary).isFile() && !QFileInfo(temporary).isSymLink()) << c.name;
        EXPECT_EQ(f.tree.leftovers(), QStringList()) << c.name;
    }
}

TEST(WriteDocument, FolderStandingAtTheTargetFailsTheRenameAndStays)
{
    Fixture f;
    f.tree.write("doc.md/inside.md", "kept");
    // The folder is noticed only by the rename, so the temporary file already exists at that point
    // and has to be removed.
    EXPECT_EQ(errorOf(writeDocument(f.allowed, f.tree.path("doc.md"), "x", std::nullopt)),
              FsError::io("renameTemp", "Is a directory"));
    EXPECT_EQ(f.tree.read("doc.md/inside.md"), "kept");
    EXPECT_EQ(f.tree.leftovers(), QStringList());
}

TEST(WriteDocument, PathsWithoutAFileNameOrFolderAreRefused)
{
    TempTree tree;
    AllowedPaths everything;
    // With everything authorised, the two errors can only come from the shape of the path.
    everything.allow("/", true);
    EXPECT_EQ(errorOf(writeDocument(everything, "/", "x", std::nullopt)), FsError::notAFile("/"));
    // Missing parent folders are not created by a save; the parent has to resolve before anything
    // is written.
    EXPECT_EQ(errorOf(writeDocument(everything, tree.path("missing/x.md"), "x", std::nullopt)),
              FsError::io("canonicalizeParent", "No such file or directory"));
}

TEST(TemporaryName, SitsBesideTheTargetWithTheProcessId)
{
    const QString pid = QString::number(::getpid());
    // The leading dot hides the file, and the same folder keeps the final rename within one file
    // system. The last part differs by kind of write, so the leftovers of one kind are not taken
    // for those of another.
    EXPECT_EQ(temporaryPathFor("/docs/notes.md", kDocumentWrite), "/docs/.notes.md." + pid + ".zevuvizi.tmp");
    EXPECT_EQ(temporaryPathFor("/docs/a.assets/shot.png", kImageWrite), "/docs/a.assets/.shot.png." + pid + ".image.tmp");
}

TEST(Base64, OnlyTheStandardAlphabetWithCanonicalPadding)
{
    struct Case {
        const char *text;
        QByteArray bytes;
        const char *error; // empty: decodes
    };
    // Offsets count from 0 and symbols are given as character codes, so 61 is "=" and 45 is "-".
    // The last two rows carry bits that the decoded bytes have no room for: "l" stands for 100101,
    // but with one "=" the final two bits must be zero, as in "k" with 100100. Each byte string
    // thus has exactly one accepted spelling.
    const Case cases[] = {
        {"", "", ""},
        {"aGk=", "hi", ""},
        {"aGVsbG8gd29ybGQ=", "hello world", ""},
        {"AAEC/+8=", QByteArray("\x00\x01\x02\xff\xef", 5), ""},
        {"aGk", "", "Invalid padding"},
        {"aGk=\n", "", "Invalid padding"},
        {"aG=k", "", "Invalid symbol 61, offset 2."},
        {"a===", "", "Invalid symbol 61, offset 1."},
        {"aGk-", "", "Invalid symbol 45, offset 3."},
        {"aGl=", "", "Invalid last symbol 108, offset 2."},
        {"aR==", "", "Invalid last symbol 82, offset 1."},
    };
    for (const Case &c : cases) {
        const Base64Decoded d = decodeBase64(QString::fromLatin1(c.text));
        EXPECT_EQ(d.error, QString::fromLatin1(c.error)) << c.text;
        // The bytes are compared only for rows that decode; for the others the error alone counts.
        if (d.ok()) {
            EXPECT_EQ(d.bytes, c.bytes) << c.text;
        }
    }
}

TEST(WriteDocumentBase64, WritesDecodedBytesAndNothingOnBadInput)
{
    Fixture f;
    const Result<FileStat> ok = writeDocumentBase64(f.allowed, f.tree.path("out.bin"), "AAEC/+8=", std::nullopt);
    ASSERT_TRUE(ok.ok()) << outcome(ok);
    EXPECT_EQ(f.tree.read("out.bin"), QByteArray("\x00\x01\x02\xff\xef", 5));
    // Decoding comes before any writing, so bad input leaves no file, not even an empty one.
    EXPECT_EQ(errorOf(writeDocumentBase64(f.allowed, f.tree.path("bad.bin"), "aGk", std::nullopt)),
              FsError::io("decodeBase64", "Invalid padding"));
    EXPECT_FALSE(f.tree.isFile("bad.bin"));
}

TEST(WriteDocument, AnOutsideChangeThatPutTheTimeBackIsAConflict)
{
    // cp -p, rsync -t, touch -r, tar and unzip all restore the modification time they copy.
    struct Case {
        const char *name;
        QByteArray theirs;
    };
    // The second row keeps even the length of "disk", so neither time nor size can give the change
    // away, only the content.
    const Case cases[] = {{"other size", "changed by another program"}, {"same size", "DISK"}};
    for (const Case &c : cases) {
        Fixture f;
        ContentRecords records;
        f.tree.write("doc.md", "disk");
        f.tree.setMtime("doc.md", kSomeTime);
        // Passing the records makes the read remember what it saw, and the save compares the file
        // on disk with that memory.
        const std::int64_t loaded = readDocument(f.allowed, f.tree.path("doc.md"), &records).value().mtime;
        f.tree.write("doc.md", c.theirs);
        f.tree.setMtime("doc.md", kSomeTime);
        // Expected and actual time are equal in this conflict, so whoever handles it cannot
        // conclude from the times what changed.
        EXPECT_EQ(errorOf(writeDocument(f.allowed, f.tree.path("doc.md"), "mine", loaded, "fs_write", &records)),
                  FsError::conflict(kSomeTime, kSomeTime))
            << c.name;
        EXPECT_EQ(f.tree.read("doc.md"), c.theirs) << c.name;
    }
}

TEST(WriteDocument, TheRecordFollowsEverySaveAndRead)
{
    Fixture f;
    ContentRecords records;
    f.tree.write("doc.md", "disk");
    const std::int64_t loaded = readDocument(f.allowed, f.tree.path("doc.md"), &records).value().mtime;
    const Result<FileStat> first = writeDocument(f.allowed, f.tree.path("doc.md"), "one", loaded, "fs_write", &records);
    ASSERT_TRUE(first.ok()) << outcome(first);
    // Uses the time that the first save returned. If the record still described "disk", this save
    // would be refused as a conflict with our own earlier one.
    const Result<FileStat> second =
        writeDocument(f.allowed, f.tree.path("doc.md"), "two", first.value().mtime, "fs_write", &records);
    ASSERT_TRUE(second.ok()) << outcome(second);
    EXPECT_EQ(records.find(f.tree.path("doc.md")), ContentRecords::recordOf("two"));
    // A save without an expected time (Save As, exports) is never refused by the record.
    f.tree.write("doc.md", "theirs");
    // The file now differs from the record, but no time is expected, so the content is replaced
    // without a conflict.
    EXPECT_TRUE(writeDocument(f.allowed, f.tree.path("doc.md"), "three", std::nullopt, "fs_write", &records).ok());
}

TEST(WriteDocument, RemovesLeftoversOfEarlierSavesWhoseProcessIsGone)
{
    Fixture f;
    f.tree.write("doc.md", "old");
    // A process that has certainly ended: a child that exited and was reaped.
    const pid_t child = ::fork();
    // The child leaves by _exit so that it runs none of the test program's closing steps and
    // writes none of its buffered output a second time.
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    // Safe to use only after waitpid: until it is collected, an ended child still occupies its
    // process id.
    const QString gone = QString::number(child);
    // The parent surely runs during the test. Our own id would not do, because the save itself
    // uses that name.
    const QString alive = QString::number(::getppid());
    f.tree.write(".doc.md." + gone + ".zevuvizi.tmp", QByteArray(1000, 'x'));
    f.tree.write(".doc.md." + alive + ".zevuvizi.tmp", "a live process is still writing it");
    f.tree.write(".other.md." + gone + ".zevuvizi.tmp", "another target's");
    // The name fits the pattern, with a number such as 1812 when the child was 812, but it is a
    // folder and must stay.
    f.tree.mkdir(".doc.md.1" + gone + ".zevuvizi.tmp");
    ASSERT_TRUE(writeDocument(f.allowed, f.tree.path("doc.md"), "new", std::nullopt).ok());
    // Only the file of this target and of the ended process is gone; a live process and another
    // document each keep theirs.
    EXPECT_EQ(f.tree.leftovers(), (QStringList{".doc.md." + alive + ".zevuvizi.tmp", ".other.md." + gone + ".zevuvizi.tmp"}));
    EXPECT_TRUE(QFileInfo(f.tree.path(".doc.md.1" + gone + ".zevuvizi.tmp")).isDir());
    EXPECT_EQ(f.tree.read("doc.md"), "new");
}

TEST(TemporaryName, OnlyOurOwnPatternNamesAProcess)
{
    // The target's name may contain dots itself, so it is matched as a whole and the number is
    // what stands between it and the ending.
    EXPECT_EQ(temporaryFileProcess(".a.md.812.zevuvizi.tmp", "a.md", kDocumentWrite), 812);
    EXPECT_EQ(temporaryFileProcess(".a.md.812.image.tmp", "a.md", kImageWrite), 812);
    // The rows fail in turn for an empty number, a letter in it, another target, a missing leading
    // dot, the ending of another kind of write, and the number 0. Anything that answers here could
    // be deleted by the next save, so the match has to be strict.
    for (const char *name : {".a.md..zevuvizi.tmp", ".a.md.8x2.zevuvizi.tmp", ".b.md.812.zevuvizi.tmp",
                             "a.md.812.zevuvizi.tmp", ".a.md.812.image.tmp", ".a.md.0.zevuvizi.tmp"})
        EXPECT_EQ(temporaryFileProcess(name, "a.md", kDocumentWrite), std::nullopt) << name;
}
