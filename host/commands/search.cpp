#include "search.h"

#include "fs_io.h"
#include "fs_open.h"
#include "fs_paths.h"
#include "search_text.h"

#include "bridge/command_table.h"
#include "state/app_state.h"

#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace inkora::commands::search {

namespace {

/// `ContentMatch`: one hit, the first of its line.
struct ContentMatch {
    QString path;
    std::uint64_t line = 0;
    HitText hit;
};

Json toJson(const ContentMatch &m)
{
    return Json::object({{"path", m.path},
                         {"line", static_cast<unsigned long long>(m.line)},
                         {"column", static_cast<unsigned long long>(m.hit.column)},
                         {"text", m.hit.text},
                         {"hitStart", static_cast<unsigned long long>(m.hit.hitStart)},
                         {"hitEnd", static_cast<unsigned long long>(m.hit.hitEnd)}});
}

/// `SearchResultsEvent`.
Json resultsEvent(std::uint64_t id, const std::vector<ContentMatch> &matches, std::uint64_t scanned, bool done,
                  bool truncated)
{
    Json list = Json::array();
    for (const ContentMatch &m : matches)
        list.push(toJson(m));
    return Json::object({{"id", static_cast<unsigned long long>(id)},
                         {"matches", std::move(list)},
                         {"scanned", static_cast<unsigned long long>(scanned)},
                         {"done", done},
                         {"truncated", truncated}});
}

bool isSearchedName(const char *name)
{
    const char *dot = std::strrchr(name, '.');
    if (!dot || dot == name)
        return false;
    const char *extension = dot + 1;
    for (const char *word : {"md", "markdown", "mdown", "mkd", "txt"}) {
        std::size_t i = 0;
        while (word[i] && extension[i] && (extension[i] >= 'A' && extension[i] <= 'Z' ? extension[i] + 32 : extension[i]) == word[i])
            ++i;
        if (!word[i] && !extension[i])
            return true;
    }
    return false;
}

bool isSkippedFolder(const char *name)
{
    return !std::strcmp(name, ".git") || !std::strcmp(name, "node_modules") || !std::strcmp(name, "target")
        || !std::strcmp(name, "dist");
}

std::string join(const std::string &folder, const char *name)
{
    std::string out = folder;
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

struct Candidates {
    std::vector<std::string> files;
    bool limitReached = false;
    bool cancelled = false;
};

/// Phase 1: depth-first with a stack; within a folder names go in byte order, files first into the
/// list, sub-folders onto the stack (so sibling folders are visited in descending order).
Candidates collectCandidates(const SearchTicket &ticket, const std::string &root)
{
    Candidates out;
    struct Entry {
        std::string name;
        bool isFile;
    };
    std::vector<std::pair<std::string, int>> stack{{root, 0}};
    std::vector<Entry> entries;
    while (!stack.empty()) {
        const auto [folder, depth] = std::move(stack.back());
        stack.pop_back();
        if (!ticket.isCurrent()) {
            out.cancelled = true;
            return out;
        }
        // Each folder must still be where its name was read: one swapped for a link is not entered.
        const QByteArray native = QByteArray::fromStdString(folder);
        fs::FileDescriptor fd = fs::openExpected(native, native, O_RDONLY | O_DIRECTORY);
        DIR *dir = fd.valid() ? ::fdopendir(fd.get()) : nullptr;
        if (!dir)
            continue;
        fd.release(); // the listing owns it now
        entries.clear();
        while (const dirent *e = ::readdir(dir)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
                continue;
            unsigned char type = e->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
            }
            if (type == DT_REG && isSearchedName(e->d_name))
                entries.push_back({e->d_name, true});
            else if (type == DT_DIR && depth < kDepthLimit && !isSkippedFolder(e->d_name))
                entries.push_back({e->d_name, false});
        }
        ::closedir(dir);
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
        for (const Entry &e : entries) {
            if (!e.isFile) {
                stack.emplace_back(join(folder, e.name.c_str()), depth + 1);
                continue;
            }
            out.files.push_back(join(folder, e.name.c_str()));
            if (out.files.size() == kFileLimit) {
                out.limitReached = true;
                return out;
            }
        }
    }
    return out;
}

/// The start of the line holding `at`, looking back no further than `floor` (a line start).
std::size_t startOfLine(const char *data, std::size_t floor, std::size_t at)
{
#if defined(__GLIBC__)
    const void *feed = ::memrchr(data + floor, '\n', at - floor);
    return feed ? std::size_t(static_cast<const char *>(feed) - data) + 1 : floor;
#else
    while (at > floor && data[at - 1] != '\n')
        --at;
    return at;
#endif
}

/// Phase 2 for one file at a time, reusing its buffers.
class FileScanner {
public:
    enum class Outcome { Done, Cancelled };

