// Document assets on real files: type detection by content, extension and header; the names of
// stored files (cleaning, hashing, de-duplication and reuse); the size limits at and over the
// limit; the read rule of images and models; and failures that leave nothing behind.

#include "bridge_harness.h"
#include "temp_tree.h"

#include "commands/asset_types.h"
#include "commands/fs_assets.h"
#include "state/allowed_paths.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>

using namespace inkora;
using namespace inkora::commands::fs;
using inkora::testing::BridgeHarness;
using inkora::testing::TempTree;
using inkora::testing::errorOf;
using inkora::testing::quoted;

namespace {

// The length is given because a hex escape takes every hex digit that follows it and the signature
// is compared byte for byte. The whole value is 8 + 13 = 21 bytes, the size the bridge test at the
// end expects.
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("rest of a png");
const QByteArray kJpeg = QByteArray("\xFF\xD8\xFF\xE0 jfif");
// The explicit length keeps the zero bytes, which would otherwise end the literal early. These 12
// bytes are enough for the content test of a model, and the over-limit model below counts on that
// length.
const QByteArray kGlb = QByteArray("glTF\x02\x00\x00\x00\x0c\x00\x00\x00", 12);

QString b64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

/// A file of `size` bytes whose content is never read (sparse, so cheap at any size).
void makeSized(const QString &path, qint64 size, const QByteArray &head = QByteArray())
{
    // The head goes in first and resize() then stretches the file to its full size without writing
    // the rest. A failed ASSERT leaves only this helper, so the calling test carries on.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(head);
    ASSERT_TRUE(f.resize(size));
}

/// A folder tree with one document; the document alone is authorised.
struct DocumentFixture {
    // Everything outside `doc` starts unauthorised, so a test that reaches another file does so
    // through the rules for documents and not through a grant of its own.
    TempTree tree;
    AllowedPaths allowed;
    QString doc;
    DocumentFixture()
    {
        // The false marks a grant for this one path. Tests that open up a whole folder pass true
        // with the folder instead.
        doc = tree.write("notes/plan.md", "# Plan\n");
        allowed.allow(doc, false);
    }
    QStringList assets() const
    {
        return QDir(tree.path("notes/plan.assets")).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // Encodes the bytes as base64, the form in which saveDocumentAsset takes them, and saves them
    // for the fixture's document. Leaving out the name stands for pasted content that has none.
    Result<SavedAsset> save(const QByteArray &bytes, std::optional<QString> name = std::nullopt,
                            AssetKind kind = AssetKind::Image) const
    {
        return saveDocumentAsset(allowed, doc, name, b64(bytes), kind);
    }
};

} // namespace

// Runs every sample through both detectors, because stored files and fetched ones follow slightly
// different rules. The table has three rows where they disagree: an icon counts only when stored,
// while upper-case SVG and SVG after a byte-order mark count only when fetched.
TEST(AssetTypes, ContentTestsInTheirOrderForStoredAndFetchedImages)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *stored; // MIME, or nullptr for none
        const char *fetched;
    };
    // Near misses stand beside the hits: a signature one byte short, a RIFF container of another
    // kind, an XML file without an svg element. In the 512-byte row the svg tag starts at 7 + 600
    // = 607, past the part that is searched.
    const Case cases[] = {
        {"png", kPng, "image/png", "image/png"},
        {"png signature cut short", QByteArray("\x89PNG\r\n\x1a", 7), nullptr, nullptr},
        {"jpeg", QByteArray("\xFF\xD8\xFF"), "image/jpeg", "image/jpeg"},
        {"gif87a", "GIF87a", "image/gif", "image/gif"},
        {"gif89a", "GIF89a....", "image/gif", "image/gif"},
        {"gif other version", "GIF90a", nullptr, nullptr},
        {"webp", QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), "image/webp", "image/webp"},
        {"riff of another kind", QByteArray("RIFF\x10\x00\x00\x00WAVEfmt ", 16), nullptr, nullptr},
        {"avif", QByteArray("\x00\x00\x00\x1c" "ftypavif", 12), "image/avif", "image/avif"},
        {"avis", QByteArray("\x00\x00\x00\x1c" "ftypavis", 12), "image/avif", "image/avif"},
        {"bmp", "BM", "image/bmp", "image/bmp"},
        {"ico only when stored", QByteArray("\x00\x00\x01\x00\x01\x00", 6), "image/x-icon", nullptr},
        {"svg", "<svg xmlns='http://www.w3.org/2000/svg'/>", "image/svg+xml", "image/svg+xml"},
        {"svg after white space", " \r\n\t<svg/>", "image/svg+xml", "image/svg+xml"},
        {"xml holding svg", "<?xml version='1.0'?>\n<svg/>", "image/svg+xml", "image/svg+xml"},
        {"xml without svg", "<?xml version='1.0'?><html/>", nullptr, nullptr},
        {"svg upper case only when fetched", "<SVG/>", nullptr, "image/svg+xml"},
        {"svg after a byte-order mark only when fetched", "\xEF\xBB\xBF <svg/>", nullptr, "image/svg+xml"},
        {"svg beyond the first 512 bytes", QByteArray("<?xml?>") + QByteArray(600, ' ') + "<svg/>", nullptr, nullptr},
        {"text", "hello", nullptr, nullptr},
        {"empty", "", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const auto stored = imageTypeOfContent(c.bytes);
        const auto fetched = remoteImageTypeOfContent(c.bytes);
        // A missing type and a nullptr expectation both become an empty string, so "none" is
        // compared like any other answer, without reading an empty optional.
        EXPECT_EQ(stored ? QString(stored->mime) : QString(), QString(c.stored ? c.stored : "")) << c.name;
        EXPECT_EQ(fetched ? QString(fetched->mime) : QString(), QString(c.fetched ? c.fetched : "")) << c.name;
    }
    // The extension belongs to the detected type, not to the MIME text: image/jpeg is stored as
    // "jpg". Saved names below rely on this.
    EXPECT_EQ(QString(imageTypeOfContent(kJpeg)->extension), "jpg");
    EXPECT_FALSE(isBinaryGltf("glTF\x02\x00\x00\x00\x0c\x00\x00"));
    EXPECT_TRUE(isBinaryGltf(kGlb));
}

