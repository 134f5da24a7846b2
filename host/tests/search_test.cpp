// Content search: matching over scalar values, hit windows, the candidate walk, limits, batching,
// and how a newer search or a cancel silences an older one.

#include "temp_tree.h"

#include "commands/search.h"
#include "commands/search_text.h"
#include "state/allowed_paths.h"
#include "state/workspace_state.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

using namespace inkora;
using namespace inkora::commands;
using namespace inkora::commands::search;
using inkora::testing::TempTree;
using inkora::testing::errorOf;

namespace {

/// The hit of `query` in a one-line text, as the event would describe it.
std::optional<HitText> hitIn(const QString &query, bool caseSensitive, const QString &line)
{
    // The matcher works on UTF-8 bytes, so `at` is a byte offset, while describeHit reports a
    // column in scalar values. For 中文 in 这是中文测试 the offset is 6 and the column is 3.
    const QByteArray bytes = line.toUtf8();
    const Matcher matcher(query, caseSensitive);
    const std::size_t at = matcher.find(bytes.constData(), 0, std::size_t(bytes.size()));
    if (at == Matcher::npos)
        return std::nullopt;
    return describeHit(bytes.constData(), 0, std::size_t(bytes.size()), at, matcher.length());
}

QString repeated(const QString &piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

/// Events of one synchronous search, in order.
struct Recorded {
    std::vector<Json> events;
    // Gives one path per hit, in the order sent. The root and one slash are cut off by length
    // alone, so `root` has to be the same string the search was given.
    std::vector<std::string> hitPaths(const QString &root) const
    {
        std::vector<std::string> out;
        for (const Json &e : events)
            for (const Json &m : e.find("matches")->items())
                out.push_back(m.find("path")->toString().mid(root.size() + 1).toStdString());
        return out;
    }
    std::size_t hitCount() const
    {
        std::size_t n = 0;
        for (const Json &e : events)
            n += e.find("matches")->items().size();
        return n;
    }
    /// (hits, scanned, done, truncated) of each event.
    std::vector<std::tuple<std::size_t, std::int64_t, bool, bool>> shape() const
    {
        std::vector<std::tuple<std::size_t, std::int64_t, bool, bool>> out;
        for (const Json &e : events)
            out.emplace_back(e.find("matches")->items().size(), e.find("scanned")->toInt(), e.find("done")->toBool(),
                             e.find("truncated")->toBool());
        return out;
    }
};

Recorded searchNow(const QString &root, const QString &query, bool caseSensitive = false)
{
    SearchState state;
    // Id 1 has to be current before the run starts, because a search whose id is not the current
    // one sends nothing. runSearch works on the calling thread, so the record is complete when it
    // returns.
    state.exchange(1);
    Recorded r;
    runSearch({state.handle(), 1}, root, query, caseSensitive, [&r](const Json &e) { r.events.push_back(e); });
    return r;
}

} // namespace

TEST(SearchMatching, ScalarValuesAndCaseFolding)
{
    struct Case {
        const char *query;
        bool caseSensitive;
        const char *line;
        int column; // 0: no hit
    };
    // In xaab the attempt at column 2 fails on the second a, and the match has to be retried from
    // column 3. Σ is lowered by itself to σ, without the word-end form ς, and ß is not widened to
    // ss, so straße misses STRASSE. Folding may lengthen the query but not a character of the
    // text, which is why İ does not find itself when case is ignored.
    const Case cases[] = {
        {"word", false, "A WORD here", 3},
        {"word", true, "A WORD here", 0},
        {"WORD", false, "a word", 3},
        {"ab", false, "xaab", 3},
        {"a", false, "a and a", 1},          // first occurrence only
        {"中文", true, "这是中文测试", 3},
        {"é", false, "CAFÉ", 4},
        {"σ", false, "ΟΔΟΣ", 4},
        {"k", false, "\u212A", 1},            // KELVIN SIGN lower-cases to k
        {"K", true, "\u212A", 0},
        {"i", false, "\u0130", 0},            // lower-cases to two values: matches nothing
        {"\u0130", false, "i\u0307x", 1},     // the query folds to those two values
        {"\u0130", false, "\u0130", 0},
        {"straße", false, "STRASSE", 0},
        {"😀x", true, "a😀x", 2},
        {"xyz", false, "axyzb", 2},
        {"q", false, "no such letter", 0},
        {"a\nb", false, "a", 0},
    };
    for (const Case &c : cases) {
        const std::optional<HitText> hit = hitIn(QString::fromUtf8(c.query), c.caseSensitive, QString::fromUtf8(c.line));
        EXPECT_EQ(hit ? int(hit->column) : 0, c.column) << c.query << " in " << c.line;
    }
}

TEST(SearchMatching, LongLinesAreCutToAWindowAroundTheHit)
{
    const QString wide = QString::fromUtf8("中");
    struct Case {
        const char *name;
        QString line;
        QString text;
        // `column` is 1-based and counts in the full line; `hitStart` is 0-based and counts in the
        // cut text, where a leading ellipsis takes one place.
        std::uint64_t column, hitStart;
    };
    const QString ellipsis(QChar(0x2026));
    // The window holds 400 scalar values, ellipses not counted, and normally starts 80 before the
    // hit: 80 + 3 + 317. With 10 before the hit the rest goes to the right, 10 + 3 + 387. With 7
    // after it the window moves left instead, 390 + 3 + 7, so that it stays full. A line of
    // exactly 400 gets no ellipsis.
    const Case cases[] = {
        {"middle of 1000", repeated(wide, 500) + "hit" + repeated(wide, 497),
         ellipsis + repeated(wide, 80) + "hit" + repeated(wide, 317) + ellipsis, 501, 81},
        {"near the start", repeated("x", 10) + "hit" + repeated(wide, 987), repeated("x", 10) + "hit" + repeated(wide, 387) + ellipsis,
         11, 10},
        {"near the end", repeated(wide, 990) + "hit" + repeated("y", 7), ellipsis + repeated(wide, 390) + "hit" + repeated("y", 7),
         991, 391},
        {"exactly 400", repeated(wide, 397) + "hit", repeated(wide, 397) + "hit", 398, 397},
        {"byte-order mark counts", QString(QChar(0xFEFF)) + "a hit", QString(QChar(0xFEFF)) + "a hit", 4, 3},
    };
    for (const Case &c : cases) {
        const std::optional<HitText> hit = hitIn("hit", true, c.line);
        ASSERT_TRUE(hit) << c.name;
        EXPECT_EQ(hit->text, c.text) << c.name;
        EXPECT_EQ(hit->column, c.column) << c.name;
        EXPECT_EQ(hit->hitStart, c.hitStart) << c.name;
        EXPECT_EQ(hit->hitEnd, c.hitStart + 3) << c.name;
    }
}

TEST(SearchLines, CheckpointsEvery256Lines)
{
    std::vector<std::size_t> checkpoints;
    QByteArray text;
    for (int i = 0; i < 600; ++i)
        text += (i % 7 ? "line\n" : "中文\n");
    findLineCheckpoints(text.constData(), std::size_t(text.size()), checkpoints);
    ASSERT_EQ(checkpoints.size(), 3u);
    EXPECT_EQ(checkpoints[0], 0u);
    // Line 257 starts right after the 256th line feed.
    EXPECT_EQ(countByte(text.constData(), checkpoints[1], '\n'), 256u);
    EXPECT_EQ(text[qsizetype(checkpoints[1]) - 1], '\n');
    EXPECT_EQ(countByte(text.constData(), checkpoints[2], '\n'), 512u);
}

TEST(SearchRun, LinesBreakAtLineFeedsAndCountAcrossCheckpoints)
{
    TempTree tree;
    QByteArray body = "one\r\ntwo hit\r\nthree\n\nhit";
    tree.write("crlf.md", body);
    QByteArray many;
    // The hits sit on both sides of the first checkpoint, 256 and 257, and just after the second,
    // 513, where counting from the wrong checkpoint would shift the number. Two hits in a line
    // give one result.
    for (int i = 1; i <= 600; ++i)
        many += (i == 256 || i == 257 || i == 513 ? QByteArray("hit hit\n") : QByteArray("miss\n"));
    tree.write("many.md", many);

    const Recorded r = searchNow(tree.root(), "HIT");
    std::vector<std::string> lines;
    for (const Json &e : r.events)
        for (const Json &m : e.find("matches")->items())
            lines.push_back(m.find("path")->toString().section('/', -1).toStdString() + ":"
                            + std::to_string(m.find("line")->toInt()) + ":" + m.find("text")->toString().toStdString());
    EXPECT_EQ(lines, (std::vector<std::string>{"crlf.md:2:two hit", "crlf.md:5:hit", "many.md:256:hit hit",
                                               "many.md:257:hit hit", "many.md:513:hit hit"}));
}

TEST(SearchRun, WalkOrderSkippedFoldersDepthAndFileKinds)
{
    TempTree tree;
    // The folders .git, node_modules, target and dist are skipped, target even below another
    // folder. Names are compared with their case, so Dist is searched, and a leading dot alone
    // does not exclude .hidden. The ending .bak rules out n.markdown.bak. The lone byte E9 is not
    // valid UTF-8, so latin1.md gives no hit although the word stands before it.
    for (const char *file : {"b.md", "a.md", "y/1.md", "y/z/1.md", "x/1.md", "UP.MD", "t.txt", "n.markdown.bak",
                             ".git/1.md", "node_modules/1.md", "deep/target/1.md", "dist/1.md", "Dist/1.md",
                             ".hidden/1.md", "latin1.md"})
        tree.write(file, QString::fromLatin1(file).startsWith("latin1") ? QByteArray("hit \xE9") : QByteArray("hit"));
    tree.link(tree.path("a.md"), "linked.md");
    QString chain = "chain";
    // The folder chain is one level below the root, so d7 is the eighth level and the last one
    // searched; the files in d8 and d9 stay out.
    for (int depth = 1; depth <= 9; ++depth) {
        chain += QStringLiteral("/d%1").arg(depth);
        tree.write(chain + "/f.md", "hit");
    }

    const Recorded r = searchNow(tree.root(), "hit");
    // Within a folder the files come first in ascending code order, capitals before small letters.
    // Its folders follow in descending order, each finished with its subfolders before the next,
    // which puts y and y/z before x, and .hidden last. The link to a.md is neither reported nor
    // counted.
    EXPECT_EQ(r.hitPaths(tree.root()),
              (std::vector<std::string>{"UP.MD", "a.md", "b.md", "t.txt", "y/1.md", "y/z/1.md", "x/1.md", "chain/d1/f.md",
                                        "chain/d1/d2/f.md", "chain/d1/d2/d3/f.md", "chain/d1/d2/d3/d4/f.md",
                                        "chain/d1/d2/d3/d4/d5/f.md", "chain/d1/d2/d3/d4/d5/d6/f.md",
                                        "chain/d1/d2/d3/d4/d5/d6/d7/f.md", "Dist/1.md", ".hidden/1.md"}));
    // The malformed file was a candidate: examined, counted, and skipped.
    EXPECT_EQ(r.events.back().find("scanned")->toInt(), 17);
}

TEST(SearchRun, FilesOfExactlyTheSizeLimitAreReadAndLargerOnesOnlyCounted)
{
    TempTree tree;
    QByteArray exact(qsizetype(kSizeLimit), 'x');
    // Four bytes replace four, so the size stays at the limit. The larger file starts with the
    // same hit, which makes its size the one reason it is missing.
    exact.replace(0, 4, "hit\n");
    tree.write("a-exact.md", exact);
    tree.write("b-over.md", exact + "x");
    const Recorded r = searchNow(tree.root(), "hit");
    EXPECT_EQ(r.hitPaths(tree.root()), std::vector<std::string>{"a-exact.md"});
    EXPECT_EQ(r.shape(), (std::vector<std::tuple<std::size_t, std::int64_t, bool, bool>>{{1, 2, true, false}}));
}

TEST(SearchRun, HitLimitEndsTheSearchTruncated)
{
    TempTree tree;
    QByteArray lines;
    for (int i = 0; i < 600; ++i)
        lines += "a hit a hit\n"; // one hit per line
    tree.write("1.md", lines);
    tree.write("2.md", lines);
    tree.write("3.md", lines);
    const Recorded r = searchNow(tree.root(), "hit");
    EXPECT_EQ(r.hitCount(), kHitLimit);
    // A batch is closed between files, so the 600 hits of 1.md leave in one event. 2.md stops at
    // 400, where the total reaches 1000, and 3.md is not scanned, so the count stays at 2. The cut
    // shows only in the last, empty event.
    EXPECT_EQ(r.shape(), (std::vector<std::tuple<std::size_t, std::int64_t, bool, bool>>{
                             {600, 1, false, false}, {400, 2, false, false}, {0, 2, true, true}}));
}

TEST(SearchRun, BatchesBySixteenHitsOrFortyFiles)
{
    TempTree tree;
    for (int i = 0; i < 41; ++i)
        tree.write(QStringLiteral("f%1.md").arg(i, 2, 10, QLatin1Char('0')), i < 40 ? "hit" : "none");
    const Recorded r = searchNow(tree.root(), "hit");
    // Sixteen hits close the first two batches. The third closes with 8 hits because 40 files have
    // been scanned since the start of the search, not since the previous event. The last file adds
    // no hit but still gets the final event.
    EXPECT_EQ(r.shape(), (std::vector<std::tuple<std::size_t, std::int64_t, bool, bool>>{
                             {16, 16, false, false}, {16, 32, false, false}, {8, 40, false, false}, {0, 41, true, false}}));
}

TEST(SearchRun, FileLimitMarksEveryEventTruncated)
{
    TempTree tree;
    for (int folder = 0; folder < 6; ++folder)
        for (int i = 0; i < 1000; ++i)
            tree.write(QStringLiteral("d%1/%2.md").arg(folder).arg(i), "");
    const Recorded r = searchNow(tree.root(), "hit");
    // Empty files give no hits, so the file count alone closes a batch: 5000 in batches of 40 make
    // 125 events, and a separate final event makes 126.
    ASSERT_EQ(r.events.size(), 5000u / kBatchFiles + 1);
    // Already the first event carries the flag, so the limit must have been noticed before the
    // first file was searched.
    for (const Json &e : r.events)
        EXPECT_TRUE(e.find("truncated")->toBool());
    EXPECT_EQ(r.events.back().find("scanned")->toInt(), 5000);
    EXPECT_TRUE(r.events.back().find("done")->toBool());
}

TEST(SearchRun, EventsAreExactJsonAndAnEmptyRootSendsOneFinalEvent)
{
    TempTree tree;
    tree.write("a.md", "x hit");
    // The column is 1-based and the hit range is 0-based with an exclusive end, so the same place
    // is 3 in one and 2 to 5 in the other.
    EXPECT_EQ(searchNow(tree.root(), "hit").events.front().toText(),
              R"({"id":1,"matches":[{"path":")" + tree.path("a.md")
                  + R"(","line":1,"column":3,"text":"x hit","hitStart":2,"hitEnd":5}],"scanned":1,"done":true,"truncated":false})");
    const QString final = R"({"id":1,"matches":[],"scanned":0,"done":true,"truncated":false})";
    tree.mkdir("empty");
    EXPECT_EQ(searchNow(tree.path("empty"), "hit").events.front().toText(), final);
    const Recorded onFile = searchNow(tree.path("a.md"), "hit");
    ASSERT_EQ(onFile.events.size(), 1u);
    EXPECT_EQ(onFile.events.front().toText(), final);
}

