/*
 * Describes the application menu as a fixed table and turns it into a fresh menu bar on each
 * rebuild. The table holds structure, ids, default labels and default accelerators; `build` walks
 * it and merges in the caller's labels, check states, accelerators and recent files, giving a tree
 * of nodes. `rebuild_menu` gathers those inputs from the shared state objects, makes a menu bar
 * from the tree and hands it to the host. Ids tie everything together: labels, checks and
 * accelerator overrides are all looked up by them.
 */
#include "menu.h"

#include "menu_bar.h"

#include <QMenuBar>

namespace inkora::menu {

namespace {

/// One entry of the fixed menu table.
struct Entry {
    // The helpers below use designated initializers, which C++ accepts only in declaration order,
    // so moving a field here can stop them from compiling.
    Kind kind = Kind::Normal;
    const char *id = "";
    const char *label = "";
    const char *accelerator = nullptr; ///< the default accelerator, if any
    bool overridable = false;          ///< whether the accelerator follows `MenuAccelerators`
    // Read only for `Kind::StandardEdit`; in other entries the default has no effect.
    EditAction edit = EditAction::Undo;
    bool recent = false;               ///< the recent-files submenu, filled from `MenuRecent`
    std::vector<Entry> items{};
};

// An item without a default accelerator is still overridable: "formatRule" has none in the table
// but gets one as soon as the accelerator map names it.
Entry item(const char *id, const char *label, const char *accelerator = nullptr)
{
    return {.kind = Kind::Normal, .id = id, .label = label, .accelerator = accelerator, .overridable = true};
}

// With neither a default nor the overridable flag, such an item stays without an accelerator even
// if the map holds its id.
Entry fixedItem(const char *id, const char *label)
{
    return {.kind = Kind::Normal, .id = id, .label = label};
}

Entry check(const char *id, const char *label, const char *accelerator)
{
    return {.kind = Kind::Check, .id = id, .label = label, .accelerator = accelerator, .overridable = true};
}

Entry fixedCheck(const char *id, const char *label)
{
    return {.kind = Kind::Check, .id = id, .label = label};
}

// Carries an action in place of an accelerator: `describe` copies `edit` to the node and leaves
// the node's accelerator unset.
Entry standardEdit(const char *id, const char *label, EditAction action)
{
    return {.kind = Kind::StandardEdit, .id = id, .label = label, .edit = action};
}

Entry separator()
{
    return {.kind = Kind::Separator};
}

Entry submenu(const char *id, const char *label, std::vector<Entry> items)
{
    return {.kind = Kind::Submenu, .id = id, .label = label, .items = std::move(items)};
}

// Its `items` stay empty in the table; `describe` sees the `recent` flag and fills the node from
// the current list at each build.
Entry recentSubmenu(const char *id, const char *label)
{
    return {.kind = Kind::Submenu, .id = id, .label = label, .recent = true};
}

const char kRecentEmptyLabel[] = "（无最近文件）";

// Built once, on first call, and then shared by `default_labels` and `build`. Each id must stay
// unique across all levels, because two entries with one id would share a label, a check state and
// an accelerator override. The default accelerators must differ as well: Qt treats a shortcut held
// by two enabled actions as ambiguous and triggers neither. Order in the table is the order in the
// menu.
const std::vector<Entry> &table()
{
    static const std::vector<Entry> entries = {
        submenu("file", "文件",
                {
                    item("new", "新建", "CmdOrCtrl+N"),
                    item("open", "打开…", "CmdOrCtrl+O"),
                    item("openFolder", "打开文件夹…", "CmdOrCtrl+Shift+O"),
                    recentSubmenu("recent", "最近"),
                    separator(),
                    item("save", "保存", "CmdOrCtrl+S"),
                    item("saveAs", "另存为…", "CmdOrCtrl+Shift+S"),
                    item("compareWithDisk", "对比存盘", "CmdOrCtrl+Shift+C"),
                    separator(),
                    submenu("export", "导出",
                            {
                                item("exportHtml", "HTML 文件…", "CmdOrCtrl+Shift+H"),
                                item("exportPdf", "PDF 文件…", "CmdOrCtrl+Shift+P"),
                                item("exportDocx", "Word 文档…", "CmdOrCtrl+Shift+D"),
                                item("exportPng", "长图 PNG…", "CmdOrCtrl+Shift+G"),
                            }),
                    item("print", "打印…", "CmdOrCtrl+P"),
                    item("close", "关闭标签页", "CmdOrCtrl+W"),
                    separator(),
                    item("settings", "偏好设置…", "CmdOrCtrl+Comma"),
                    fixedItem("openWith", "加入打开方式"),
                }),
        submenu("edit", "编辑",
                {
                    standardEdit("undo", "撤销", EditAction::Undo),
                    standardEdit("redo", "重做", EditAction::Redo),
                    separator(),
                    standardEdit("cut", "剪切", EditAction::Cut),
                    standardEdit("copy", "复制", EditAction::Copy),
                    standardEdit("paste", "粘贴", EditAction::Paste),
                    standardEdit("selectAll", "全选", EditAction::SelectAll),
                    separator(),
                    item("find", "查找", "CmdOrCtrl+F"),
                    item("findReplace", "查找并替换…", "CmdOrCtrl+H"),
                    item("globalSearch", "全局搜索…", "CmdOrCtrl+Shift+F"),
                }),
        submenu("format", "格式",
                {
                    item("formatHeading1", "一级标题", "CmdOrCtrl+1"),
                    item("formatHeading2", "二级标题", "CmdOrCtrl+2"),
                    item("formatHeading3", "三级标题", "CmdOrCtrl+3"),
                    item("formatHeading4", "四级标题", "CmdOrCtrl+4"),
                    item("formatHeading5", "五级标题", "CmdOrCtrl+5"),
                    item("formatHeading6", "六级标题", "CmdOrCtrl+6"),
                    item("formatParagraph", "正文", "CmdOrCtrl+0"),
                    item("formatBold", "加粗", "CmdOrCtrl+B"),
                    item("formatItalic", "斜体", "CmdOrCtrl+I"),
                    item("formatUnderline", "下划线", "CmdOrCtrl+U"),
                    item("formatStrike", "删除线", "CmdOrCtrl+Shift+X"),
                    item("formatCode", "行内代码", "CmdOrCtrl+E"),
                    item("formatLink", "链接", "CmdOrCtrl+K"),
                    item("formatQuote", "块引用", "CmdOrCtrl+Shift+Q"),
                    item("formatBulletList", "无序列表", "CmdOrCtrl+Shift+8"),
                    item("formatOrderedList", "有序列表", "CmdOrCtrl+Shift+9"),
                    item("formatTaskList", "任务列表", "CmdOrCtrl+Shift+7"),
                    item("formatCodeBlock", "代码块", "CmdOrCtrl+Shift+K"),
                    item("formatTable", "插入表格", "CmdOrCtrl+Shift+T"),
                    item("formatRule", "分隔线"),
                    item("formatClear", "清除格式", "CmdOrCtrl+Shift+R"),
                    submenu("formatImage", "图片整理",
                            {
                                fixedItem("imageToAbsolute", "全部绝对路径"),
                                fixedItem("imageToRelative", "全部相对路径"),
                                fixedItem("imageToInline", "全部内部数据"),
                            }),
                    submenu("formatModel", "整理3D模型",
                            {
                                fixedItem("modelToAbsolute", "全部绝对路径"),
                                fixedItem("modelToRelative", "全部相对路径"),
                                fixedItem("modelToInline", "全部内部数据"),
                            }),
                }),
        submenu("view", "视图",
                {
                    check("sourceMode", "源码模式", "CmdOrCtrl+Shift+M"),
                    check("mixedMode", "混合模式", "CmdOrCtrl+Shift+B"),
                    check("editMode", "编辑模式", "CmdOrCtrl+Shift+E"),
                    check("browseMode", "浏览模式", "CmdOrCtrl+Shift+V"),
                    separator(),
                    fixedCheck("themeSystem", "跟随系统"),
                    fixedCheck("themeParchment", "米黄"),
                    fixedCheck("themeDark", "暗色"),
                    fixedCheck("themeMint", "护眼绿"),
                }),
        submenu("language", "语言",
                {
                    fixedCheck("langAuto", "自动（跟随系统）"),
                    fixedCheck("langZh", "简体中文"),
                    fixedCheck("langEn", "English"),
                }),
        submenu("help", "帮助",
                {
                    fixedItem("helpUsage", "操作说明"),
                    fixedItem("helpAbout", "关于"),
                }),
    };
    return entries;
}

void collectLabels(const std::vector<Entry> &entries, LabelMap &out)
{
    for (const Entry &e : entries) {
        // Separators have an empty id and no label, so they would only add a meaningless entry
        // under the empty key.
        if (e.kind == Kind::Separator)
            continue;
        out.insert(QString::fromUtf8(e.id), QString::fromUtf8(e.label));
        // Goes down into submenus, so one flat map covers all levels. For the recent-files submenu
        // this adds nothing below its own label, since its entries are not in the table.
        collectLabels(e.items, out);
    }
}

/// Everything one build reads, so the recursive walk takes a single argument besides the entry.
struct BuildInput {
    // These are references, so an instance must not outlive the arguments of the `build` call that
    // made it.
    const LabelMap &labels;
    const LabelMap &defaults;
    const CheckPredicate &isChecked;
    const AcceleratorMap &accelerators;
    const QList<RecentMenuItem> &recent;

