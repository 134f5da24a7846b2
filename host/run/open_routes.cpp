/*
 * Picks out the files the host is asked to open, from the launch arguments or from file-open
 * events, and lets through only paths that exist as regular files.
 */
#include "open_routes.h"

#include <QFileInfo>
#include <QFileOpenEvent>

namespace inkora {

bool isExistingRegularFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

QString launchFileArgument(const QStringList &arguments)
{
    // Entry 0 is by convention the program itself, so a list of one entry names no file.
    if (arguments.size() < 2 || !isExistingRegularFile(arguments.at(1)))
        return {};
    return arguments.at(1);
}

OpenedFilesFilter::OpenedFilesFilter(std::function<void(const QString &)> onOpen, QObject *parent)
    : QObject(parent)
    , m_onOpen(std::move(onOpen))
{
}

bool OpenedFilesFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FileOpen)
        return QObject::eventFilter(watched, event);
    const auto *open = static_cast<QFileOpenEvent *>(event);
    const QUrl url = open->url();
    const QString path = url.isLocalFile() ? url.toLocalFile() : open->file();
    if (isExistingRegularFile(path))
        m_onOpen(path);
    // Consumed even when the path was rejected, so the event goes no further.
    return true;
}

} // namespace inkora
