#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

namespace inkora {

/// True when `path` names an existing regular file (links followed).
bool isExistingRegularFile(const QString &path);

/// The launch argument to keep pending: entry 1 of `arguments` when it is an existing regular file.
QString launchFileArgument(const QStringList &arguments);

/// Route A: the platform's opened-files event (Qt delivers it as QFileOpenEvent). Each URL that is
/// a local existing regular file goes to `onOpen`, in the order received; others are ignored.
class OpenedFilesFilter : public QObject {
    Q_OBJECT
public:
    explicit OpenedFilesFilter(std::function<void(const QString &)> onOpen, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(const QString &)> m_onOpen;
};

} // namespace inkora