    FileScanner(const SearchTicket &ticket, const Matcher &matcher) : m_ticket(ticket), m_matcher(matcher) {}

    /// Appends the file's hits to `pending` while fewer than the hit limit exist in all.
    /// Unreadable, oversized and non-UTF-8 files contribute nothing.
    Outcome scan(const std::string &file, std::vector<ContentMatch> &pending, std::size_t &hits)
    {
        if (!load(file))
            return Outcome::Done;
        const char *data = m_buffer.get();
        const std::size_t size = m_size;
        findLineCheckpoints(data, size, m_checkpoints);
        // A file without a hit contributes nothing whether or not it is UTF-8, so the text is
        // validated only once a first hit is found, and then as a whole.
        bool validated = false;
        QString path;
        for (std::size_t block = 0; block < m_checkpoints.size(); ++block) {
            if (!m_ticket.isCurrent())
                return Outcome::Cancelled;
            // Lines are counted only up to each hit, from the block's first line on.
            std::size_t counted = m_checkpoints[block];
            std::uint64_t line = block * kLinesPerCheck + 1;
            const std::size_t end = block + 1 < m_checkpoints.size() ? m_checkpoints[block + 1] : size;
            std::size_t from = counted;
            while (from < end) {
                const std::size_t at = m_matcher.find(data, from, end);
                if (at == Matcher::npos)
                    break;
                const std::size_t lineStart = startOfLine(data, counted, at);
                line += countByte(data + counted, lineStart - counted, '\n');
                const void *feedAfter = std::memchr(data + at, '\n', size - at);
                const std::size_t lineEnd = feedAfter ? std::size_t(static_cast<const char *>(feedAfter) - data) : size;
                // A carriage return before the line feed belongs to the line break.
                const std::size_t contentEnd = feedAfter && lineEnd > lineStart && data[lineEnd - 1] == '\r' ? lineEnd - 1 : lineEnd;
                if (!validated) {
                    if (!fs::isValidUtf8(data, size))
                        return Outcome::Done;
                    validated = true;
                    path = fs::pathText(QByteArray::fromStdString(file));
                }
                pending.push_back({path, line, describeHit(data, lineStart, contentEnd, at, m_matcher.length())});
                if (++hits >= kHitLimit)
                    return Outcome::Done;
                counted = from = lineEnd + 1;
                ++line;
            }
        }
        return Outcome::Done;
    }

private:
    /// Reads the file into the reused buffer; false when it cannot be read or is over the limit.
    bool load(const std::string &file)
    {
        m_size = 0;
        // Non-blocking, so that a file replaced by a pipe since the walk cannot stall the search;
        // and still the file the walk found, not a link put in its place since.
        const QByteArray native = QByteArray::fromStdString(file);
        const int fd = fs::openExpected(native, native, O_RDONLY | O_NONBLOCK).release();
        if (fd < 0)
            return false;
        struct stat st {};
        bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) <= kSizeLimit;
        if (ok)
            reserve(std::size_t(st.st_size) + 1); // one byte more tells that the file grew
        while (ok) {
            if (m_size == m_capacity) {
                if (m_size > kSizeLimit) { // grew past the limit since its metadata was read
                    ok = false;
                    break;
                }
                reserve(m_capacity * 2);
            }
            const ssize_t n = ::read(fd, m_buffer.get() + m_size, m_capacity - m_size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            m_size += std::size_t(n);
        }
        ::close(fd);
        if (!ok)
            m_size = 0;
        return ok;
    }

