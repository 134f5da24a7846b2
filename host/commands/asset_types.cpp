/*
 * Works out an image's type from its bytes, its file name or a response header, and builds the
 * hash and the cleaned stem that stored assets are named with. Both content tests try the same
 * binary signatures first and fall back to a text probe for SVG; they differ in whether ICO counts
 * and in how strict the SVG test is. When a document asset is saved, the detected type supplies
 * the extension, the cleaned stem the name, and the hash a fallback stem and a suffix for name
 * clashes. An unrecognised type comes back as an empty optional, which callers turn into their own
 * error.
 */
#include "asset_types.h"

#include "fs_io.h"
#include "fs_paths.h"

#include <array>
#include <cstring>

namespace inkora::commands::fs {

// Compares the text behind the pointers, since equal literals need not share one address.
bool ContentType::operator==(const ContentType &other) const
{
    return std::strcmp(mime, other.mime) == 0 && std::strcmp(extension, other.extension) == 0;
}

namespace {

constexpr ContentType kPng{"image/png", "png"};
constexpr ContentType kJpeg{"image/jpeg", "jpg"};
constexpr ContentType kGif{"image/gif", "gif"};
constexpr ContentType kWebp{"image/webp", "webp"};
constexpr ContentType kAvif{"image/avif", "avif"};
constexpr ContentType kBmp{"image/bmp", "bmp"};
constexpr ContentType kIco{"image/x-icon", "ico"};
constexpr ContentType kSvg{"image/svg+xml", "svg"};

/// How much of the text the SVG test looks at.
constexpr qsizetype kSvgProbe = 512;

// The length test comes first, so a short input answers false instead of being read past its end.
// The prefix is measured with strlen and therefore cannot contain a zero byte.
bool startsWith(const QByteArray &bytes, qsizetype at, const char *prefix)
{
    const qsizetype n = qsizetype(std::strlen(prefix));
    return bytes.size() >= at + n && std::memcmp(bytes.constData() + at, prefix, std::size_t(n)) == 0;
}

/// The binary formats, in the order they are tried; ICO only where `withIco`.
std::optional<ContentType> binaryTypeOf(const QByteArray &b, bool withIco)
{
    if (startsWith(b, 0, "\x89PNG\r\n\x1a\n"))
        return kPng;
    if (startsWith(b, 0, "\xFF\xD8\xFF"))
        return kJpeg;
    if (startsWith(b, 0, "GIF87a") || startsWith(b, 0, "GIF89a"))
        return kGif;
    // Bytes 4 to 7 hold the RIFF chunk size, which differs from file to file, so they are skipped.
    if (b.size() >= 12 && startsWith(b, 0, "RIFF") && startsWith(b, 8, "WEBP"))
        return kWebp;
    if (b.size() >= 12 && startsWith(b, 4, "ftyp") && (startsWith(b, 8, "avif") || startsWith(b, 8, "avis")))
        return kAvif;
    if (startsWith(b, 0, "BM"))
        return kBmp;
    // This signature begins with a zero byte, which strlen would measure as an empty prefix
    // matching everything; hence the explicit length of 4.
    if (withIco && b.size() >= 4 && std::memcmp(b.constData(), "\x00\x00\x01\x00", 4) == 0)
        return kIco;
    return std::nullopt;
}

bool readsAsSvg(const QString &text)
{
    // After an XML declaration, "<svg" must still fall inside the probed bytes; a long comment or
    // doctype before it can push it out of reach.
    return text.startsWith(QLatin1String("<svg"))
        || (text.size() > 4 && text.startsWith(QLatin1String("<?xml")) && text.contains(QLatin1String("<svg")));
}

/// The first bytes as text, a leading byte-order mark kept (it is no white space).
QString svgProbe(const QByteArray &bytes)
{
    return decodeUtf8(bytes.left(kSvgProbe));
}

QString asciiLower(QString text)
{
    for (QChar &c : text)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return text;
}

/// Whether `c` is replaced in a stored file's name.
bool refusedInNames(char32_t c)
{
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F))
        return true;
    // Zero was already handled above; strchr would otherwise find the terminator and report a
    // match. The 0x80 test matters because strchr narrows its argument to a char: U+012A would
    // become 0x2A, which is "*".
    return c < 0x80 && std::strchr("\"*/:<>?\\|", int(c)) != nullptr;
}

QString trimmedOf(QString text, QChar c)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == c)
        ++start;
    while (end > start && text.at(end - 1) == c)
        --end;
    return text.mid(start, end - start);
}

/// The longest stem (in UTF-8 bytes) whose longest stored name still fits a file name of 255
/// bytes, together with the temporary file written beside it:
/// "." + stem + "-" + 8 digits + "-7" + "." + extension (up to 4) + "." + process id + ".image.tmp".
constexpr qsizetype kStemBytes = 200;

} // namespace