TEST(SearchRun, ANewerIdOrACancelSilencesTheOlderSearch)
{
    TempTree tree;
    for (int i = 0; i < 200; ++i)
        tree.write(QStringLiteral("f%1.md").arg(i, 3, 10, QLatin1Char('0')), "hit");
    for (const std::uint64_t next : {std::uint64_t(2), std::uint64_t(0)}) { // superseded, cancelled
        SearchState state;
        state.exchange(1);
        std::vector<Json> events;
        // The callback runs inside runSearch, so the id changes at a fixed point, while the first
        // event is being delivered, and the outcome does not depend on timing.
        runSearch({state.handle(), 1}, tree.root(), "hit", false, [&](const Json &e) {
            events.push_back(e);
            state.exchange(next); // a newer search (or a cancel) arrives while this event leaves
        });
        // Not even a final event with done set follows, so a receiver cannot wait for one from a
        // search that was replaced or cancelled.
        ASSERT_EQ(events.size(), 1u) << next;
        EXPECT_EQ(events.front().find("scanned")->toInt(), 16);
    }
    // Cancelled before the thread looked at anything: nothing at all.
    SearchState state;
    state.exchange(1);
    state.exchange(0);
    int sent = 0;
    runSearch({state.handle(), 1}, tree.root(), "hit", false, [&](const Json &) { ++sent; });
    EXPECT_EQ(sent, 0);
}