    /// Grows the buffer without zero-filling it (it is overwritten by reads), keeping its bytes.
    void reserve(std::size_t capacity)
    {
        if (capacity <= m_capacity)
            return;
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_size > 0)
            std::memcpy(grown.get(), m_buffer.get(), m_size);
        m_buffer = std::move(grown);
        m_capacity = capacity;
    }

    const SearchTicket &m_ticket;
    const Matcher &m_matcher;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    std::vector<std::size_t> m_checkpoints;
};

} // namespace

void runSearch(const SearchTicket &ticket, const QString &canonicalRoot, const QString &query, bool caseSensitive,
               const ResultSink &send)
{
    const auto deliver = [&](const Json &payload) { return ticket.sendIfCurrent([&] { send(payload); }); };
    const Matcher matcher(query, caseSensitive);
    const Candidates candidates = collectCandidates(ticket, fs::nativePath(canonicalRoot).toStdString());
    if (candidates.cancelled)
        return;
    const bool truncated = candidates.limitReached;
    if (candidates.files.empty()) {
        deliver(resultsEvent(ticket.id, {}, 0, true, false));
        return;
    }

    FileScanner scanner(ticket, matcher);
    std::vector<ContentMatch> pending;
    std::size_t hits = 0;
    std::uint64_t scanned = 0;
    for (const std::string &file : candidates.files) {
        if (!ticket.isCurrent())
            return;
        ++scanned;
        if (scanner.scan(file, pending, hits) == FileScanner::Outcome::Cancelled)
            return;
        if (pending.size() >= kBatchHits || scanned % kBatchFiles == 0) {
            if (!deliver(resultsEvent(ticket.id, pending, scanned, false, truncated)))
                return;
            pending.clear();
        }
        if (hits >= kHitLimit) {
            deliver(resultsEvent(ticket.id, pending, scanned, true, true));
            return;
        }
    }
    deliver(resultsEvent(ticket.id, pending, scanned, true, truncated));
}

Status searchContent(SearchState &state, const AllowedPaths &allowed, std::uint64_t id, const QString &root,
                     const QString &query, bool caseSensitive, EventSink sink, const Spawner &spawn)
{
    const Result<fs::OpenedPath> opened = fs::openPermitted(allowed, root, "stat");
    if (!opened.ok())
        return opened.error().code() == FsError::Code::Io ? FsError::notFound(root) : opened.error();
    const QString canonical = opened.value().realPath;
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return Unit{};
    state.exchange(id);
    const SearchTicket ticket{state.handle(), id};
    auto body = [ticket, root = canonical, trimmed, caseSensitive, sink = std::move(sink)] {
        runSearch(ticket, root, trimmed, caseSensitive,
                  [&sink](const Json &payload) { sink(QLatin1String(kResultsEvent), payload); });
    };
    const std::optional<QString> error =
        spawn ? spawn("inkora-search", std::move(body)) : state.startSearch("inkora-search", std::move(body));
    if (error)
        return FsError::io(QStringLiteral("spawnSearch"), *error);
    return Unit{};
}

void searchCancel(SearchState &state)
{
    state.exchange(0);
}

void bind(CommandTable &table)
{
    table.bind("search_content", [](const QJsonObject &args, CommandContext &ctx) {
        const QJsonValue idValue = args.value("id");
        const double id = idValue.toDouble();
        if (!(id >= 0) || std::trunc(id) != id || id >= 18446744073709551616.0)
            return Reply::text(QStringLiteral("invalid arguments for command search_content: id must be an unsigned integer"));
        const std::uint64_t exactId = id < 9.0e18 ? std::uint64_t(idValue.toInteger()) : std::uint64_t(id);
        return Reply::from(searchContent(ctx.state.searchState, ctx.state.allowedPaths, exactId,
                                         args.value("root").toString(), args.value("query").toString(),
                                         args.value("caseSensitive").toBool(), ctx.emitEvent));
    });
    table.bind("search_cancel", [](const QJsonObject &, CommandContext &ctx) {
        searchCancel(ctx.state.searchState);
        return Reply::null();
    });
}

} // namespace inkora::commands::search
