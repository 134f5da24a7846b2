/*
 * Checks the two ways a path reaches the program: picked from the command-line arguments, and
 * taken from file-open events by a filter on the application object. Both get a directory as well
 * as real files, because existing on disk is not enough.
 */
#include "open_routes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileOpenEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace inkora;

TEST(LaunchArgument, OnlyAnExistingRegularFileIsKept)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.md");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(launchFileArgument({"inkora", file}), file);
    EXPECT_EQ(launchFileArgument({"inkora", dir.path()}), QString());
    EXPECT_EQ(launchFileArgument({"inkora", dir.filePath("missing.md")}), QString());
    EXPECT_EQ(launchFileArgument({"inkora"}), QString());
}

TEST(OpenedFilesEvent, PostedEventsReachTheRouteInOrderAndOthersAreIgnored)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.md");
    const QString b = dir.filePath("b.md");
    for (const QString &p : {a, b}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QStringList seen;
    OpenedFilesFilter filter([&seen](const QString &p) { seen.append(p); });
    qApp->installEventFilter(&filter);
    // Posting only queues the events; they pass through the filter inside processEvents, so it
    // must stay installed until that returns. The directory and the https URL sit between two real
    // files, so one comparison checks both filtering and order.
    QCoreApplication::postEvent(qApp, new QFileOpenEvent(a));
    QCoreApplication::postEvent(qApp, new QFileOpenEvent(dir.path()));
    QCoreApplication::postEvent(qApp, new QFileOpenEvent(QUrl("https://example.invalid/x.md")));
    QCoreApplication::postEvent(qApp, new QFileOpenEvent(b));
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&filter);
    EXPECT_EQ(seen, (QStringList{a, b}));
}