TEST(SearchContent, ChecksTheRootAndIgnoresABlankQuery)
{
    TempTree tree;
    tree.write("open/a.md", "hit");
    tree.write("closed/a.md", "hit");
    AllowedPaths allowed;
    allowed.allow(tree.path("open"), true);
    SearchState state;
    state.exchange(5);
    int spawned = 0;
    // An empty optional reports a started thread and a string reports why it failed. This one
    // counts and drops the work, so nothing runs in the background.
    const Spawner counting = [&spawned](const char *, std::function<void()>) {
        ++spawned;
        return std::optional<QString>();
    };
    auto noEvents = [](const QString &, const Json &) { FAIL() << "no event expected"; };

    EXPECT_TRUE(searchContent(state, allowed, 6, tree.path("open"), " \t\n ", false, noEvents, counting).ok());
    EXPECT_EQ(state.current(), 5u); // a running search is not stopped by a blank query
    EXPECT_EQ(errorOf(searchContent(state, allowed, 6, tree.path("closed"), "hit", false, noEvents, counting)),
              FsError::notPermitted(tree.path("closed")));
    // The path resolves to a place outside the allowed folder, yet the answer is notFound, so
    // existence is decided before permission. The error carries the path as given, with its `..`
    // unresolved.
    EXPECT_EQ(errorOf(searchContent(state, allowed, 6, tree.path("open/../gone"), "hit", false, noEvents, counting)),
              FsError::notFound(tree.path("open/../gone")));
    EXPECT_EQ(spawned, 0);

    const Spawner failing = [](const char *, std::function<void()>) { return std::optional<QString>("Resource temporarily unavailable"); };
    EXPECT_EQ(errorOf(searchContent(state, allowed, 7, tree.path("open"), "hit", false, noEvents, failing)),
              FsError::io("spawnSearch", "Resource temporarily unavailable"));
}

