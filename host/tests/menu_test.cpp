/*
 * Checks the menu in three stages: the description built from labels, check marks, accelerators
 * and recent files, the live Qt bar made from that description, and the key presses that reach its
 * actions. The description is rendered as text and compared with a table, while the bar is read
 * back as a JSON snapshot and walked side by side with the nodes it came from. Accelerator texts
 * are parsed into key sequences on the way to the bar, so the parser is tested by itself as well.
 * For the key tests a real window takes each rebuilt bar and receives simulated presses. Every
 * test builds its own trees, bars and windows.
 */
#include "menu/accelerator.h"
#include "menu/menu.h"
#include "menu/menu_bar.h"
#include "menu_test_support.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace inkora;
using namespace inkora::menu;

namespace {

// The menu as the product defines it: id, kind, default label, default accelerator; two spaces of
// indent per submenu level, "-" for a separator.
const char kDefaultMenu[] = R"(file submenu 文件
  new normal 新建 CmdOrCtrl+N
  open normal 打开… CmdOrCtrl+O
  openFolder normal 打开文件夹… CmdOrCtrl+Shift+O
  recent submenu 最近
    recentEmpty normal （无最近文件） disabled
  -
  save normal 保存 CmdOrCtrl+S
  saveAs normal 另存为… CmdOrCtrl+Shift+S
  compareWithDisk normal 对比存盘 CmdOrCtrl+Shift+C
  -
  export submenu 导出
    exportHtml normal HTML 文件… CmdOrCtrl+Shift+H
    exportPdf normal PDF 文件… CmdOrCtrl+Shift+P
    exportDocx normal Word 文档… CmdOrCtrl+Shift+D
    exportPng normal 长图 PNG… CmdOrCtrl+Shift+G
  print normal 打印… CmdOrCtrl+P
  close normal 关闭标签页 CmdOrCtrl+W
  -
  settings normal 偏好设置… CmdOrCtrl+Comma
  openWith normal 加入打开方式
edit submenu 编辑
  undo standardEdit 撤销
  redo standardEdit 重做
  -
  cut standardEdit 剪切
  copy standardEdit 复制
  paste standardEdit 粘贴
  selectAll standardEdit 全选
  -
  find normal 查找 CmdOrCtrl+F
  findReplace normal 查找并替换… CmdOrCtrl+H
  globalSearch normal 全局搜索… CmdOrCtrl+Shift+F
format submenu 格式
  formatHeading1 normal 一级标题 CmdOrCtrl+1
  formatHeading2 normal 二级标题 CmdOrCtrl+2
  formatHeading3 normal 三级标题 CmdOrCtrl+3
  formatHeading4 normal 四级标题 CmdOrCtrl+4
  formatHeading5 normal 五级标题 CmdOrCtrl+5
  formatHeading6 normal 六级标题 CmdOrCtrl+6
  formatParagraph normal 正文 CmdOrCtrl+0
  formatBold normal 加粗 CmdOrCtrl+B
  formatItalic normal 斜体 CmdOrCtrl+I
  formatUnderline normal 下划线 CmdOrCtrl+U
  formatStrike normal 删除线 CmdOrCtrl+Shift+X
  formatCode normal 行内代码 CmdOrCtrl+E
  formatLink normal 链接 CmdOrCtrl+K
  formatQuote normal 块引用 CmdOrCtrl+Shift+Q
  formatBulletList normal 无序列表 CmdOrCtrl+Shift+8
  formatOrderedList normal 有序列表 CmdOrCtrl+Shift+9
  formatTaskList normal 任务列表 CmdOrCtrl+Shift+7
  formatCodeBlock normal 代码块 CmdOrCtrl+Shift+K
  formatTable normal 插入表格 CmdOrCtrl+Shift+T
  formatRule normal 分隔线
  formatClear normal 清除格式 CmdOrCtrl+Shift+R
  formatImage submenu 图片整理
    imageToAbsolute normal 全部绝对路径
    imageToRelative normal 全部相对路径
    imageToInline normal 全部内部数据
  formatModel submenu 整理3D模型
    modelToAbsolute normal 全部绝对路径
    modelToRelative normal 全部相对路径
    modelToInline normal 全部内部数据
view submenu 视图
  sourceMode check 源码模式 CmdOrCtrl+Shift+M
  mixedMode check 混合模式 CmdOrCtrl+Shift+B
  editMode check 编辑模式 CmdOrCtrl+Shift+E
  browseMode check 浏览模式 CmdOrCtrl+Shift+V
  -
  themeSystem check 跟随系统
  themeParchment check 米黄
  themeDark check 暗色
  themeMint check 护眼绿
language submenu 语言
  langAuto check 自动（跟随系统）
  langZh check 简体中文
  langEn check English
help submenu 帮助
  helpUsage normal 操作说明
  helpAbout normal 关于
)";