std::optional<ContentType> imageTypeOfContent(const QByteArray &bytes)
{
    if (const auto binary = binaryTypeOf(bytes, true))
        return binary;
    const QString text = svgProbe(bytes);
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    // A leading byte-order mark stops the white-space loop, so such a text does not match here,
    // while the remote variant skips the mark.
    if (readsAsSvg(text.mid(i)))
        return kSvg;
    return std::nullopt;
}

std::optional<ContentType> remoteImageTypeOfContent(const QByteArray &bytes)
{
    if (const auto binary = binaryTypeOf(bytes, false))
        return binary;
    const QString text = svgProbe(bytes);
    qsizetype i = 0;
    while (i < text.size() && (text.at(i).isSpace() || text.at(i) == QChar(0xFEFF)))
        ++i;
    // Lower-casing lets "<SVG" and "<?XML" match the lower-case patterns.
    if (readsAsSvg(asciiLower(text.mid(i))))
        return kSvg;
    return std::nullopt;
}

std::optional<QString> imageMimeOfFileName(const QString &fileName)
{
    static const std::array<std::pair<const char *, const char *>, 9> table{{
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"bmp", "image/bmp"},
        {"ico", "image/x-icon"},
        {"avif", "image/avif"},
    }};
    for (const auto &[extension, mime] : table)
        if (hasExtension(fileName, {extension}))
            return QString::fromLatin1(mime);
    return std::nullopt;
}

std::optional<QString> imageMimeOfContentType(const QByteArray &header)
{
    // Where char is signed, bytes from 0x80 up are negative and fail the first comparison; where
    // it is unsigned, they fail the second.
    for (const char c : header)
        if (c != '\t' && (c < 0x20 || c > 0x7E))
            return std::nullopt;
    // Parameters are cut off before the lookup: "Image/JPG; q=1" becomes "image/jpg", which the
    // table maps to "image/jpeg".
    const qsizetype semicolon = header.indexOf(';');
    const QByteArray type = (semicolon < 0 ? header : header.left(semicolon)).trimmed().toLower();
    static const std::array<std::pair<const char *, const char *>, 10> table{{
        {"image/png", "image/png"},
        {"image/jpeg", "image/jpeg"},
        {"image/jpg", "image/jpeg"},
        {"image/gif", "image/gif"},
        {"image/bmp", "image/bmp"},
        {"image/webp", "image/webp"},
        {"image/avif", "image/avif"},
        {"image/x-icon", "image/x-icon"},
        {"image/vnd.microsoft.icon", "image/x-icon"},
        {"image/svg+xml", "image/svg+xml"},
    }};
    for (const auto &[name, mime] : table)
        if (type == name)
            return QString::fromLatin1(mime);
    return std::nullopt;
}

bool isBinaryGltf(const QByteArray &bytes)
{
    return bytes.size() > 11 && bytes.startsWith("glTF");
}

QString contentHash(const QByteArray &bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        // The cast keeps a byte such as 0xFF from being sign-extended, which would flip the upper
        // 56 bits of the hash as well. The multiplication wraps modulo 2^64, as the algorithm
        // expects.
        hash ^= std::uint8_t(c);
        hash *= 0x100000001b3ull;
    }
    // Padding to 16 digits keeps leading zeros, so callers that take the first 8 or 12 digits get
    // the same positions for any hash.
    return QStringLiteral("%1").arg(hash, 16, 16, QLatin1Char('0'));
}

QString fileStem(const QString &name)
{
    // "a.tar.gz" gives "a.tar"; ".name" (dot at 0) and "name" (no dot, -1) come back whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? name : name.left(dot);
}

QString cleanedStem(const QString &suggestedName)
{
    const std::optional<PathParts> parts = splitLastComponent(suggestedName);
    if (!parts)
        return {};
    QString cleaned;
    qsizetype characters = 0;
    qsizetype bytes = 0;
    // Walks code points rather than UTF-16 units, so neither limit can cut a surrogate pair in
    // half.
    for (const char32_t c : fileStem(parts->name).toUcs4()) {
        if (characters == 96)
            break;
        const QString piece = refusedInNames(c) ? QStringLiteral("-") : QString::fromUcs4(&c, 1);
        // The byte limit can strike before the character limit: with three-byte characters the
        // loop stops after 66 of them (198 bytes), because one more would make 201.
        const qsizetype pieceBytes = piece.toUtf8().size();
        if (bytes + pieceBytes > kStemBytes)
            break;
        cleaned += piece;
        bytes += pieceBytes;
        ++characters;
    }
    // White space, then dots, then white space again: " .name. " keeps "name".
    return trimmedOf(cleaned.trimmed(), QLatin1Char('.')).trimmed();
}

} // namespace inkora::commands::fs
