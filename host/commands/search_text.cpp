/*
 * Finds a query in raw UTF-8 bytes and turns a hit into the text and offsets shown for it. A
 * Matcher folds the query once and picks an anchor character; `find` then jumps from anchor byte
 * to anchor byte, steps back to where the query would begin and compares one scalar value at a
 * time. Case folding decides both which spellings the anchor search looks for and which characters
 * compare equal, so the two must agree. Block loops use SSE2 where present and finish with a
 * bytewise tail.
 */
#include "search_text.h"

#include "fs_io.h"

#include <QList>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace inkora::commands::search {

namespace {

// Lies above U+10FFFF, so it equals no query value and a character with several lower-case values
// fails the comparison in `charMatches`.
constexpr char32_t kNoSingleLower = 0xFFFFFFFF;

// UTF-8 continuation bytes have the bit pattern 10xxxxxx; a byte that fails this test starts a
// character, which is how the scans below find character boundaries.
bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

/// Decodes the character at `p` (well-formed UTF-8); answers its length, or 0 past `end`.
std::size_t decodeAt(const unsigned char *p, const unsigned char *end, char32_t &c)
{
    // Read before any bound is checked, so callers must pass `p < end`. The lead byte alone gives
    // the length: E4 B8 AD is three bytes and yields 0x4000 | 0xE00 | 0x2D = U+4E2D.
    const unsigned char b = p[0];
    std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (std::size_t(end - p) < length)
        return 0;
    switch (length) {
    case 1: c = b; break;
    case 2: c = char32_t(b & 0x1F) << 6 | (p[1] & 0x3F); break;
    case 3: c = char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F); break;
    default:
        c = char32_t(b & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
    }
    return length;
}

std::vector<unsigned char> encode(char32_t c)
{
    if (c < 0x80)
        return {static_cast<unsigned char>(c)};
    if (c < 0x800)
        return {static_cast<unsigned char>(0xC0 | (c >> 6)), static_cast<unsigned char>(0x80 | (c & 0x3F))};
    if (c < 0x10000)
        return {static_cast<unsigned char>(0xE0 | (c >> 12)), static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<unsigned char>(0x80 | (c & 0x3F))};
    return {static_cast<unsigned char>(0xF0 | (c >> 18)), static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F)),
            static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)), static_cast<unsigned char>(0x80 | (c & 0x3F))};
}

/// Lower-case mappings taken from Qt's Unicode tables once per process.
struct CaseTables {
    std::unordered_map<char32_t, char32_t> lower;                 // single-valued, differing
    std::unordered_map<char32_t, std::vector<char32_t>> multi;    // two or more values
    // Inverse of `lower`, used to list the spellings of the anchor character; a source missing
    // here would make `find` skip real hits.
    std::unordered_map<char32_t, std::vector<char32_t>> sources;  // lower value -> what maps onto it
};

const CaseTables &caseTables()
{
    // A function-local static is initialised once even when several search threads arrive
    // together, and the tables are only read afterwards.
    static const CaseTables tables = [] {
        CaseTables t;
        // Every cased character lies below U+1F000.
        for (char32_t c = 0; c < 0x1F000; ++c) {
            // Surrogates are not scalar values, so well-formed UTF-8 never contains them.
            if (c >= 0xD800 && c < 0xE000)
                continue;
            // Skips characters without a lower-case mapping before the costlier QString conversion
            // below.
            if (!QChar::isUpper(c) && !QChar::isTitleCase(c) && QChar::toLower(c) == c)
                continue;
            const QList<uint> mapped = QString::fromUcs4(&c, 1).toLower().toUcs4();
            if (mapped.size() > 1) {
                t.multi.emplace(c, std::vector<char32_t>(mapped.begin(), mapped.end()));
            } else if (mapped.size() == 1 && mapped.front() != c) {
                t.lower.emplace(c, mapped.front());
                t.sources[mapped.front()].push_back(c);
            }
        }
        return t;
    }();
    return tables;
}

/// The lower-case mapping of `c` when it is one value; kNoSingleLower when it is several.
char32_t singleLower(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    const CaseTables &t = caseTables();
    // Must come before the `lower` lookup: these characters have no entry there and would be
    // returned as if they had no mapping.
    if (t.multi.count(c))
        return kNoSingleLower;
    const auto it = t.lower.find(c);
    return it == t.lower.end() ? c : it->second;
}

// Folding can lengthen the query: U+0130 adds two values, and `length()` then counts both. The
// fallback never adds kNoSingleLower, since multi-valued characters return earlier.
void appendFullLower(char32_t c, std::vector<char32_t> &out)
{
    if (c >= 0x80) {
        const CaseTables &t = caseTables();
        if (const auto multi = t.multi.find(c); multi != t.multi.end()) {
            out.insert(out.end(), multi->second.begin(), multi->second.end());
            return;
        }
    }
    out.push_back(singleLower(c));
}

