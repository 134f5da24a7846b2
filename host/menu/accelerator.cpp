/*
 * Reads shortcut texts such as "CmdOrCtrl+Shift+O" into Qt key sequences. The text is split at
 * "+"; each part but the last is looked up as a modifier, and the last must name a key. Two fixed
 * tables, built on first use, hold the known words in lower case, so words are lowered before the
 * lookup. A part that cannot be read refuses the whole text, so no partial shortcut comes out.
 */
#include "accelerator.h"

#include <QHash>
#include <QStringList>

namespace inkora::menu {

namespace {

// Qt names the Command key ControlModifier on macOS and the Control key MetaModifier there.
#ifdef Q_OS_MACOS
constexpr Qt::KeyboardModifier kCommandKey = Qt::ControlModifier;
constexpr Qt::KeyboardModifier kControlKey = Qt::MetaModifier;
#else
constexpr Qt::KeyboardModifier kCommandKey = Qt::MetaModifier;
constexpr Qt::KeyboardModifier kControlKey = Qt::ControlModifier;
#endif

// "cmdorctrl" needs no platform branch, because Qt's ControlModifier already means Command on
// macOS and Control elsewhere. Only the words for one particular key use the constants above.
const QHash<QString, Qt::KeyboardModifier> &modifierWords()
{
    static const QHash<QString, Qt::KeyboardModifier> words = {
        {"cmdorctrl", Qt::ControlModifier}, {"commandorcontrol", Qt::ControlModifier},
        {"ctrl", kControlKey},              {"control", kControlKey},
        {"cmd", kCommandKey},               {"command", kCommandKey},
        {"super", kCommandKey},             {"meta", kCommandKey},
        {"shift", Qt::ShiftModifier},       {"alt", Qt::AltModifier},
        {"option", Qt::AltModifier},
    };
    return words;
}

const QHash<QString, Qt::Key> &keyNames()
{
    static const QHash<QString, Qt::Key> names = {
        {"comma", Qt::Key_Comma},
        {"period", Qt::Key_Period},
        {"slash", Qt::Key_Slash},
        {"semicolon", Qt::Key_Semicolon},
        {"quote", Qt::Key_Apostrophe},
        {"bracketleft", Qt::Key_BracketLeft},
        {"bracketright", Qt::Key_BracketRight},
        {"minus", Qt::Key_Minus},
        {"equal", Qt::Key_Equal},
        {"backslash", Qt::Key_Backslash},
        {"backquote", Qt::Key_QuoteLeft},
        {"plus", Qt::Key_Plus},
        {"space", Qt::Key_Space},
        {"tab", Qt::Key_Tab},
        {"enter", Qt::Key_Return},
        {"return", Qt::Key_Return},
        {"escape", Qt::Key_Escape},
        {"esc", Qt::Key_Escape},
        {"backspace", Qt::Key_Backspace},
        {"delete", Qt::Key_Delete},
        {"insert", Qt::Key_Insert},
        {"home", Qt::Key_Home},
        {"end", Qt::Key_End},
        {"pageup", Qt::Key_PageUp},
        {"pagedown", Qt::Key_PageDown},
        {"up", Qt::Key_Up},
        {"down", Qt::Key_Down},
        {"left", Qt::Key_Left},
        {"right", Qt::Key_Right},
    };
    return names;
}

std::optional<Qt::Key> keyFromWord(const QString &word)
{
    // Single characters are settled here, so "f" is the letter F and never reaches the
    // function-key branch. Punctuation must be given by name: "," is refused, "comma" is found in
    // the table.
    if (word.size() == 1) {
        const QChar c = word.at(0).toUpper();
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return Qt::Key(c.unicode()); // Qt::Key_A… and Qt::Key_0… equal their Latin-1 codes
        return std::nullopt;
    }
    const QString lower = word.toLower();
    // The number must read back as the same text, so "f01" is refused. "F5" gives n = 5 and Key_F1
    // + 4, which relies on Qt numbering these keys in sequence. Other words starting with f fall
    // through to the table.
    if (lower.startsWith(QLatin1Char('f'))) {
        bool ok = false;
        const int n = lower.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 24 && lower.mid(1) == QString::number(n))
            return Qt::Key(Qt::Key_F1 + (n - 1));
    }
    const auto it = keyNames().constFind(lower);
    if (it == keyNames().constEnd())
        return std::nullopt;
    return it.value();
}

} // namespace

std::optional<QKeySequence> parseAccelerator(const QString &text)
{
    // Splitting always yields at least one part, so `last()` is valid even for an empty text; the
    // empty part then fails as a key. "Ctrl++" splits into "Ctrl", "" and "", and the empty
    // modifier refuses it, so the plus key is written "Plus".
    const QStringList parts = text.trimmed().split(QLatin1Char('+'));
    Qt::KeyboardModifiers modifiers;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const auto it = modifierWords().constFind(parts.at(i).trimmed().toLower());
        // Repeats are found by flag, not by word: away from macOS, "CmdOrCtrl+Ctrl+S" names
        // ControlModifier twice and is refused.
        if (it == modifierWords().constEnd() || modifiers.testFlag(it.value()))
            return std::nullopt;
        modifiers |= it.value();
    }
    // No modifier is required: "F5" alone skips the loop and gives a plain F5 sequence.
    const std::optional<Qt::Key> key = keyFromWord(parts.last().trimmed());
    if (!key)
        return std::nullopt;
    return QKeySequence(QKeyCombination(modifiers, *key));
}

} // namespace inkora::menu