// These words serve both the text table and the comparison with the snapshot. Only the separator
// differs between the two: "-" here, "separator" in the snapshot.
const char *kindWord(Kind kind)
{
    switch (kind) {
    case Kind::Normal: return "normal";
    case Kind::Check: return "check";
    case Kind::StandardEdit: return "standardEdit";
    case Kind::Separator: return "-";
    case Kind::Submenu: return "submenu";
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can warn
    // when a new kind is not handled above.
    return "?";
}

/// The description in the layout of kDefaultMenu (plus "checked" where set).
void renderInto(const std::vector<Node> &nodes, int depth, QString &out)
{
    for (const Node &n : nodes) {
        // Two spaces per level, so "exportHtml" at depth 2 is indented by four.
        out += QString(depth * 2, QLatin1Char(' '));
        if (n.kind == Kind::Separator) {
            out += QStringLiteral("-\n");
            continue;
        }
        out += n.id + QLatin1Char(' ') + QLatin1String(kindWord(n.kind)) + QLatin1Char(' ') + n.label;
        if (n.accelerator)
            out += QLatin1Char(' ') + *n.accelerator;
        // The order of these additions is part of the format: accelerator, then "disabled", then
        // "checked". The table has to be written the same way, as the comparison is made on plain
        // text.
        if (!n.enabled)
            out += QStringLiteral(" disabled");
        if (n.checked)
            out += QStringLiteral(" checked");
        out += QLatin1Char('\n');
        // Children follow their parent at once, one level deeper, which is how the table lists
        // them.
        renderInto(n.items, depth + 1, out);
    }
}

std::string render(const Tree &tree)
{
    QString out;
    renderInto(tree, 0, out);
    return out.toStdString();
}

} // namespace

namespace inkora::menu {
// Readable failures for node comparisons.
void PrintTo(const Node &node, std::ostream *os)
{
    *os << render({node});
}
} // namespace inkora::menu

namespace {

// Passed as the check predicate where a test is not about check marks.
bool noneChecked(const QString &)
{
    return false;
}

Tree defaultTree()
{
    return build(default_labels(), noneChecked, {}, {});
}

// Searches depth first and returns the first match, or null. The pointer leads into the given
// nodes, so the caller must keep the tree in a variable for as long as it uses the result.
const Node *findNode(const std::vector<Node> &nodes, const QString &id)
{
    for (const Node &n : nodes) {
        if (n.id == id)
            return &n;
        if (const Node *inner = findNode(n.items, id))
            return inner;
    }
    return nullptr;
}

std::optional<QString> acceleratorOf(const Tree &tree, const char *id)
{
    const Node *n = findNode(tree, QString::fromLatin1(id));
    // The marker keeps a missing item apart from one without an accelerator. Without it, a test
    // expecting no accelerator would also pass when the item had vanished from the tree.
    return n ? n->accelerator : std::optional<QString>(QStringLiteral("<missing>"));
}

// The text must be one the parser accepts, because the result is dereferenced without a check.
QString shortcutText(const char *accelerator)
{
    return parseAccelerator(QString::fromLatin1(accelerator))->toString(QKeySequence::PortableText);
}

/// Checks that the live bar shows exactly the description: same ids, kinds, labels, states and
/// the accelerators as key sequences.
void expectBarMatches(const Json &entries, const std::vector<Node> &nodes, const QString &path = {})
{
    // Has to stop this level on a mismatch, because the loop indexes the entries by node position.
    // The return affects only this call; the calling level goes on with its next sibling.
    ASSERT_EQ(entries.items().size(), nodes.size()) << qPrintable(path);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Json &e = entries.items()[i];
        const Node &n = nodes[i];
        // Builds a path such as "/file/export/exportPdf", so a failure deep in a submenu names its
        // place. Separators have no id and show as "-".
        const QString where = path + QLatin1Char('/') + (n.id.isEmpty() ? QStringLiteral("-") : n.id);
        EXPECT_EQ(e.find("id")->toString(), n.id) << qPrintable(where);
        EXPECT_EQ(e.find("kind")->toString(), n.kind == Kind::Separator ? QStringLiteral("separator")
                                                                        : QLatin1String(kindWord(n.kind)))
            << qPrintable(where);
        // A separator is compared by id and kind only; the fields below mean nothing for it.
        if (n.kind == Kind::Separator)
            continue;
        EXPECT_EQ(e.find("label")->toString(), n.label) << qPrintable(where);
        EXPECT_EQ(e.find("enabled")->toBool(), n.enabled) << qPrintable(where);
        EXPECT_EQ(e.find("checked")->toBool(), n.checked) << qPrintable(where);
        // Standard edit items are left out because the bar shows the platform's keys for them,
        // which the description does not carry.
        if (n.kind == Kind::Normal || n.kind == Kind::Check) {
            // An accelerator that does not parse is expected to show as an empty shortcut, the
            // same as none at all.
            const std::optional<QKeySequence> keys = n.accelerator ? parseAccelerator(*n.accelerator) : std::nullopt;
            EXPECT_EQ(e.find("shortcut")->toString(), keys ? keys->toString(QKeySequence::PortableText) : QString())
                << qPrintable(where);
        }
        // Goes down only after the submenu's own fields have been compared, passing the path
        // along.
        if (n.kind == Kind::Submenu)
            expectBarMatches(*e.find("items"), n.items, where);
    }
}