TEST(SearchContent, ThreadsOfANewerSearchAloneReportAfterItStarts)
{
    TempTree tree;
    for (int folder = 0; folder < 20; ++folder)
        for (int i = 0; i < 100; ++i)
            tree.write(QStringLiteral("d%1/%2.md").arg(folder).arg(i), "a hit\nanother hit\n");
    AllowedPaths allowed;
    allowed.allow(tree.root(), true);
    SearchState state;
    std::mutex mutex;
    std::vector<std::uint64_t> ids;
    auto sink = [&](const QString &event, const Json &payload) {
        EXPECT_EQ(event, "app://search-results");
        std::lock_guard lock(mutex);
        ids.push_back(std::uint64_t(payload.find("id")->toInt()));
        if (payload.find("done")->toBool())
            ids.push_back(0); // marks the end of a search
    };
    ASSERT_TRUE(searchContent(state, allowed, 1, tree.root(), "absent", false, sink).ok());
    QThread::msleep(2);
    ASSERT_TRUE(searchContent(state, allowed, 2, tree.root(), "hit", false, sink).ok());
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        std::lock_guard lock(mutex);
        if (!ids.empty() && ids.back() == 0)
            break;
    }
    std::unique_lock lock(mutex);
    const auto firstOfNew = std::find(ids.begin(), ids.end(), 2u);
    ASSERT_NE(firstOfNew, ids.end());
    EXPECT_EQ(std::count(firstOfNew, ids.end(), 1u), 0);
    EXPECT_EQ(ids.back(), 0u);
    lock.unlock();

    // A cancel right after the start: the walk sees it before any event could leave.
    lock.lock();
    ids.clear();
    lock.unlock();
    ASSERT_TRUE(searchContent(state, allowed, 3, tree.root(), "hit", false, sink).ok());
    searchCancel(state);
    QThread::msleep(300);
    lock.lock();
    EXPECT_TRUE(ids.empty());
}