/// Rough byte frequencies of mixed prose, Markdown and CJK text: lower is rarer.
constexpr std::array<unsigned char, 256> kByteRank = [] {
    std::array<unsigned char, 256> r{};
    const char *letters = "etaoinshrdlcumwfgypbvkjxqz";
    const unsigned char letterRank[] = {255, 200, 180, 170, 160, 150, 140, 135, 130, 100, 95, 70, 70,
                                        60,  60,  55,  50,  50,  48,  40,  28,  22,  8,   8,   5,  5};
    for (int i = 0; i < 26; ++i) {
        r[static_cast<unsigned char>(letters[i])] = letterRank[i];
        // Capitals rank far lower than their small letters: 'e' has 255, 'E' gets 255 / 6 + 2 =
        // 44. The + 2 also keeps them above 0, which the punctuation loop below reads as "not set
        // yet".
        r[static_cast<unsigned char>(letters[i] - 32)] = static_cast<unsigned char>(letterRank[i] / 6 + 2);
    }
    for (int c = '0'; c <= '9'; ++c)
        r[c] = 20;
    for (int c = 0x21; c < 0x7F; ++c)
        if (r[c] == 0)
            r[c] = 15;
    r[' '] = 255;
    r['\n'] = 40;
    r['.'] = r[','] = 60;
    r['#'] = r['*'] = r['-'] = 35;
    for (int c = 0x80; c < 0xC0; ++c)
        r[c] = 90; // continuation bytes of every non-ASCII character
    for (int c = 0xC2; c < 0xE0; ++c)
        r[c] = 20;
    for (int c = 0xE0; c < 0xF0; ++c)
        r[c] = 40;
    // Has to follow the loop above, whose 40 it overwrites for these six lead bytes.
    for (int c = 0xE4; c <= 0xE9; ++c)
        r[c] = 120; // lead bytes of CJK ideographs
    for (int c = 0xF0; c < 0xF5; ++c)
        r[c] = 5;
    return r;
}();

#if defined(__SSE2__)
// Returns the first index in `[i, end)` that holds one of the N bytes, or npos. Bit k of a mask
// stands for byte k of its block, so counting trailing zeros gives the earliest match; `a` is
// tested before `b` because its block comes first.
template <std::size_t N>
std::size_t findAnyOf(const unsigned char *p, std::size_t i, std::size_t end, const unsigned char *bytes)
{
    __m128i needles[N];
    for (std::size_t k = 0; k < N; ++k)
        needles[k] = _mm_set1_epi8(static_cast<char>(bytes[k]));
    auto hits = [&needles](__m128i v) {
        __m128i m = _mm_cmpeq_epi8(v, needles[0]);
        for (std::size_t k = 1; k < N; ++k)
            m = _mm_or_si128(m, _mm_cmpeq_epi8(v, needles[k]));
        return unsigned(_mm_movemask_epi8(m));
    };
    // Loads happen only while 32 whole bytes remain, so nothing at or past `end` is read.
    while (i + 32 <= end) {
        const unsigned a = hits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)));
        const unsigned b = hits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 16)));
        if (a | b)
            return a ? i + unsigned(__builtin_ctz(a)) : i + 16 + unsigned(__builtin_ctz(b));
        i += 32;
    }
    for (; i < end; ++i)
        for (std::size_t k = 0; k < N; ++k)
            if (p[i] == bytes[k])
                return i;
    return Matcher::npos;
}
#endif

/// Set bits of a 16-bit mask; a table, since the x86-64 baseline has no popcount instruction.
unsigned popcount16(unsigned mask)
{
    static constexpr std::array<unsigned char, 256> bits = [] {
        std::array<unsigned char, 256> t{};
        // Entry i / 2 is already filled when i is reached: 6 has a zero low bit and takes the 2 of
        // entry 3.
        for (unsigned i = 0; i < 256; ++i)
            t[i] = static_cast<unsigned char>((i & 1) + t[i / 2]);
        return t;
    }();
    return unsigned(bits[mask & 0xFF]) + bits[(mask >> 8) & 0xFF];
}

} // namespace

// Walks the line feeds and stores the offset after every 256th. Empty data still yields the single
// checkpoint 0, and a file ending in its 256th line feed gets a last checkpoint equal to `size`.
void findLineCheckpoints(const char *data, std::size_t size, std::vector<std::size_t> &checkpoints)
{
    checkpoints.clear();
    checkpoints.push_back(0);
    std::size_t newlines = 0;
    std::size_t nextMark = kLinesPerCheck;
    auto newlineAt = [&](std::size_t at) {
        if (++newlines == nextMark) {
            checkpoints.push_back(at + 1);
            nextMark += kLinesPerCheck;
        }
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        unsigned feeds = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lineFeed)));
        const std::size_t count = popcount16(feeds);
        // Exact offsets matter only in a block that reaches the next mark; other blocks just add
        // their count.
        if (newlines + count < nextMark) {
            newlines += count;
            continue;
        }
        // `feeds & (feeds - 1)` clears the lowest set bit, so line feeds are visited in ascending
        // order.
        for (; feeds; feeds &= feeds - 1)
            newlineAt(i + unsigned(__builtin_ctz(feeds)));
    }
