#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace inkora {

/// One extension filter of a file dialog, e.g. {"Markdown", {"md", "markdown"}}; "*" means any file.
struct DialogFilter {
    QString name;
    QStringList extensions;
};

/// What the window shell offers the command layer: dialogs, the opener and the window itself.
/// The real one wraps the Qt main window; tests use a fake.
class WindowShell {
public:
    virtual ~WindowShell() = default;

    using PathAnswer = std::function<void(std::optional<QString>)>;

    /// Shows the open dialog (one file, or one folder when `directory`) and answers the chosen path,
    /// or nothing when cancelled. Never blocks the caller.
    virtual void pickOpenPath(bool directory, const QString &title, const std::vector<DialogFilter> &filters,
                              PathAnswer answer) = 0;
    /// Shows the save dialog starting at `defaultPath`.
    virtual void pickSavePath(const QString &defaultPath, const QString &title,
                              const std::vector<DialogFilter> &filters, PathAnswer answer) = 0;

    /// Opens a web or mail address in the default program. False when the platform refused.
    virtual bool openExternal(const QString &url) = 0;
    /// Shows the file in the platform's file manager without waiting for it; true once asked.
    virtual bool revealInFolder(const QString &path) = 0;

    virtual void setTitle(const QString &title) = 0;
    /// Closes the window without asking the page again.
    virtual void closeWindow() = 0;
    /// When set, a close request goes to the page ("app://close-requested") instead of closing.
    virtual void setCloseGuard(bool enabled) = 0;
    /// Light or dark window appearance.
    virtual void setDarkAppearance(bool dark) = 0;
};

} // namespace inkora