using inkora::testing::menuEntry;

} // namespace

// One text comparison covers order, nesting, kinds, labels, default accelerators and the disabled
// placeholder, so a deliberate change to the default menu needs the same change in the table.
TEST(MenuTree, DefaultBuildIsExactlyTheTable)
{
    EXPECT_EQ(render(defaultTree()), std::string(kDefaultMenu));
}

TEST(MenuTree, DefaultLabelsAreThe74IdsOfTheTreeAndThePlaceholder)
{
    const LabelMap labels = default_labels();
    // By top-level menu, each counted with its own title, that is 18 for file including the
    // placeholder, 10 for edit, 30 for format, 9 for view, 4 for language and 3 for help.
    EXPECT_EQ(labels.size(), 74);
    EXPECT_EQ(labels.value("recentEmpty"), QStringLiteral("（无最近文件）"));
    // Every non-separator line of the table is one of them, with its label.
    for (const QString &line : QString::fromUtf8(kDefaultMenu).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The first word is the id. The label cannot be picked out as a word, since some contain
        // spaces, like "HTML 文件…", so the check below searches the line for it instead.
        const QStringList words = line.trimmed().split(QLatin1Char(' '));
        if (words.first() == QLatin1String("-"))
            continue;
        EXPECT_TRUE(labels.contains(words.at(0))) << qPrintable(words.at(0));
        EXPECT_TRUE(line.contains(QLatin1Char(' ') + labels.value(words.at(0))))
            << qPrintable(words.at(0));
    }
}

TEST(MenuTree, SuppliedLabelsReplaceOnlyTheirIds)
{
    const LabelMap labels = {{"file", "File"}, {"save", "Save"}, {"undo", "Undo"}, {"recentEmpty", "(No recent files)"},
                             {"formatImage", "Image Clean-up"}, {"noSuchItem", "ignored"}};
    // The map holds six entries and no defaults, so the other items must find their default label
    // by themselves, and the unknown id must add nothing.
    const Tree tree = build(labels, noneChecked, {}, {});
    QString expected = QString::fromUtf8(kDefaultMenu);
    // Each pattern includes the id and kind because a label alone is not unique: "文件" also occurs
    // inside "打开文件夹…".
    expected.replace("file submenu 文件", "file submenu File")
        .replace("save normal 保存", "save normal Save")
        .replace("undo standardEdit 撤销", "undo standardEdit Undo")
        .replace("recentEmpty normal （无最近文件）", "recentEmpty normal (No recent files)")
        .replace("formatImage submenu 图片整理", "formatImage submenu Image Clean-up");
    EXPECT_EQ(render(tree), expected.toStdString());
}