#endif
    for (; i < size; ++i)
        if (data[i] == '\n')
            newlineAt(i);
}

std::size_t countByte(const char *data, std::size_t size, char byte)
{
    std::size_t count = 0, i = 0;
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(byte);
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        count += popcount16(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, needle))));
    }
#endif
    for (; i < size; ++i)
        count += data[i] == byte;
    return count;
}

Matcher::Matcher(const QString &query, bool caseSensitive)
    : m_caseSensitive(caseSensitive)
{
    for (const uint c : query.toUcs4()) {
        if (caseSensitive)
            m_query.push_back(c);
        else
            appendFullLower(c, m_query);
    }
    // Lines never hold a line feed.
    m_never = m_query.empty() || std::find(m_query.begin(), m_query.end(), U'\n') != m_query.end();
    // Leaves the anchor unset; `find` tests `m_never` before using it.
    if (m_never)
        return;

    // Anchor on the query character whose spellings start with the rarest bytes.
    unsigned bestCost = ~0u;
    for (std::size_t k = 0; k < m_query.size(); ++k) {
        std::vector<char32_t> spellings{m_query[k]};
        if (!caseSensitive) {
            // Case-insensitive 'k' is also spelled 'K' and U+212A (E2 84 AA), which gives the
            // three anchor bytes 'k', 'K' and 0xE2.
            const auto &sources = caseTables().sources;
            if (const auto it = sources.find(m_query[k]); it != sources.end())
                spellings.insert(spellings.end(), it->second.begin(), it->second.end());
        }
        std::vector<unsigned char> bytes;
        for (char32_t s : spellings) {
            const std::vector<unsigned char> encoded = encode(s);
            // The rarest byte need not be the lead byte: for E4 B8 AD the ranks are 120, 90 and
            // 90, so B8 is chosen and `find` has to walk back to the character's start.
            const unsigned char rarest = *std::min_element(encoded.begin(), encoded.end(), [](unsigned char a, unsigned char b) {
                return kByteRank[a] < kByteRank[b];
            });
            // Spellings often share a byte: U+00E9 (C3 A9) and U+00C9 (C3 89) both give C3,
            // leaving one byte for the fast `memchr` path.
            if (std::find(bytes.begin(), bytes.end(), rarest) == bytes.end())
                bytes.push_back(rarest);
        }
        unsigned cost = 0;
        for (unsigned char b : bytes)
            cost += kByteRank[b] + 1u;
        // Costs sum over the bytes: 'q' with 'Q' costs 6 + 3 = 9, 'e' with 'E' 256 + 45 = 301. On
        // a tie the earlier character stays, which means fewer steps back in `find`.
        if (cost < bestCost) {
            bestCost = cost;
            m_anchorIndex = k;
            m_anchorBytes = bytes;
        }
    }
    for (unsigned char b : m_anchorBytes)
        m_anchorTable[b] = true;
}

bool Matcher::charMatches(char32_t c, char32_t q) const
{
    // Only the text side is folded here, since the constructor has already folded `q`.
    return c == q || (!m_caseSensitive && singleLower(c) == q);
}

std::size_t Matcher::nextAnchorByte(const char *data, std::size_t from, std::size_t end) const
{
    // Also keeps `end - from` from wrapping below; `find` passes `from == end` after an anchor in
    // the last byte.
    if (from >= end)
        return npos;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    switch (m_anchorBytes.size()) {
    case 1: {
        const void *hit = std::memchr(p + from, m_anchorBytes[0], end - from);
        return hit ? std::size_t(static_cast<const unsigned char *>(hit) - p) : npos;
    }
#if defined(__SSE2__)
    case 2: return findAnyOf<2>(p, from, end, m_anchorBytes.data());
    case 3: return findAnyOf<3>(p, from, end, m_anchorBytes.data());
#endif
    // Handles any number of anchor bytes through the table, including two or three when SSE2 is
    // absent.
    default:
        for (std::size_t i = from; i < end; ++i)
            if (m_anchorTable[p[i]])
                return i;
        return npos;
    }
}

