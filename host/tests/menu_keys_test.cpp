// Key presses with a real web view in the window: where each key ends up (the page's own shortcut
// handling or the menu's shortcut) and that it runs its command exactly once.
//
// Measured with this web view: keys the engine maps to an editing command (Ctrl+B, I, U, Z, C, A…,
// the set depends on the platform's key bindings) are offered to the page first and reach the
// menu only when the page leaves them unhandled; every other key matching a menu shortcut goes
// to the menu and never to the page.

#include "menu/accelerator.h"
#include "menu/menu.h"
#include "menu/menu_bar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace inkora;
using namespace inkora::menu;

namespace {

// Stands in for the page's shortcut table: a window-level key handler that maps a binding
// ("Mod", "+Shift", "+Alt", "+" key from the physical key code) to a menu id, prevents the default
// and dispatches, ignoring composition and presses already handled.
const char kPage[] = R"(<!doctype html><html><body>
<div id="rich" contenteditable="true">some text</div>
<textarea id="plain"></textarea>
<p id="still" tabindex="0">not editable</p>
<script>
window.shortcuts = {};
const punctuation = {Comma: ',', Period: '.', Slash: '/', Semicolon: ';', Quote: "'", BracketLeft: '[',
  BracketRight: ']', Minus: '-', Equal: '=', Backslash: '\\', Backquote: '`'};
function keyOf(code) {
  if (/^Key[A-Z]$/.test(code)) return code.slice(3);
  if (/^Digit[0-9]$/.test(code)) return code.slice(5);
  if (/^F([1-9]|1[0-2])$/.test(code)) return code;
  return punctuation[code] || null;
}
window.addEventListener('keydown', (e) => {
  if (e.isComposing || e.keyCode === 229 || e.defaultPrevented) return;
  if (e.ctrlKey === e.metaKey) return;
  const key = keyOf(e.code);
  if (!key) return;
  const binding = 'Mod' + (e.shiftKey ? '+Shift' : '') + (e.altKey ? '+Alt' : '') + '+' + key;
  const id = window.shortcuts[binding];
  if (!id) return;
  e.preventDefault();
  console.log('dispatch:' + id);
});
</script></body></html>)";

/// The page's console is how the page side reports what it dispatched.
class RecordingPage : public QWebEnginePage {
public:
    explicit RecordingPage(QStringList &runs, QObject *parent) : QWebEnginePage(parent), m_runs(runs) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int, const QString &) override
    {
        if (message.startsWith(QLatin1String("dispatch:")))
            m_runs << QStringLiteral("page:") + message.mid(9);
    }

private:
    QStringList &m_runs;
};

/// The binding text the page's table uses for an accelerator ("CmdOrCtrl+Comma" → "Mod+,").
QString bindingOf(const QString &accelerator)
{
    QString binding = accelerator;
    binding.replace(QLatin1String("CmdOrCtrl"), QLatin1String("Mod"));
    binding.replace(QLatin1String("+Comma"), QLatin1String("+,"));
    return binding;
}

void collectAccelerators(const std::vector<Node> &nodes, std::vector<std::pair<QString, QString>> &out)
{
    for (const Node &n : nodes) {
        if (n.accelerator)
            out.emplace_back(n.id, *n.accelerator);
        collectAccelerators(n.items, out);
    }
}

bool waitFor(const std::function<bool()> &done, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

class MenuKeysWithPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = new QWebEngineView(&window);
        view->setPage(new RecordingPage(runs, view));
        window.setCentralWidget(view);
        MenuHost host;
        host.handlers = {[this](const QString &id) { runs << QStringLiteral("host:") + id; },
                         [this](EditAction) { ++edits; }};
        window.setMenuBar(makeMenuBar(build(default_labels(), [](const QString &) { return false; }, {}, {}),
                                      host.handlers)
                              .release());

        bool loaded = false;
        QObject::connect(view, &QWebEngineView::loadFinished, [&loaded](bool) { loaded = true; });
        view->setHtml(QString::fromUtf8(kPage), QUrl(QStringLiteral("http://localhost/")));
        window.resize(900, 600);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(waitFor([&loaded] { return loaded; }, 20000)) << "the page did not load";
        view->setFocus();
        ASSERT_TRUE(waitFor([this] { return view->hasFocus() || view->focusProxy()->hasFocus(); }));
    }

    QString js(const QString &code)
    {
        std::optional<QString> result;
        view->page()->runJavaScript(code, [&result](const QVariant &v) { result = v.toString(); });
        waitFor([&result] { return result.has_value(); });
        return result.value_or(QStringLiteral("<no answer>"));
    }

    void focusElement(const char *id)
    {
        js(QStringLiteral("document.getElementById('%1').focus(); 1").arg(QLatin1String(id)));
        settle(100);
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QTest::keyClick(window.windowHandle(), key, modifiers);
    }

    /// Presses the accelerator and waits until something ran.
    void pressAccelerator(const QString &accelerator)
    {
        const QKeyCombination combo = (*parseAccelerator(accelerator))[0];
        const qsizetype before = runs.size();
        press(combo.key(), combo.keyboardModifiers());
        waitFor([&] { return runs.size() > before; });
    }

    QMainWindow window;
    QWebEngineView *view = nullptr;
    QStringList runs;
    int edits = 0;
};

} // namespace