TEST(MenuTree, AcceleratorsFollowDefaultsOverridesAndNulls)
{
    // An id mapped to no value loses its accelerator, while an id left out, such as "new", keeps
    // its default.
    const AcceleratorMap accelerators = {
        {"save", std::nullopt},                       // removed
        {"open", QStringLiteral("CmdOrCtrl+Shift+T")}, // the same key as Insert Table: both keep it
        {"formatRule", QStringLiteral("CmdOrCtrl+Alt+R")},
        // Items that never take an accelerator.
        {"openWith", QStringLiteral("CmdOrCtrl+J")},
        {"themeDark", QStringLiteral("CmdOrCtrl+J")},
        {"helpAbout", QStringLiteral("CmdOrCtrl+J")},
        {"undo", QStringLiteral("CmdOrCtrl+J")},
        {"recent", QStringLiteral("CmdOrCtrl+J")},
    };
    const Tree tree = build(default_labels(), noneChecked, accelerators, {});
    EXPECT_EQ(acceleratorOf(tree, "save"), std::nullopt);
    EXPECT_EQ(acceleratorOf(tree, "open"), QStringLiteral("CmdOrCtrl+Shift+T"));
    // The description keeps the clash between "open" and "formatTable". Which of the two gets the
    // key is settled when the bar is made.
    EXPECT_EQ(acceleratorOf(tree, "formatTable"), QStringLiteral("CmdOrCtrl+Shift+T"));
    // This item has no default accelerator but accepts one, unlike the items in the loop below.
    EXPECT_EQ(acceleratorOf(tree, "formatRule"), QStringLiteral("CmdOrCtrl+Alt+R"));
    EXPECT_EQ(acceleratorOf(tree, "new"), QStringLiteral("CmdOrCtrl+N"));
    for (const char *fixed : {"openWith", "themeDark", "helpAbout", "undo", "recent"})
        EXPECT_EQ(acceleratorOf(tree, fixed), std::nullopt) << fixed;

    // An empty map brings every default back.
    EXPECT_EQ(build(default_labels(), noneChecked, {}, {}), defaultTree());
}

TEST(MenuTree, CheckMarksOnlyOnCheckItemsNamed)
{
    const QSet<QString> ids = {"editMode", "langEn", "themeDark", "save", "noSuchItem"};
    const Tree tree = build(default_labels(), [&ids](const QString &id) { return ids.contains(id); }, {}, {});
    QStringList checked;
    // Declared as a std::function so that the lambda can call itself through the captured name.
    std::function<void(const std::vector<Node> &)> walk = [&](const std::vector<Node> &nodes) {
        for (const Node &n : nodes) {
            if (n.checked)
                checked << n.id;
            walk(n.items);
        }
    };
    walk(tree);
    // Follows the menu, not the set, whose order is unspecified. "save" was named too but is an
    // ordinary item, so it gets no mark.
    EXPECT_EQ(checked, QStringList({"editMode", "themeDark", "langEn"}));
}

TEST(MenuTree, RecentSubmenuHoldsThePlaceholderOrTheEntriesVerbatim)
{
    const Tree plain = defaultTree();
    const Node *empty = findNode(plain, "recent");
    ASSERT_NE(empty, nullptr);
    // Must hold before the first item is read below.
    ASSERT_EQ(empty->items.size(), 1u);
    // Compares the entire node, so an accelerator or check mark on the placeholder would fail as
    // well.
    EXPECT_EQ(empty->items[0], (Node{.kind = Kind::Normal, .id = "recentEmpty", .label = "（无最近文件）", .enabled = false}));

    const QList<RecentMenuItem> recent = {{"recent:/notes/b.md", "b.md — /notes"}, {"recent:/a&b/save.md", "save.md"}};
    const Tree tree = build({{"save", "Save"}}, noneChecked, {}, recent);
    const Node *full = findNode(tree, "recent");
    ASSERT_NE(full, nullptr);
    // Labels are used as given, even one equal to another item's id.
    const std::vector<Node> expected = {{.kind = Kind::Normal, .id = "recent:/notes/b.md", .label = "b.md — /notes"},
                                        {.kind = Kind::Normal, .id = "recent:/a&b/save.md", .label = "save.md"}};
    EXPECT_EQ(full->items, expected);
}