bool Matcher::matchesAt(const char *data, std::size_t at, std::size_t end) const
{
    const auto *p = reinterpret_cast<const unsigned char *>(data) + at;
    const auto *stop = reinterpret_cast<const unsigned char *>(data) + end;
    // Compares scalar values, not bytes, because a folded match can differ in length: 'k' is one
    // byte, U+212A three.
    for (const char32_t q : m_query) {
        if (p >= stop)
            return false;
        char32_t c;
        const std::size_t length = decodeAt(p, stop, c);
        if (length == 0 || !charMatches(c, q))
            return false;
        p += length;
    }
    return true;
}

// Candidates are tried in ascending order and each start lies a fixed number of characters before
// its anchor, so the first verified one is the leftmost hit. For case-sensitive "exit" in "an
// exit" the anchor 'x' is found at 4, the start steps back to 3, and `matchesAt` compares from
// there.
std::size_t Matcher::find(const char *data, std::size_t from, std::size_t end) const
{
    if (m_never)
        return npos;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    for (std::size_t pos = from;;) {
        const std::size_t anchor = nextAnchorByte(data, pos, end);
        if (anchor == npos)
            return npos;
        // Set before the checks so that each `continue` moves on past this byte.
        pos = anchor + 1;
        // The character holding the anchor byte, then the query's start before it.
        std::size_t start = anchor;
        while (start > from && isContinuation(p[start]))
            --start;
        // Reached only on malformed input, where no lead byte was found back to `from`.
        if (isContinuation(p[start]))
            continue;
        char32_t c;
        // The anchor byte may belong to another character, so the whole character is checked
        // before stepping back.
        if (decodeAt(p + start, p + end, c) == 0 || !charMatches(c, m_query[m_anchorIndex]))
            continue;
        bool inRange = true;
        for (std::size_t k = 0; k < m_anchorIndex && inRange; ++k) {
            // The query would have to begin before `from`, so this candidate is dropped.
            if (start == from) {
                inRange = false;
                break;
            }
            --start;
            while (start > from && isContinuation(p[start]))
                --start;
            inRange = !isContinuation(p[start]);
        }
        if (inRange && matchesAt(data, start, end))
            return start;
    }
}

namespace {

std::size_t countScalars(const unsigned char *p, std::size_t from, std::size_t to)
{
    std::size_t n = 0;
    for (std::size_t i = from; i < to; ++i)
        n += !isContinuation(p[i]);
    return n;
}

/// Byte offset `count` scalar values after `from`.
std::size_t advanceScalars(const unsigned char *p, std::size_t from, std::size_t end, std::size_t count)
{
    std::size_t i = from;
    while (count > 0 && i < end) {
        ++i;
        while (i < end && isContinuation(p[i]))
            ++i;
        --count;
    }
    return i;
}

/// Byte offset `count` scalar values before `from`.
std::size_t retreatScalars(const unsigned char *p, std::size_t from, std::size_t begin, std::size_t count)
{
    std::size_t i = from;
    while (count > 0 && i > begin) {
        --i;
        while (i > begin && isContinuation(p[i]))
            --i;
        --count;
    }
    return i;
}

} // namespace

HitText describeHit(const char *data, std::size_t lineStart, std::size_t lineEnd, std::size_t hitByte,
                    std::size_t queryLength)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    // Columns and window limits count scalar values, so both parts of the line are counted before
    // any byte offset is chosen.
    const std::size_t hit = countScalars(p, lineStart, hitByte);
    const std::size_t length = hit + countScalars(p, hitByte, lineEnd);
    HitText out;
    out.column = hit + 1;
    if (length <= kWindowLength) {
        out.text = fs::decodeUtf8(data + lineStart, lineEnd - lineStart);
        out.hitStart = hit;
    } else {
        // Shows 80 values before the hit but shifts left near the line's end to stay full. With
        // 1000 values, a hit at 500 gives min(420, 600) = 420, and one at 950 gives min(870, 600)
        // = 600.
        const std::size_t window = std::min(hit > kWindowBefore ? hit - kWindowBefore : 0, length - kWindowLength);
        // Walk from whichever known position is nearer: the hit, or the line's end.
        const std::size_t windowByte = window + kWindowLength == length
            ? retreatScalars(p, lineEnd, lineStart, kWindowLength)
            : retreatScalars(p, hitByte, lineStart, hit - window);
        const std::size_t windowEnd = advanceScalars(p, windowByte, lineEnd, kWindowLength);
        const QChar ellipsis(0x2026);
        if (window > 0)
            out.text += ellipsis;
        out.text += fs::decodeUtf8(data + windowByte, windowEnd - windowByte);
        if (window + kWindowLength < length)
            out.text += ellipsis;
        // Relative to `text`, so a leading ellipsis adds one: the hit at 500 with window 420
        // starts at 81.
        out.hitStart = hit - window + (window > 0 ? 1 : 0);
    }
    out.hitEnd = out.hitStart + queryLength;
    return out;
}

} // namespace inkora::commands::search