    // Looks in the caller's labels first, then in the defaults, and falls back to the id itself.
    // With labels holding only "new", "open" still gets its built-in text, and an id found in
    // neither map shows up as its own name in the menu.
    QString labelOf(const QString &id) const
    {
        if (const auto it = labels.constFind(id); it != labels.constEnd())
            return it.value();
        return defaults.value(id, id);
    }

    std::optional<QString> acceleratorOf(const Entry &e) const
    {
        const QString id = QString::fromUtf8(e.id);
        // An override wins over the table's default, but only for overridable entries. With "save"
        // mapped to "CmdOrCtrl+Alt+S" that text is returned; without an entry for "save", the
        // result is the table's "CmdOrCtrl+S". The text is not parsed or checked here.
        if (e.overridable)
            if (const auto it = accelerators.constFind(id); it != accelerators.constEnd())
                return it.value();
        if (e.accelerator)
            return QString::fromUtf8(e.accelerator);
        return std::nullopt;
    }
};

std::vector<Node> recentItems(const BuildInput &in)
{
    std::vector<Node> items;
    // An empty list gives one disabled placeholder, so the submenu is never empty. Its label goes
    // through `labelOf` and can be translated like the others.
    if (in.recent.isEmpty()) {
        const QString id = QString::fromLatin1(kRecentEmptyId);
        items.push_back(Node{.kind = Kind::Normal, .id = id, .label = in.labelOf(id), .enabled = false});
        return items;
    }
    // Recent entries bring their own id and label and bypass the label map; their order is the
    // order of the list.
    for (const RecentMenuItem &r : in.recent)
        items.push_back(Node{.kind = Kind::Normal, .id = r.id, .label = r.label});
    return items;
}

// Turns one table entry into a node, and a submenu into a whole subtree by calling itself for each
// child. Fields that do not apply to the kind keep the node's defaults.
Node describe(const Entry &e, const BuildInput &in)
{
    Node node{.kind = e.kind, .id = QString::fromUtf8(e.id)};
    // Leaves before the label lookup, as a separator has nothing to show. The `Separator` case
    // below is therefore not reached; it keeps the switch complete over the kinds.
    if (e.kind == Kind::Separator)
        return node;
    node.label = in.labelOf(node.id);
    switch (e.kind) {
    case Kind::Check:
        // The predicate is asked once per check entry in each build, so a changed state shows only
        // after the next rebuild.
        node.checked = in.isChecked(node.id);
        node.accelerator = in.acceleratorOf(e);
        break;
    case Kind::Normal:
        node.accelerator = in.acceleratorOf(e);
        break;
    case Kind::StandardEdit:
        node.edit = e.edit;
        break;
    case Kind::Submenu:
        // The flag decides alone: any children given in the table to a recent submenu would be
        // ignored.
        if (e.recent) {
            node.items = recentItems(in);
        } else {
            for (const Entry &child : e.items)
                node.items.push_back(describe(child, in));
        }
        break;
    case Kind::Separator:
        break;
    }
    return node;
}

} // namespace

LabelMap default_labels()
{
    LabelMap labels;
    collectLabels(table(), labels);
    // The placeholder is made at build time and is not in the table, so the walk above cannot find
    // its label. Without this line `labelOf` would show the raw id.
    labels.insert(QString::fromLatin1(kRecentEmptyId), QString::fromUtf8(kRecentEmptyLabel));
    return labels;
}

Tree build(const LabelMap &labels, const CheckPredicate &isChecked, const AcceleratorMap &accelerators,
           const QList<RecentMenuItem> &recent)
{
    // Computed on the first build and kept, which works because the table never changes. Being
    // local to the function, it also cannot be initialized before the table it reads.
    static const LabelMap defaults = default_labels();
    const BuildInput in{labels, defaults, isChecked, accelerators, recent};
    Tree tree;
    for (const Entry &e : table())
        tree.push_back(describe(e, in));
    return tree;
}

QString rebuild_menu(MenuHost &host, const LabelMap &labels, const MenuChecked &checked,
                     const MenuAccelerators &accelerators, const MenuRecent &recent)
{
    // Fetched once before the build, so all entries see the same accelerators and recent files.
    // These locals must live until `build` returns, because `BuildInput` refers to them.
    const AcceleratorMap acceleratorCopy = accelerators.get();
    const QList<RecentMenuItem> recentCopy = recent.get();
    // Check states are asked for through `with` one id at a time, once per check entry. The lambda
    // holds `checked` by reference, which is enough as it is used only within this call.
    const CheckPredicate isChecked = [&checked](const QString &id) {
        return checked.with([&id](const QSet<QString> &ids) { return ids.contains(id); });
    };
    const Tree tree = build(labels, isChecked, acceleratorCopy, recentCopy);
    // The new bar is made with the host's own handlers, and whatever text `install` answers goes
    // back to the caller unchanged.
    return host.install(makeMenuBar(tree, host.handlers));
}

} // namespace inkora::menu
