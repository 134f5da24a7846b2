// The file watcher on real files: every transition reported once, canonical paths, one watched
// file at a time. A short poll interval keeps the tests quick; the bridge test uses the real one.

#include "temp_tree.h"

#include "commands/watch.h"
#include "state/allowed_paths.h"
#include "state/workspace_state.h"

#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

using namespace inkora;
using namespace inkora::commands;
using namespace inkora::commands::watch;
using inkora::testing::TempTree;
using inkora::testing::errorOf;

namespace {

constexpr std::chrono::milliseconds kFast{40};

class EventLog {
public:
    // The sink keeps `this` and runs on the watcher's thread, so the log has to outlive the watch
    // and guard its list with the mutex.
    EventSink sink()
    {
        return [this](const QString &name, const Json &payload) {
            std::lock_guard lock(m_mutex);
            EXPECT_EQ(name, "app://fs-changed");
            m_events.push_back(payload.toText().toStdString());
        };
    }
    /// Waits up to 3 s for `count` events in all, then a few more intervals for stragglers.
    std::vector<std::string> settle(std::size_t count)
    {
        // size() takes the lock itself, so it must not be held here. The result holds the events
        // since the log was made, so `count` is a running total: settle(0) skips this wait and
        // just gives 160 ms for something unwanted to show.
        for (int i = 0; i < 300 && size() < count; ++i)
            QThread::msleep(10);
        QThread::msleep(4 * kFast.count());
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    std::size_t size()
    {
        std::lock_guard lock(m_mutex);
        return m_events.size();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

std::string existing(const QString &path, std::int64_t mtime, std::uint64_t size)
{
    return changedEvent(path, Snapshot{true, mtime, size}).toText().toStdString();
}

std::string missing(const QString &path)
{
    // Written out by hand, so the null fields are checked against fixed text, whereas existing()
    // goes through changedEvent.
    return (R"({"path":")" + path + R"(","exists":false,"mtime":null,"size":null})").toStdString();
}

/// Puts new content with a chosen time in place in one step, so no poll sees a half-made change.
void replace(const TempTree &tree, const QString &relative, const QByteArray &bytes, std::int64_t mtime)
{
    // The time is set before the rename, which swaps the file in atomically on the same file
    // system. A failed ASSERT leaves just this function, not the calling test.
    tree.write("next.part", bytes);
    tree.setMtime("next.part", mtime);
    ASSERT_EQ(::rename(QFile::encodeName(tree.path("next.part")).constData(),
                       QFile::encodeName(tree.path(relative)).constData()),
              0);
}

// Members are destroyed in reverse order, so the log goes before the state. A test therefore ends
// its watch itself before the fixture dies, or a late event would reach a dead log.
struct Fixture {
    TempTree tree;
    AllowedPaths allowed;
    WatchState state;
    EventLog log;
    Fixture() { allowed.allow(tree.root(), true); }
    Status watch(const QString &relative) { return watchFile(state, allowed, tree.path(relative), log.sink(), kFast); }
};

} // namespace

TEST(WatchFile, ReportsASameSizeModificationOnce)
{
    Fixture f;
    f.tree.write("doc.md", "aaaa");
    f.tree.setMtime("doc.md", 1700000000000);
    ASSERT_TRUE(f.watch("doc.md").ok());
    QThread::msleep(3 * kFast.count()); // an unchanged file says nothing
    // The size stays 4 and the time moves by 1 ms, so the time alone must reveal the change, at
    // millisecond precision.
    replace(f.tree, "doc.md", "bbbb", 1700000000001);
    EXPECT_EQ(f.log.settle(1), std::vector<std::string>{existing(f.tree.path("doc.md"), 1700000000001, 4)});
    unwatchFile(f.state);
}

TEST(WatchFile, DeletionAndReCreationAreEachReportedOnce)
{
    Fixture f;
    f.tree.write("doc.md", "abc");
    f.tree.setMtime("doc.md", 1700000000000);
    ASSERT_TRUE(f.watch("doc.md").ok());
    QFile::remove(f.tree.path("doc.md"));
    // Four intervals let a poll find the file gone. Without the pause it could be back with the
    // same time and size before a poll, and no change would be visible.
    QThread::msleep(4 * kFast.count());
    // Back with the very same time and size: still a transition.
    replace(f.tree, "doc.md", "abc", 1700000000000);
    EXPECT_EQ(f.log.settle(2), (std::vector<std::string>{missing(f.tree.path("doc.md")),
                                                        existing(f.tree.path("doc.md"), 1700000000000, 3)}));
    EXPECT_EQ(f.state.watchedPath(), f.tree.path("doc.md"));
    unwatchFile(f.state);
    EXPECT_FALSE(f.state.watchedPath());
}

TEST(WatchFile, WatchingAnotherFileOrNothingSilencesTheOldWatcher)
{
    Fixture f;
    f.tree.write("a.md", "a");
    f.tree.write("b.md", "b");
    ASSERT_TRUE(f.watch("a.md").ok());
    ASSERT_TRUE(f.watch("b.md").ok());
    QThread::msleep(2 * kFast.count());
    f.tree.setMtime("a.md", 1600000000000);
    f.tree.setMtime("b.md", 1600000000000);
    // Both files changed, so the single event proves that the first watcher is silent, not merely
    // idle.
    EXPECT_EQ(f.log.settle(1), std::vector<std::string>{existing(f.tree.path("b.md"), 1600000000000, 1)});

    unwatchFile(f.state);
    unwatchFile(f.state); // nothing running: still fine
    QThread::msleep(2 * kFast.count());
    f.tree.setMtime("b.md", 1600000000500);
    // The count of 1 was reached earlier, so settle just waits out its 160 ms; the one event is
    // the earlier one, and the last change added none.
    EXPECT_EQ(f.log.settle(1).size(), 1u);
}

TEST(WatchFile, ALinkIsReportedByItsCanonicalTarget)
{
    Fixture f;
    f.tree.write("real.md", "r");
    f.tree.link(f.tree.path("real.md"), "alias.md");
    ASSERT_TRUE(f.watch("alias.md").ok());
    EXPECT_EQ(f.state.watchedPath(), f.tree.path("real.md"));
    f.tree.setMtime("real.md", 1650000000000);
    EXPECT_EQ(f.log.settle(1), std::vector<std::string>{existing(f.tree.path("real.md"), 1650000000000, 1)});
    unwatchFile(f.state);
}

TEST(WatchFile, RefusalsLeaveTheCurrentWatchRunning)
{
    Fixture f;
    TempTree outside;
    outside.write("x.md", "x");
    f.tree.write("doc.md", "d");
    ASSERT_TRUE(f.watch("doc.md").ok());
    EXPECT_EQ(errorOf(watchFile(f.state, f.allowed, outside.path("x.md"), f.log.sink(), kFast)),
              FsError::notPermitted(outside.path("x.md")));
    EXPECT_EQ(errorOf(f.watch("gone.md")), FsError::notFound(f.tree.path("gone.md")));
    const Spawner failing = [](const char *, std::function<void()>) { return std::optional<QString>("no threads left"); };
    EXPECT_EQ(errorOf(watchFile(f.state, f.allowed, f.tree.path("doc.md"), f.log.sink(), kFast, failing)),
              FsError::io("spawnWatch", "no threads left"));
    // The failed start had already moved the generation on: nothing watches now.
    f.tree.setMtime("doc.md", 1650000000000);
    EXPECT_TRUE(f.log.settle(0).empty());

    ASSERT_TRUE(f.watch("doc.md").ok());
    // This time a watch is running when the refusal comes, and the event that follows shows that
    // it went on.
    EXPECT_FALSE(watchFile(f.state, f.allowed, outside.path("x.md"), f.log.sink(), kFast).ok());
    f.tree.setMtime("doc.md", 1650000000001);
    EXPECT_EQ(f.log.settle(1).size(), 1u);
    unwatchFile(f.state);
}

TEST(WatchFile, NothingIsSentOnceAnUnwatchHasReturnedAndShutDownJoins)
{
    Fixture f;
    f.tree.write("doc.md", "a");
    ASSERT_TRUE(f.watch("doc.md").ok());
    // Keep the file changing so that the watcher always has something to send.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            replace(f.tree, "doc.md", QByteArray(1 + i % 7, 'x'), 1700000000000 + i);
            QThread::msleep(1);
        }
    });
    QThread::msleep(6 * kFast.count());
    unwatchFile(f.state);
    // Read after unwatchFile has returned, so growth during the next six intervals would be an
    // event sent too late. The check for more than 0 shows that events were flowing before.
    const std::size_t atUnwatch = f.log.size();
    QThread::msleep(6 * kFast.count());
    EXPECT_GT(atUnwatch, 0u);
    EXPECT_EQ(f.log.size(), atUnwatch);
    stop = true;
    // The writer uses the fixture's tree, so it has to end before the fixture is destroyed.
    writer.join();
    f.state.shutDown();
}