TEST(AssetTypes, ExtensionsAndContentTypeHeaders)
{
    // The extension is matched without regard to case. A name that is only ".png" or only "png"
    // has no extension and so no type.
    const std::pair<const char *, const char *> names[] = {
        {"photo.jpeg", "image/jpeg"}, {"A.PNG", "image/png"}, {"x.JpG", "image/jpeg"}, {"i.ico", "image/x-icon"},
        {"v.svg", "image/svg+xml"},   {"a.avif", "image/avif"}, {"notes.md", ""},      {".png", ""},
        {"png", ""},
    };
    for (const auto &[name, mime] : names)
        EXPECT_EQ(imageMimeOfFileName(name).value_or(QString()), QString(mime)) << name;

    // Parameters after the semicolon, outer white space and letter case are ignored, and known
    // aliases map to one MIME: " Image/JPG ; charset=x" gives image/jpeg. A control character
    // inside the type refuses the header, while a tab among the parameters does no harm.
    const std::pair<const char *, const char *> headers[] = {
        {"image/png", "image/png"},
        {" Image/JPG ; charset=x", "image/jpeg"},
        {"image/vnd.microsoft.icon", "image/x-icon"},
        {"image/svg+xml", "image/svg+xml"},
        {"image/tiff", ""},
        {"text/html", ""},
        {"image/png\x01", ""},
        {"image/png;\tq=1", "image/png"},
    };
    for (const auto &[header, mime] : headers)
        EXPECT_EQ(imageMimeOfContentType(header).value_or(QString()), QString(mime)) << header;
}