TEST(AcceleratorParsing, ReadsTheMenuSyntax)
{
    struct Case {
        const char *text;
        const char *keys; ///< Qt portable text, or null when the text must not parse
    };
    // The output order of modifiers is Qt's, so "Shift+Alt" comes back as "Alt+Shift". Names are
    // read without regard to case, and punctuation must be spelled out: "Comma" is accepted where
    // a bare "," is not. Function keys outside the range, F0 and F25, are refused, as are repeated
    // modifiers and a second key.
    const Case cases[] = {
        {"CmdOrCtrl+N", "Ctrl+N"},
        {"CmdOrCtrl+Shift+O", "Ctrl+Shift+O"},
        {"CmdOrCtrl+Shift+Alt+Z", "Ctrl+Alt+Shift+Z"},
        {"CmdOrCtrl+0", "Ctrl+0"},
        {"CmdOrCtrl+Shift+8", "Ctrl+Shift+8"},
        {"CmdOrCtrl+F12", "Ctrl+F12"},
        {"F1", "F1"},
        {"CmdOrCtrl+Comma", "Ctrl+,"},
        {"CmdOrCtrl+Period", "Ctrl+."},
        {"CmdOrCtrl+Slash", "Ctrl+/"},
        {"CmdOrCtrl+Semicolon", "Ctrl+;"},
        {"CmdOrCtrl+Quote", "Ctrl+'"},
        {"CmdOrCtrl+BracketLeft", "Ctrl+["},
        {"CmdOrCtrl+Shift+BracketRight", "Ctrl+Shift+]"},
        {"CmdOrCtrl+Minus", "Ctrl+-"},
        {"CmdOrCtrl+Equal", "Ctrl+="},
        {"CmdOrCtrl+Backslash", "Ctrl+\\"},
        {"CmdOrCtrl+Backquote", "Ctrl+`"},
        {"cmdorctrl+shift+k", "Ctrl+Shift+K"},
        {"Ctrl+Alt+Delete", "Ctrl+Alt+Del"},
        // Unparsable: no shortcut.
        {"", nullptr},
        {"CmdOrCtrl", nullptr},
        {"CmdOrCtrl+", nullptr},
        {"CmdOrCtrl++", nullptr},
        {"Hyper+S", nullptr},
        {"CmdOrCtrl+Shift+Shift+S", nullptr},
        {"CmdOrCtrl+S+T", nullptr},
        {"CmdOrCtrl+F13x", nullptr},
        {"CmdOrCtrl+F0", nullptr},
        {"CmdOrCtrl+F25", nullptr},
        {"CmdOrCtrl+,", nullptr},
        {"CmdOrCtrl+é", nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<QKeySequence> keys = parseAccelerator(QString::fromUtf8(c.text));
        // Writing a failed parse as "(none)" lets accepted and refused texts go through one
        // comparison, and keeps a null expected text from ever reaching it as a string.
        const std::string got = keys ? keys->toString(QKeySequence::PortableText).toStdString() : "(none)";
        EXPECT_EQ(got, c.keys ? c.keys : "(none)") << c.text;
    }
}

TEST(MenuBar, ShowsTheDescriptionItemForItem)
{
    const QList<RecentMenuItem> recent = {{"recent:/x/R&D.md", "R&D.md\tdraft"}, {"recent:/y.md", "y.md"}};
    // Marks one item in each of three groups, view mode, theme and language, to show that marks
    // reach the bar independently.
    const QSet<QString> ids = {"sourceMode", "themeMint", "langZh"};
    const AcceleratorMap accelerators = {{"save", std::nullopt}, {"print", QStringLiteral("Nonsense+P")},
                                         {"find", QStringLiteral("CmdOrCtrl+Shift+Slash")}};
    // Only one label is supplied; the rest of the bar shows the defaults.
    const Tree tree = build({{"help", "Help & Support"}}, [&](const QString &id) { return ids.contains(id); },
                            accelerators, recent);
    // The handlers can stay empty because this test triggers no action.
    const std::unique_ptr<QMenuBar> bar = makeMenuBar(tree, {});
    const Json shown = snapshot(*bar);

    // Labels with "&" or a tab are shown as written, not as mnemonics or a shortcut column.
    Tree expected = tree;
    // The copy differs from the tree in one place: the tab in the first recent label becomes a
    // space. The submenu sits directly under a top-level menu, so two loops are enough to find it.
    for (Node &top : expected)
        for (Node &n : top.items)
            if (n.id == "recent")
                n.items[0].label = "R&D.md draft";
    // An unparsable accelerator leaves the item without a shortcut.
    expectBarMatches(shown, expected);
    // The default Ctrl+P does not come back when the override cannot be parsed; the item simply
    // has no shortcut.
    EXPECT_EQ(menuEntry(shown, "print")->find("shortcut")->toString(), QString());
    // The snapshot gives the label as the user sees it, whereas the action's own text further down
    // holds the doubled "&".
    EXPECT_EQ(menuEntry(shown, "help")->find("label")->toString(), QStringLiteral("Help & Support"));
    // Qt shows "&&" as "&" and would take a single "&" as a mnemonic marker.
    EXPECT_EQ(findAction(*bar, "recent:/x/R&D.md")->text(), QStringLiteral("R&&D.md draft"));
    EXPECT_EQ(bar->actions().last()->text(), QStringLiteral("Help && Support"));
}

TEST(MenuBar, ShortcutsAreLiveExceptForStandardEditItemsAndLaterDuplicates)
{
    // Puts "save" on the default key of "formatTable", which comes later in the menu.
    const AcceleratorMap accelerators = {{"save", QStringLiteral("CmdOrCtrl+Shift+T")}};
    const std::unique_ptr<QMenuBar> bar = makeMenuBar(build(default_labels(), noneChecked, accelerators, {}), {});
    const Json shown = snapshot(*bar);
    // Showing a shortcut and reacting to it are separate properties of an item, and this reads the
    // second.
    auto active = [&](const char *id) { return menuEntry(shown, id)->find("shortcutActive")->toBool(); };
    auto keys = [&](const char *id) { return menuEntry(shown, id)->find("shortcut")->toString(); };

    EXPECT_EQ(keys("save"), shortcutText("CmdOrCtrl+Shift+T"));
    EXPECT_TRUE(active("save"));
    // Insert Table still shows its default but leaves the key to Save, which comes first.
    EXPECT_EQ(keys("formatTable"), shortcutText("CmdOrCtrl+Shift+T"));
    EXPECT_FALSE(active("formatTable"));
    // An item after the clash with a key of its own stays live, so only the duplicate is switched
    // off.
    EXPECT_TRUE(active("sourceMode"));
    // The platform's edit keys are shown, and performed by the focused text itself.
    EXPECT_EQ(keys("undo"), QKeySequence(QKeySequence::Undo).toString(QKeySequence::PortableText));
    EXPECT_EQ(keys("selectAll"), QKeySequence(QKeySequence::SelectAll).toString(QKeySequence::PortableText));
    for (const char *id : {"undo", "redo", "cut", "copy", "paste", "selectAll"}) {
        EXPECT_FALSE(keys(id).isEmpty()) << id;
        EXPECT_FALSE(active(id)) << id;
    }
}

TEST(MenuBar, ActivationReportsTheItemId)
{
    QStringList activated;
    std::vector<EditAction> edits;
    // The lambdas refer to the two lists above, which are declared before the bars and so outlive
    // them.
    const Handlers handlers{[&](const QString &id) { activated << id; }, [&](EditAction a) { edits.push_back(a); }};
    const QList<RecentMenuItem> recent = {{"recent:/notes/a.md", "a.md"}};
    const std::unique_ptr<QMenuBar> bar = makeMenuBar(build(default_labels(), noneChecked, {}, recent), handlers);

    // Covers an ordinary item, a check item, a recent file and an item without an accelerator;
    // each reports its id in the same way.
    for (const char *id : {"formatBold", "themeDark", "recent:/notes/a.md", "openWith"})
        findAction(*bar, QString::fromUtf8(id))->trigger();
    EXPECT_EQ(activated, QStringList({"formatBold", "themeDark", "recent:/notes/a.md", "openWith"}));

    // Standard edit items go to the focused text, never to the page as a menu id.
    activated.clear();
    findAction(*bar, "copy")->trigger();
    findAction(*bar, "undo")->trigger();
    EXPECT_TRUE(activated.isEmpty());
    EXPECT_EQ(edits, (std::vector<EditAction>{EditAction::Copy, EditAction::Undo}));

    // The empty-recent placeholder cannot be chosen.
    const std::unique_ptr<QMenuBar> emptyRecent = makeMenuBar(defaultTree(), handlers);
    // Qt ignores trigger() on a disabled action, so the placeholder's id never reaches the
    // handler.
    findAction(*emptyRecent, "recentEmpty")->trigger();
    EXPECT_TRUE(activated.isEmpty());
}

namespace {

/// A window with the menu installed the way the host installs it, and a focused child that is not
/// a text field (so only the menu can act on the keys).
class KeyWindow {
public:
    KeyWindow()
    {
        auto *child = new QWidget(&window);
        child->setFocusPolicy(Qt::StrongFocus);
        window.setCentralWidget(child);
        host.handlers = {[this](const QString &id) { activated << id; }, [this](EditAction) { ++edits; }};
        // The window takes ownership of the released bar and drops the one it replaces. The empty
        // string reports success.
        host.install = [this](std::unique_ptr<QMenuBar> bar) {
            window.setMenuBar(bar.release());
            return QString();
        };
        window.resize(400, 300);
        // The window has to be shown before keys are sent: that creates the native window the
        // presses go to, and shortcuts answer only in an active window.
        window.show();
        QApplication::setActiveWindow(&window);
        child->setFocus();
        // Lets the show and focus events take effect before a test presses a key.
        QCoreApplication::processEvents();
    }

    // Reads the members below as they stand now. A test that changes one of them must call this
    // again before the change reaches the bar.
    void rebuild() { rebuild_menu(host, {}, checked, accelerators, recent); }

    void press(const char *accelerator)
    {
        // Takes the first combination of the sequence; the accelerator must be one that parses.
        const QKeyCombination combo = (*parseAccelerator(QString::fromLatin1(accelerator)))[0];
        // The press goes to the window and not to an action, so Qt's own shortcut matching decides
        // which item runs.
        QTest::keyClick(window.windowHandle(), combo.key(), combo.keyboardModifiers());
        QCoreApplication::processEvents();
    }

    QMainWindow window;
    MenuHost host;
    MenuChecked checked;
    MenuAccelerators accelerators;
    MenuRecent recent;
    QStringList activated;
    int edits = 0;
};

} // namespace

TEST(MenuKeys, EachAcceleratorRunsItsItemOnceAcrossRebuilds)
{
    KeyWindow w;
    w.rebuild();
    w.rebuild(); // the replaced bars must not answer the key as well
    w.press("CmdOrCtrl+S");
    w.press("CmdOrCtrl+Shift+M");
    w.press("CmdOrCtrl+Comma");
    // The list holds one entry per activation, so a key answered by an old bar as well would show
    // up as a repeated id.
    EXPECT_EQ(w.activated, QStringList({"save", "sourceMode", "settings"}));

    // Two items on one key: the first in menu order runs, once (Qt alone would run neither).
    w.activated.clear();
    // Ctrl+Shift+T is now wanted by "save" and by "formatTable", where it is the default. "save"
    // comes first and gets it, and since its own default was replaced, the Ctrl+S press below adds
    // nothing.
    w.accelerators.set({{"save", QStringLiteral("CmdOrCtrl+Shift+T")}});
    w.rebuild();
    w.press("CmdOrCtrl+Shift+T");
    w.press("CmdOrCtrl+S");
    EXPECT_EQ(w.activated, QStringList({"save"}));

    // A removed accelerator no longer runs anything.
    w.activated.clear();
    // Replaces the whole map, so the override from the previous step is gone and "save" is left
    // without any key.
    w.accelerators.set({{"save", std::nullopt}});
    w.rebuild();
    w.press("CmdOrCtrl+S");
    EXPECT_TRUE(w.activated.isEmpty());
}

TEST(MenuKeys, PlatformEditKeysAreLeftToTheFocusedText)
{
    KeyWindow w;
    w.rebuild();
    for (QKeySequence::StandardKey key :
         {QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut, QKeySequence::Copy, QKeySequence::Paste,
          QKeySequence::SelectAll}) {
        // Uses the platform's first binding for each standard key, the kind of key the menu
        // displays beside these items.
        const QKeyCombination combo = QKeySequence(key)[0];
        QTest::keyClick(w.window.windowHandle(), combo.key(), combo.keyboardModifiers());
    }
    QCoreApplication::processEvents();
    // The focused child is no text field, so nothing else consumes the keys. A count of zero
    // therefore shows that the menu left them alone, not that a field got there first.
    EXPECT_EQ(w.edits, 0);
    EXPECT_TRUE(w.activated.isEmpty());
}
