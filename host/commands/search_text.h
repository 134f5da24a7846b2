#pragma once

// Text scanning for the content search, on raw UTF-8 bytes: line checkpoints, the query matcher (exact or case-folded, over Unicode scalar values) and the hit window.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace inkora::commands::search {

/// Lines between two cancellation checks inside one file.
inline constexpr std::size_t kLinesPerCheck = 256;
/// Longest `text` of a hit, and how much of the line before the hit it shows, in scalar values.
inline constexpr std::size_t kWindowLength = 400;
inline constexpr std::size_t kWindowBefore = 80;

/// Records the byte offsets where lines 1, 257, 513, … begin (the first is always 0).
void findLineCheckpoints(const char *data, std::size_t size, std::vector<std::size_t> &checkpoints);

/// The query prepared once per search.
///
/// Positions are tried in order and the first one where every query value matches wins. In the
/// case-insensitive mode the query is replaced by its full lower-case mapping, and a text
/// character matches a query value when it equals it or when its lower-case mapping is exactly
/// that one value (so U+0130, which lower-cases to two values, matches nothing).
///
/// To stay fast on large trees the scan looks for one "anchor" query character first: the one
/// whose possible spellings start with the rarest bytes, found with a vectorised byte search.
class Matcher {
public:
    Matcher(const QString &query, bool caseSensitive);

    /// Number of scalar values of the (folded) query.
    std::size_t length() const { return m_query.size(); }

    static constexpr std::size_t npos = std::size_t(-1);
    /// Byte offset of the first hit starting at or after `from` (a character boundary) and ending
    /// by `end`, or npos; no hit spans a line feed. On malformed UTF-8 the answer means nothing but
    /// every read stays within `[from, end)`.
    std::size_t find(const char *data, std::size_t from, std::size_t end) const;

private:
    bool matchesAt(const char *data, std::size_t at, std::size_t end) const;
    bool charMatches(char32_t c, char32_t q) const;
    std::size_t nextAnchorByte(const char *data, std::size_t from, std::size_t end) const;

    std::vector<char32_t> m_query;
    bool m_caseSensitive;
    bool m_never = false;
    std::size_t m_anchorIndex = 0;
    std::vector<unsigned char> m_anchorBytes;
    bool m_anchorTable[256] = {};
};

/// Where a hit sits in its line and what of the line the event shows.
struct HitText {
    std::uint64_t column = 0; // 1-based, in scalar values of the whole line
    QString text;             // the line, or a window of it with "…" at cut ends
    std::uint64_t hitStart = 0;
    std::uint64_t hitEnd = 0;
};

/// Describes a hit at byte `hitByte` of the line `[lineStart, lineEnd)` (line break excluded).
HitText describeHit(const char *data, std::size_t lineStart, std::size_t lineEnd, std::size_t hitByte,
                    std::size_t queryLength);

/// Number of `byte` in `[data, data + size)`.
std::size_t countByte(const char *data, std::size_t size, char byte);

} // namespace inkora::commands::search