TEST(AssetTypes, HashesAndCleanedNames)
{
    // Published FNV-1a 64 test vectors.
    EXPECT_EQ(contentHash(""), "cbf29ce484222325");
    // The hash is written as 16 lower-case hex digits. Stored names use its first 8 or 12, so a
    // change of digits or of their order would rename every new asset.
    EXPECT_EQ(contentHash("a"), "af63dc4c8601ec8c");
    EXPECT_EQ(contentHash("foobar"), "85944171f73967e8");

    // Only the part after the last slash counts, and only the last extension is cut: "a/b:c?.png"
    // becomes "b:c?" and then "b-c-". Each unusable character turns into its own dash, without
    // merging runs. Dots and spaces are trimmed at both ends, so "..." leaves nothing and the
    // caller has to supply a name. Of the long names, the ASCII one stops at 96 characters and the
    // other at 66, since 66 × 3 = 198 bytes.
    const std::pair<QString, QString> cases[] = {
        {"shot.png", "shot"},
        {"a/b:c?.png", "b-c-"},
        {"tab\there|\"x\"*<y>.jpg", "tab-here--x---y-"},
        {"  . dotted . .png", "dotted"},
        {".hidden", "hidden"},
        {"archive.tar.gz", "archive.tar"},
        {"...", ""},
        {"  ", ""},
        {"", ""},
        {QString(QChar(0x85)) + "x\x7f.png", "-x-"},
        {QString(120, QChar('a')) + ".png", QString(96, QChar('a'))},
        // 96 characters of three bytes each would not fit a file name with its suffixes.
        {QString(96, QChar(0x56FE)) + ".png", QString(66, QChar(0x56FE))},
    };
    for (const auto &[name, stem] : cases)
        EXPECT_EQ(cleanedStem(name), stem) << name.toStdString();
}

