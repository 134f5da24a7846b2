#pragma once

#include <QKeySequence>
#include <QString>

#include <optional>

namespace inkora::menu {

/// Translates an accelerator text into a Qt key sequence.
///
/// The text is modifier words and one key joined by "+", e.g. "CmdOrCtrl+Shift+O" or
/// "CmdOrCtrl+Comma". Modifiers (any letter case): "CmdOrCtrl"/"CommandOrControl" (Command on macOS,
/// Control elsewhere), "Ctrl"/"Control", "Cmd"/"Command"/"Super"/"Meta", "Shift", "Alt"/"Option".
/// Keys: a letter, a digit, "F1" to "F24", the punctuation names "Comma", "Period", "Slash",
/// "Semicolon", "Quote", "BracketLeft", "BracketRight", "Minus", "Equal", "Backslash", "Backquote",
/// "Plus", and "Space", "Tab", "Enter", "Escape", "Backspace", "Delete", "Insert", "Home", "End",
/// "PageUp", "PageDown", "Up", "Down", "Left", "Right".
///
/// Answers nothing for a text it cannot read (unknown word, no key, two keys, a modifier given
/// twice, an empty part); the caller then leaves the item without a shortcut.
std::optional<QKeySequence> parseAccelerator(const QString &text);

} // namespace inkora::menu