TEST(SearchContent, NothingIsSentOnceACancelHasReturned)
{
    // Enough files with hits that events are leaving while the cancel comes.
    TempTree tree;
    for (int folder = 0; folder < 10; ++folder)
        for (int i = 0; i < 100; ++i)
            tree.write(QStringLiteral("d%1/%2.md").arg(folder).arg(i), QByteArray("line\n").repeated(200) + "a hit\n");
    AllowedPaths allowed;
    allowed.allow(tree.root(), true);
    for (int round = 0; round < 20; ++round) {
        SearchState state;
        std::atomic<bool> cancelled{false};
        std::atomic<int> sent{0}, late{0};
        auto sink = [&](const QString &, const Json &) {
            ++sent;
            if (cancelled)
                ++late;
        };
        ASSERT_TRUE(searchContent(state, allowed, 1, tree.root(), "hit", false, sink).ok());
        QThread::usleep(500u * unsigned(round));
        searchCancel(state);
        // The flag is set after searchCancel has returned, and an event still being delivered at
        // that moment could also read it as set and count as late. searchCancel therefore has to
        // wait for a delivery in progress.
        cancelled = true;
        // The sink holds references to variables of this round, so the thread has to end before
        // they do; the counters are then final too.
        state.shutDown(); // joins the search thread
        EXPECT_EQ(late, 0) << "round " << round << ", " << sent << " sent";
    }
}