TEST(ReadAsset, TypesByExtensionAndTheLimitsAtAndOverThem)
{
    TempTree tree;
    AllowedPaths allowed;
    // The whole tree is authorised, so no refusal below can come from permissions; only type, size
    // and kind of file decide.
    allowed.allow(tree.root(), true);
    tree.write("photo.jpeg", kJpeg);
    tree.write("model.GLB", kGlb);
    tree.write("fake.glb", "not a model at all");
    tree.write("notes.txt", "text");
    // A folder with an image's extension must be told apart by what it is, not by its name.
    tree.mkdir("folder.png");
    // The file holds nothing but zero bytes, yet it is read as a PNG below: for an authorised
    // image the extension settles the type. A model must pass the content test as well, which is
    // why fake.glb is refused.
    makeSized(tree.path("at-limit.png"), qint64(kImageLimit));
    makeSized(tree.path("over-limit.png"), qint64(kImageLimit) + 1);
    // The file starts with a real model header, so its content gives no cause for refusal and the
    // size alone is at fault.
    makeSized(tree.path("over-limit.glb"), qint64(kModelLimit) + 1, kGlb);

    const Result<AssetPayload> jpeg = readAsset(allowed, tree.path("photo.jpeg"), std::nullopt, AssetKind::Image);
    ASSERT_TRUE(jpeg.ok()) << inkora::testing::outcome(jpeg);
    EXPECT_EQ(jpeg.value(), (AssetPayload{kJpeg, "image/jpeg"}));
    const Result<AssetPayload> model = readAsset(allowed, tree.path("model.GLB"), std::nullopt, AssetKind::Model);
    ASSERT_TRUE(model.ok()) << inkora::testing::outcome(model);
    EXPECT_EQ(model.value(), (AssetPayload{kGlb, "model/gltf-binary"}));
    // The limit itself is still allowed; the first size refused is one byte more, as the table
    // below shows.
    const Result<AssetPayload> atLimit = readAsset(allowed, tree.path("at-limit.png"), std::nullopt, AssetKind::Image);
    ASSERT_TRUE(atLimit.ok()) << inkora::testing::outcome(atLimit);
    EXPECT_EQ(std::uint64_t(atLimit.value().bytes.size()), kImageLimit);

    struct Case {
        const char *path;
        AssetKind kind;
        FsError error;
    };
    // Each failure has its own error, and tooLarge carries the actual size before the limit. The
    // same photo.jpeg that was read as an image is unsupported when asked for as a model.
    const Case cases[] = {
        {"over-limit.png", AssetKind::Image, FsError::tooLarge(kImageLimit + 1, kImageLimit, tree.path("over-limit.png"))},
        {"over-limit.glb", AssetKind::Model, FsError::tooLarge(kModelLimit + 1, kModelLimit, tree.path("over-limit.glb"))},
        {"notes.txt", AssetKind::Image, FsError::unsupportedImage(tree.path("notes.txt"))},
        {"photo.jpeg", AssetKind::Model, FsError::unsupportedModel(tree.path("photo.jpeg"))},
        {"fake.glb", AssetKind::Model, FsError::unsupportedModel(tree.path("fake.glb"))},
        {"folder.png", AssetKind::Image, FsError::notAFile(tree.path("folder.png"))},
        {"missing.png", AssetKind::Image, FsError::notFound(tree.path("missing.png"))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf(readAsset(allowed, tree.path(c.path), std::nullopt, c.kind)), c.error) << c.path;
}

TEST(ReadAsset, DocumentsShowImagesAndModelsFromAnywhereButNoOtherFile)
{
    // Only notes/plan.md is authorised. Naming it as the document is what opens the files in
    // "elsewhere", and only those of the requested kind.
    DocumentFixture f;
    f.tree.write("elsewhere/pic.png", kPng);
    f.tree.write("elsewhere/scene.glb", kGlb);
    f.tree.write("elsewhere/secret.md", "secret");
    // A link named like an image hands out nothing but images.
    f.tree.link(f.tree.path("elsewhere/secret.md"), "elsewhere/looks-like.png");
    const QString doc = f.doc;

    EXPECT_TRUE(readAsset(f.allowed, f.tree.path("elsewhere/pic.png"), doc, AssetKind::Image).ok());
    // A path with ".." in it is no obstacle, because a document may refer to its images and models
    // by such paths.
    EXPECT_TRUE(readAsset(f.allowed, f.tree.path("notes/../elsewhere/scene.glb"), doc, AssetKind::Model).ok());
    // Both refusals name the path as it was asked for, so the error for the link says nothing of
    // the file behind it.
    for (const char *refused : {"elsewhere/secret.md", "elsewhere/looks-like.png"}) {
        const QString path = f.tree.path(refused);
        EXPECT_EQ(errorOf(readAsset(f.allowed, path, doc, AssetKind::Image)), FsError::notPermitted(path)) << refused;
    }
    // Without a permitted document there is no way in.
    const QString pic = f.tree.path("elsewhere/pic.png");
    // The same picture that was readable a moment ago is refused, first without a document and
    // then with one that is not authorised itself. The document is therefore checked before it can
    // vouch for anything.
    EXPECT_EQ(errorOf(readAsset(f.allowed, pic, std::nullopt, AssetKind::Image)), FsError::notPermitted(pic));
    EXPECT_EQ(errorOf(readAsset(f.allowed, pic, f.tree.path("elsewhere/secret.md"), AssetKind::Image)),
              FsError::notPermitted(pic));
    // The kind has to match too: a model requested as an image is refused as notPermitted. Inside
    // an authorised folder the mismatch would be unsupportedImage, as in the test above.
    EXPECT_EQ(errorOf(readAsset(f.allowed, f.tree.path("elsewhere/scene.glb"), doc, AssetKind::Image)),
              FsError::notPermitted(f.tree.path("elsewhere/scene.glb")));
}

TEST(SaveDocumentAsset, NamesDeduplicateAndIdenticalBytesAreReused)
{
    DocumentFixture f;
    // Still a PNG by its signature but with another hash, so it competes for the same file name.
    const QByteArray second = kPng + "second";

    const Result<SavedAsset> first = f.save(kPng, "shot.png");
    ASSERT_TRUE(first.ok()) << inkora::testing::outcome(first);
    // `src` is relative to the document's folder, ready to be written into the text, while `path`
    // is absolute. The last field tells whether an existing file was used instead of a new one.
    EXPECT_EQ(first.value(), (SavedAsset{"plan.assets/shot.png", f.tree.path("notes/plan.assets/shot.png"), "image/png",
                                         std::uint64_t(kPng.size()), false}));
    // Same name and same bytes find the stored file again, so pasting an image twice does not fill
    // the folder with copies.
    const Result<SavedAsset> again = f.save(kPng, "shot.png");
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value().src, "plan.assets/shot.png");
    EXPECT_TRUE(again.value().reused);

    const Result<SavedAsset> other = f.save(second, "shot.png");
    ASSERT_TRUE(other.ok());
    // The name is taken by other bytes, so the first 8 hash digits are added to the stem. The
    // earlier file stays as it was, which the reads below confirm.
    EXPECT_EQ(other.value().src, "plan.assets/shot-" + contentHash(second).left(8) + ".png");
    EXPECT_FALSE(other.value().reused);
    EXPECT_EQ(f.tree.read("notes/plan.assets/shot.png"), kPng);
    EXPECT_EQ(f.tree.read("notes/" + other.value().src), second);

    // Without a name the stem is the kind plus 12 hash digits, and the extension comes from the
    // content.
    EXPECT_EQ(f.save(kJpeg).value().src, "plan.assets/image-" + contentHash(kJpeg).left(12) + ".jpg");
    EXPECT_EQ(f.save(kPng, "a/b:c?.png").value().src, "plan.assets/b-c-.png");
    // A name of spaces cleans to nothing and is treated like a missing one.
    EXPECT_EQ(f.save(kPng, "   ").value().src, "plan.assets/image-" + contentHash(kPng).left(12) + ".png");
    const Result<SavedAsset> model = f.save(kGlb, std::nullopt, AssetKind::Model);
    ASSERT_TRUE(model.ok()) << inkora::testing::outcome(model);
    EXPECT_EQ(model.value().src, "plan.assets/model-" + contentHash(kGlb).left(12) + ".glb");
    EXPECT_EQ(model.value().mime, "model/gltf-binary");
    // The extension of the given name does not count: the bytes are a model, so "scene.png" is
    // stored as scene.glb.
    EXPECT_EQ(f.save(kGlb, "scene.png", AssetKind::Model).value().src, "plan.assets/scene.glb");
    // After all these saves no temporary file may remain beside the stored ones.
    EXPECT_EQ(f.tree.leftovers("notes/plan.assets"), QStringList());
}

