#include "reveal.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace inkora {

void revealFile(const QString &path, QObject *context)
{
#if defined(Q_OS_MACOS)
    Q_UNUSED(context);
    QProcess::startDetached(QStringLiteral("/usr/bin/open"), {QStringLiteral("-R"), path});
#else
    // The freedesktop file-manager interface selects the file; without it, open its folder. The
    // answer comes back later, on this thread's event loop: the window never waits for it.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    auto *process = new QProcess(context);
    process->setProgram(QStringLiteral("dbus-send"));
    process->setArguments({QStringLiteral("--session"), QStringLiteral("--print-reply"),
                           QStringLiteral("--dest=org.freedesktop.FileManager1"),
                           QStringLiteral("/org/freedesktop/FileManager1"),
                           QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
                           QStringLiteral("array:string:") + QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded),
                           QStringLiteral("string:")});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, folder](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            QDesktopServices::openUrl(folder);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, folder](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash or a timeout ends in `finished` as well
        QDesktopServices::openUrl(folder);
        process->deleteLater();
    });
    process->start();
#endif
}

} // namespace inkora
