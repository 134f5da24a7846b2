#pragma once

// A real folder tree in a temporary directory, for tests of the file commands.

#include "error/fs_error.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace inkora {

/// Failures print the wire form instead of raw bytes.
inline void PrintTo(const FsError &e, std::ostream *os)
{
    *os << e.wire().toText().toStdString();
}

} // namespace inkora

namespace inkora::testing {

class TempTree {
public:
    TempTree() { EXPECT_TRUE(m_dir.isValid()); }

    /// The canonical root (the temporary folder itself may sit behind a link).
    QString root() const { return QFileInfo(m_dir.path()).canonicalFilePath(); }
    QString path(const QString &relative) const { return relative.isEmpty() ? root() : root() + "/" + relative; }

    QString write(const QString &relative, const QByteArray &bytes) const
    {
        const QString p = path(relative);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << p.toStdString();
        f.write(bytes);
        return p;
    }

    QString mkdir(const QString &relative) const
    {
        const QString p = path(relative);
        EXPECT_TRUE(QDir().mkpath(p));
        return p;
    }

    /// A link at `relative` pointing to `target` (taken as is).
    QString link(const QString &target, const QString &relative) const
    {
        const QString p = path(relative);
        QDir().mkpath(QFileInfo(p).path());
        EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(p).constData()), 0);
        return p;
    }

    QByteArray read(const QString &relative) const
    {
        QFile f(path(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    bool isFile(const QString &relative) const { return QFileInfo(path(relative)).isFile(); }

    /// Sets the modification time to `millis` after the epoch.
    void setMtime(const QString &relative, std::int64_t millis) const
    {
        timeval times[2];
        for (timeval &t : times) {
            t.tv_sec = millis / 1000;
            t.tv_usec = (millis % 1000) * 1000;
        }
        EXPECT_EQ(::utimes(QFile::encodeName(path(relative)).constData(), times), 0);
    }

    /// Regular files in the folder named like a transient write file.
    QStringList leftovers(const QString &relativeFolder = QString()) const
    {
        QStringList out;
        for (const QFileInfo &info : QDir(path(relativeFolder)).entryInfoList(QDir::Files | QDir::Hidden))
            if (!info.isSymLink() && info.fileName().endsWith(".tmp"))
                out << info.fileName();
        return out;
    }

private:
    QTemporaryDir m_dir;
};

inline std::string describe(const FsError &e)
{
    return e.wire().toText().toStdString();
}

/// The error of a failed result, or a test failure when it succeeded.
template <typename T>
FsError errorOf(const Result<T> &r)
{
    EXPECT_FALSE(r.ok()) << "expected an error";
    return r.ok() ? FsError::io("test", "succeeded unexpectedly") : r.error();
}

/// Wire text of the result's error or "ok".
template <typename T>
std::string outcome(const Result<T> &r)
{
    return r.ok() ? std::string("ok") : describe(r.error());
}

} // namespace inkora::testing