TEST(SaveDocumentAsset, EightTakenNamesFailAndWhatCannotBeReadIsNeverReplaced)
{
    DocumentFixture f;
    // The candidates are tried in a fixed order: the plain name, the name with 8 hash digits, then
    // the same with -2 to -7. That makes 1 + 1 + 6 = 8 attempts.
    const QString h8 = contentHash(kPng).left(8);
    QStringList taken{"shot.png", "shot-" + h8 + ".png"};
    for (int n = 2; n <= 7; ++n)
        taken << "shot-" + h8 + "-" + QString::number(n) + ".png";
    // A folder, a link to nowhere and files with other bytes all keep their names.
    f.tree.mkdir("notes/plan.assets/" + taken[0]);
    // A link to nowhere looks absent to a check that follows links. It has to count as taken all
    // the same, or the save would replace it.
    f.tree.link(f.tree.path("nowhere"), "notes/plan.assets/" + taken[1]);
    for (int i = 2; i < taken.size(); ++i)
        f.tree.write("notes/plan.assets/" + taken[i], "other bytes");

    EXPECT_EQ(errorOf(f.save(kPng, "shot.png")), FsError::io("nameImage", "同名文件过多，未能找到可用的文件名"));
    // Freeing only the eighth name shows that the search really gets that far and that the failure
    // before came from running out of names.
    QFile::remove(f.tree.path("notes/plan.assets/" + taken.last()));
    const Result<SavedAsset> last = f.save(kPng, "shot.png");
    ASSERT_TRUE(last.ok()) << inkora::testing::outcome(last);
    EXPECT_EQ(last.value().src, "plan.assets/" + taken.last());
}