TEST_F(MenuKeysWithPage, EveryDefaultAcceleratorRunsOnceWithThePageFocused)
{
    std::vector<std::pair<QString, QString>> accelerators;
    collectAccelerators(build(default_labels(), [](const QString &) { return false; }, {}, {}), accelerators);
    ASSERT_EQ(accelerators.size(), 40u);

    QStringList table;
    for (const auto &[id, accelerator] : accelerators)
        table << QStringLiteral("'%1': '%2'").arg(bindingOf(accelerator), id);
    js(QStringLiteral("window.shortcuts = {%1}; 1").arg(table.join(QLatin1Char(','))));
    focusElement("rich");

    QStringList expected;
    for (const auto &[id, accelerator] : accelerators) {
        pressAccelerator(accelerator);
        expected << id;
    }
    settle(500); // room for a late second run
    QStringList ids;
    QStringList viaPage;
    for (const QString &run : runs) {
        ids << run.section(QLatin1Char(':'), 1);
        if (run.startsWith(QLatin1String("page:")))
            viaPage << run.mid(5);
    }
    EXPECT_EQ(ids, expected) << qPrintable(runs.join(QLatin1Char(' ')));
    // The page's table is what serves the keys the engine keeps for itself.
    EXPECT_TRUE(viaPage.contains(QStringLiteral("formatBold"))) << qPrintable(runs.join(QLatin1Char(' ')));
}

TEST_F(MenuKeysWithPage, KeysThePageLeavesUnhandledRunTheMenuOnce)
{
    focusElement("still");
    pressAccelerator(QStringLiteral("CmdOrCtrl+B"));
    pressAccelerator(QStringLiteral("CmdOrCtrl+S"));
    settle(500);
    EXPECT_EQ(runs, QStringList({"host:formatBold", "host:save"}));
}

TEST_F(MenuKeysWithPage, EditKeysArePerformedByThePageAlone)
{
    focusElement("plain");
    js(QStringLiteral("document.execCommand('insertText', false, 'one'); 1"));
    settle(100);
    js(QStringLiteral("const t = document.getElementById('plain'); t.setSelectionRange(0, 0); t.setSelectionRange(3, 3);"
                      "document.execCommand('insertText', false, ' two'); 1"));
    settle(100);
    ASSERT_EQ(js(QStringLiteral("document.getElementById('plain').value")), QStringLiteral("one two"));

    const QKeyCombination undo = QKeySequence(QKeySequence::Undo)[0];
    press(undo.key(), undo.keyboardModifiers());
    ASSERT_TRUE(waitFor([this] { return js(QStringLiteral("document.getElementById('plain').value")) == "one"; }));
    // Nothing left to undo: the page leaves the key unhandled and it comes back to the window,
    // where a live Undo shortcut would run the edit a second way.
    press(undo.key(), undo.keyboardModifiers());
    press(undo.key(), undo.keyboardModifiers());
    const QKeyCombination all = QKeySequence(QKeySequence::SelectAll)[0];
    press(all.key(), all.keyboardModifiers());
    settle(500);
    EXPECT_EQ(js(QStringLiteral("document.getElementById('plain').value")), QStringLiteral(""));
    EXPECT_EQ(edits, 0);
    EXPECT_TRUE(runs.isEmpty()) << qPrintable(runs.join(QLatin1Char(' ')));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engine's process sandbox refuses to start as root (build containers); the test page is ours.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