TEST(SaveDocumentAsset, LimitsAndRefusalsWriteNothing)
{
    DocumentFixture f;
    // The signature is filled up with zero bytes to exactly the limit, so one more byte is the
    // smallest input that is too large.
    const QByteArray atLimit = kPng + QByteArray(qsizetype(kImageLimit) - kPng.size(), '\0');
    const QByteArray overLimit = atLimit + "x";

    // There is no asset file yet to name, so the errors about size and type carry the document's
    // path.
    EXPECT_EQ(errorOf(f.save(overLimit)), FsError::tooLarge(kImageLimit + 1, kImageLimit, f.doc));
    // kGlb has 12 bytes, and 12 + (limit - 11) is limit + 1, one byte over.
    EXPECT_EQ(errorOf(f.save(QByteArray(kGlb).append(QByteArray(qsizetype(kModelLimit) - 11, '\0')), std::nullopt,
                             AssetKind::Model)),
              FsError::tooLarge(kModelLimit + 1, kModelLimit, f.doc));
    EXPECT_EQ(errorOf(f.save("just text")), FsError::unsupportedImage(f.doc));
    // A valid image is still refused when it is saved as a model; the content has to suit the
    // requested kind.
    EXPECT_EQ(errorOf(f.save(kPng, std::nullopt, AssetKind::Model)), FsError::unsupportedModel(f.doc));
    EXPECT_EQ(errorOf(saveDocumentAsset(f.allowed, f.doc, std::nullopt, "not base64!", AssetKind::Image)).operation(),
              "decodeBase64");
    const QString elsewhere = f.tree.write("other/doc.md", "x");
    EXPECT_EQ(errorOf(saveDocumentAsset(f.allowed, elsewhere, std::nullopt, b64(kPng), AssetKind::Image)),
              FsError::notPermitted(elsewhere));
    // A document that does not exist is reported as notFound, although it was never authorised
    // either.
    const QString missing = f.tree.path("notes/missing.md");
    EXPECT_EQ(errorOf(saveDocumentAsset(f.allowed, missing, std::nullopt, b64(kPng), AssetKind::Image)),
              FsError::notFound(missing));
    // One check covers all refusals above: the assets folder must not be created before the input
    // and the document have been accepted.
    EXPECT_FALSE(QFileInfo::exists(f.tree.path("notes/plan.assets")));

    const Result<SavedAsset> accepted = f.save(atLimit);
    ASSERT_TRUE(accepted.ok()) << inkora::testing::outcome(accepted);
    EXPECT_EQ(accepted.value().size, kImageLimit);
}

TEST(SaveDocumentAsset, FailedWritesLeaveNoFolderNoTemporaryFile)
{
    DocumentFixture f;
    // Something else stands where the folder would go.
    f.tree.write("notes/plan.assets", "a file");
    // A file occupies the folder's name, so the save stops while making the folder and leaves that
    // file's content alone.
    EXPECT_EQ(errorOf(f.save(kPng)).operation(), "createImageDir");
    EXPECT_EQ(f.tree.read("notes/plan.assets"), "a file");
    QFile::remove(f.tree.path("notes/plan.assets"));

    // The write itself fails (the file size limit): the folder made for it goes again.
    std::signal(SIGXFSZ, SIG_IGN);
    // Going over the file-size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write fails with an error that the code can report.
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t before = limit.rlim_cur;
    // Four bytes are fewer than the 21 of kPng, so the temporary file can be created but not
    // filled. Only the soft limit is lowered, which lets the process raise it again.
    limit.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const Result<SavedAsset> r = f.save(kPng);
    // The limit holds for the whole process, so it is put back before any check that might leave
    // the test.
    limit.rlim_cur = before;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_EQ(errorOf(r), FsError::io("writeImageTemp", "File too large"));
    // The folder was made for this save alone, so the failed save has to take it away again along
    // with the temporary file.
    EXPECT_FALSE(QFileInfo::exists(f.tree.path("notes/plan.assets")));
    EXPECT_EQ(f.tree.leftovers("notes"), QStringList());
}

TEST(SaveDocumentAsset, LinkedDocumentKeepsItsAssetsBesideTheLink)
{
    DocumentFixture f;
    // The link itself was never authorised; it is accepted because it leads to the authorised
    // document.
    const QString link = f.tree.link(f.doc, "desk/Plan Link.md");
    const Result<SavedAsset> saved = saveDocumentAsset(f.allowed, link, QString("pic.png"), b64(kPng), AssetKind::Image);
    ASSERT_TRUE(saved.ok()) << inkora::testing::outcome(saved);
    // The source written into the document resolves from where the document is opened.
    EXPECT_EQ(saved.value().src, "Plan Link.assets/pic.png");
    EXPECT_EQ(f.tree.read("desk/Plan Link.assets/pic.png"), kPng);
}

TEST(SaveExportAsset, BareScriptAndModelNamesBesideTheExport)
{
    TempTree tree;
    AllowedPaths allowed;
    const QString exportPath = tree.path("out/page.html");
    tree.mkdir("out");
    // The permission is given before the export exists, since an export's assets may be saved
    // without the page being there.
    allowed.allow(exportPath, false);

    const Result<FileStat> first = saveExportAsset(allowed, exportPath, "viewer.js", b64("console.log(1)"));
    ASSERT_TRUE(first.ok()) << inkora::testing::outcome(first);
    EXPECT_EQ(first.value().path, tree.path("out/page.assets/viewer.js"));
    // "console.log(1)" has 14 bytes; the size is that of the decoded content, not of the base64
    // text.
    EXPECT_EQ(first.value().size, 14u);
    // The inode number tells a file left in place from one written anew and renamed over it, which
    // the content alone could not show.
    struct stat before {};
    ::stat(QFile::encodeName(first.value().path).constData(), &before);
    EXPECT_TRUE(saveExportAsset(allowed, exportPath, "viewer.js", b64("console.log(1)")).ok());
    struct stat same {};
    ::stat(QFile::encodeName(first.value().path).constData(), &same);
    EXPECT_EQ(same.st_ino, before.st_ino) << "the same bytes are not written again";
    // Other bytes under the same name replace the file here. Assets of a document behave
    // differently: they keep the old file and take a new name.
    EXPECT_TRUE(saveExportAsset(allowed, exportPath, "viewer.js", b64("console.log(2)")).ok());
    EXPECT_EQ(tree.read("out/page.assets/viewer.js"), "console.log(2)");
    // The extension is matched without regard to case, and the name keeps its spelling as given.
    EXPECT_TRUE(saveExportAsset(allowed, exportPath, "scene.GLB", b64(kGlb)).ok());

    // Names with a folder part, another extension, no stem, a trailing slash or no text at all are
    // refused, and the error carries the name itself, not the export's path. Nothing can thus be
    // written outside the export's assets folder.
    for (const char *name : {"../x.js", "sub/x.js", "x.css", ".js", "x.js/", ""})
        EXPECT_EQ(errorOf(saveExportAsset(allowed, exportPath, name, b64("x"))), FsError::notPermitted(name)) << name;
    EXPECT_EQ(errorOf(saveExportAsset(allowed, exportPath, "x.js", "%%%")).operation(), "decodeBase64");
    const QString other = tree.path("out/other.html");
    EXPECT_EQ(errorOf(saveExportAsset(allowed, other, "x.js", b64("x"))), FsError::notPermitted(other));
    EXPECT_EQ(tree.leftovers("out/page.assets"), QStringList());
}

TEST(AssetCommandsThroughTheBridge, AnswerPayloadsAndSavedImages)
{
    DocumentFixture f;
    f.tree.write("elsewhere/pic.png", kPng);
    BridgeHarness h;
    // The bridge works with the state of its own application, so the grant in the fixture does not
    // reach it and has to be given again.
    h.state.allowedPaths.allow(f.doc, false);
    const QString pic = f.tree.path("elsewhere/pic.png");

    // The comparison is on the whole text, so the order of the keys is part of what the page can
    // rely on. The size is that of the raw bytes: 8 + 13 = 21.
    EXPECT_EQ(h.envelope("read_image", "{\"path\":" + quoted(pic) + ",\"docPath\":" + quoted(f.doc) + "}"),
              R"({"ok":true,"value":{"base64":")" + b64(kPng) + R"(","mime":"image/png","size":21}})");
    // A null document is the same as none: the picture lies outside every grant and is refused.
    EXPECT_EQ(h.envelope("read_image", "{\"path\":" + quoted(pic) + ",\"docPath\":null}"),
              R"({"ok":false,"error":{"code":"not_permitted","message":"路径未获授权，拒绝访问: )" + pic
                  + R"(","vars":{"path":)" + quoted(pic) + "}}}");
    const QString saved = h.envelope("save_document_image", "{\"docPath\":" + quoted(f.doc)
                                                                + R"(,"fileName":"shot.png","base64":")" + b64(kPng) + "\"}");
    EXPECT_EQ(saved, R"({"ok":true,"value":{"src":"plan.assets/shot.png","path":)"
                         + quoted(f.tree.path("notes/plan.assets/shot.png")) + R"(,"mime":"image/png","size":21,"reused":false}})");
    // "aGk=" is proper base64 for "hi", so decoding succeeds and the refusal comes from the
    // content test.
    EXPECT_EQ(h.envelope("save_document_model", "{\"docPath\":" + quoted(f.doc) + R"(,"fileName":null,"base64":"aGk="})"),
              R"({"ok":false,"error":{"code":"unsupported_model","message":"不是可显示的 3D 模型（仅支持 .glb）: )" + f.doc
                  + R"(","vars":{"path":)" + quoted(f.doc) + "}}}");
}
