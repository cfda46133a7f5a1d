/*
 * Holds each command's menu text and status prompt, and derives from them what menus, the status
 * bar, tool tips and toolbar buttons show. It also holds each command's shortcuts and the toolbar
 * order. The table keeps its texts untranslated, marked with QT_TRANSLATE_NOOP so the translation
 * tools collect them, and translates them only when a lookup asks. A prompt holds the status-bar
 * line and then, after a newline, a short tool tip. A menu text may carry a tab followed by the
 * key shown beside it.
 */
#include "app/common/commands.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace tintora {

namespace {

// The table's texts are looked up when shown: the language is chosen at
// start-up, after the table may have been made.
QString Translated(const char* text)
{
    // An empty text gives an empty string with no lookup. ID_NEXT_PANE and ID_PREV_PANE have empty
    // menu texts.
    return *text ? QCoreApplication::translate("Commands", text) : QString();
}

}  // namespace

const QList<CommandInfo>& CommandTable()
{
    // Built once on the first call. The references and pointers handed out from it stay valid for
    // the life of the process.
    static const QList<CommandInfo> table = {
        {ID_FILE_OPEN, QT_TRANSLATE_NOOP("Commands", "打开(&O)...\tCtrl+O"),
         QT_TRANSLATE_NOOP("Commands", "打开一个现有文档\n打开")},
        {ID_FILE_CLOSE, QT_TRANSLATE_NOOP("Commands", "关闭(&C)"), QT_TRANSLATE_NOOP("Commands", "关闭活动文档\n关闭")},
        {ID_FILE_SAVE, QT_TRANSLATE_NOOP("Commands", "保存(&S)\tCtrl+S"),
         QT_TRANSLATE_NOOP("Commands", "保存活动文档\n保存")},
        {ID_FILE_SAVE_AS, QT_TRANSLATE_NOOP("Commands", "另存为(&A)..."),
         QT_TRANSLATE_NOOP("Commands", "将活动文档以一个新文件名保存\n另存为")},
        {ID_BATCH_CONVERT, QT_TRANSLATE_NOOP("Commands", "批量转换(&A)..."),
         QT_TRANSLATE_NOOP("Commands", "一次转换文件夹下的所有文件\n批量转换")},
        {ID_BATCH_DPI, QT_TRANSLATE_NOOP("Commands", "批量设置DPI..."),
         QT_TRANSLATE_NOOP("Commands", "统一设置文件夹下所有文件的DPI\n批量设置DPI")},
        {ID_FILE_MRU_FILE1, QT_TRANSLATE_NOOP("Commands", "最近文件"), QT_TRANSLATE_NOOP("Commands", "打开该文档")},
        {ID_APP_EXIT, QT_TRANSLATE_NOOP("Commands", "退出(&X)"),
         QT_TRANSLATE_NOOP("Commands", "退出应用程序；提示保存文档\n退出")},
        {ID_VIEW_TOOLBAR, QT_TRANSLATE_NOOP("Commands", "工具栏(&T)"),
         QT_TRANSLATE_NOOP("Commands", "显示或隐藏工具栏\n显隐工具栏")},
        {ID_VIEW_STATUS_BAR, QT_TRANSLATE_NOOP("Commands", "状态栏(&S)"),
         QT_TRANSLATE_NOOP("Commands", "显示或隐藏状态栏\n显隐状态栏")},
        {ID_CUSTOMIZE_TOOLBAR, QT_TRANSLATE_NOOP("Commands", "自定义工具栏..."),
         QT_TRANSLATE_NOOP("Commands", "自定义工具栏按钮及其显示\n自定义工具栏")},
        {ID_VIEW_PARAMBAR, QT_TRANSLATE_NOOP("Commands", "参数栏(&P)\tCtrl+A/P"),
         QT_TRANSLATE_NOOP("Commands", "显示或隐藏参数栏\n显隐参数栏")},
        {ID_VIEW_HISTOGRAM, QT_TRANSLATE_NOOP("Commands", "直方图"),
         QT_TRANSLATE_NOOP("Commands", "显示或隐藏直方图\n显隐直方图")},
        {ID_SHOW_ORDER, QT_TRANSLATE_NOOP("Commands", "文件显示顺序(&O)..."),
         QT_TRANSLATE_NOOP("Commands", "设置文件的显示顺序\n显示顺序")},
        {ID_FULL_SCREEN, QT_TRANSLATE_NOOP("Commands", "全屏浏览\tCtrl+F"),
         QT_TRANSLATE_NOOP("Commands", "全屏显示当前图像\n全屏浏览")},
        {ID_FIT_TO_WINDOW, QT_TRANSLATE_NOOP("Commands", "自动缩小到窗口大小\tCtrl+-"),
         QT_TRANSLATE_NOOP("Commands", "将图片缩小到窗口大小\n自动缩小")},
        {ID_AUTO_PLAY, QT_TRANSLATE_NOOP("Commands", "自动播放\tCtrl+L"),
         QT_TRANSLATE_NOOP("Commands", "按幻灯片方式逐一播放图像\n自动播放")},
        {ID_AUTO_PLAY_SETUP, QT_TRANSLATE_NOOP("Commands", "自动播放设置(&A)..."),
         QT_TRANSLATE_NOOP("Commands", "设置自动播放参数\n自动播放参数")},
        {ID_WINDOW_NEW, QT_TRANSLATE_NOOP("Commands", "新建窗口(&N)"),
         QT_TRANSLATE_NOOP("Commands", "为活动文档打开另一个窗口\n新建窗口")},
        {ID_WINDOW_CASCADE, QT_TRANSLATE_NOOP("Commands", "层叠(&C)"),
         QT_TRANSLATE_NOOP("Commands", "排列窗口成相互重叠\n层叠窗口")},
        {ID_WINDOW_TILE_HORZ, QT_TRANSLATE_NOOP("Commands", "平铺(&T)"),
         QT_TRANSLATE_NOOP("Commands", "排列窗口成互不重叠\n平铺窗口")},
        {ID_WINDOW_TILE_VERT, QT_TRANSLATE_NOOP("Commands", "纵铺(&V)"),
         QT_TRANSLATE_NOOP("Commands", "排列窗口成互不重叠\n纵铺窗口")},
        {ID_NEXT_WINDOW, QT_TRANSLATE_NOOP("Commands", "下一个窗口(&N)\tTab"),
         QT_TRANSLATE_NOOP("Commands", "激活下一个窗口\n下一窗口")},
        {ID_CLOSE_ALL, QT_TRANSLATE_NOOP("Commands", "关闭所有窗口(&L)"),
         QT_TRANSLATE_NOOP("Commands", "关闭所有已打开的窗口\n关闭所有窗口")},
        {ID_HELP_FINDER, QT_TRANSLATE_NOOP("Commands", "使用说明(&H)"),
         QT_TRANSLATE_NOOP("Commands", "打开帮助文件\n帮助")},
        {ID_APP_ABOUT, QT_TRANSLATE_NOOP("Commands", "关于 TintoraPro(&A)..."),
         QT_TRANSLATE_NOOP("Commands", "显示程序信息，版本号和版权\n关于")},
        {ID_NEXT_PANE, "", QT_TRANSLATE_NOOP("Commands", "切换到下一个窗格\n下一窗格")},
        {ID_PREV_PANE, "", QT_TRANSLATE_NOOP("Commands", "切换回前一个窗格\n前一窗格")},
        // Page turning and corners.
        {ID_NEXT_PAGE, QT_TRANSLATE_NOOP("Commands", "下一页\t-"),
         QT_TRANSLATE_NOOP("Commands", "显示文件夹中的下一个文件\n下一页")},
        {ID_PREV_PAGE, QT_TRANSLATE_NOOP("Commands", "上一页\t+"),
         QT_TRANSLATE_NOOP("Commands", "显示文件夹中的上一个文件\n上一页")},
        {ID_FIRST_PAGE, QT_TRANSLATE_NOOP("Commands", "当前文件夹首页\tCtrl+Home"),
         QT_TRANSLATE_NOOP("Commands", "显示文件夹中的第一个文件\n首页")},
        {ID_LAST_PAGE, QT_TRANSLATE_NOOP("Commands", "当前文件夹尾页\tCtrl+End"),
         QT_TRANSLATE_NOOP("Commands", "显示文件夹中的最后一个文件\n尾页")},
        {ID_REFRESH_FOLDER, QT_TRANSLATE_NOOP("Commands", "刷新文件夹\tF5"),
         QT_TRANSLATE_NOOP("Commands", "重新读取当前文件夹的文件列表\n刷新文件夹")},
        {ID_CORNER_TOP_LEFT, QT_TRANSLATE_NOOP("Commands", "当前页左上角\tHome"),
         QT_TRANSLATE_NOOP("Commands", "移到当前页的左上角\n左上角")},
        {ID_CORNER_BOTTOM_LEFT, QT_TRANSLATE_NOOP("Commands", "当前页左下角\tEnd"),
         QT_TRANSLATE_NOOP("Commands", "移到当前页的左下角\n左下角")},
        {ID_CORNER_TOP_RIGHT, QT_TRANSLATE_NOOP("Commands", "当前页右上角\tPgUp"),
         QT_TRANSLATE_NOOP("Commands", "移到当前页的右上角\n右上角")},
        {ID_CORNER_BOTTOM_RIGHT, QT_TRANSLATE_NOOP("Commands", "当前页右下角\tPgDn"),
         QT_TRANSLATE_NOOP("Commands", "移到当前页的右下角\n右下角")},
        {ID_SINGLE_KEY_BROWSE, QT_TRANSLATE_NOOP("Commands", "单键向后浏览\tSpace"),
         QT_TRANSLATE_NOOP("Commands", "用空格键依次浏览页面的各个角落，然后翻到下一页\n单键浏览")},
        // Reading modes.
        {ID_READ_RIGHT_TO_LEFT, QT_TRANSLATE_NOOP("Commands", "从右到左"),
         QT_TRANSLATE_NOOP("Commands", "从右到左阅读：双页时前一页在右，左右方向键互换 (Right to left)\n从右到左")},
        {ID_TWO_PAGE, QT_TRANSLATE_NOOP("Commands", "双页"),
         QT_TRANSLATE_NOOP("Commands", "并排显示相邻两页 (Two-page spreads)\n双页")},
        {ID_COVER_ALONE, QT_TRANSLATE_NOOP("Commands", "首页单独显示"),
         QT_TRANSLATE_NOOP("Commands", "双页时首页单独显示 (Cover alone)\n首页单独显示")},
        {ID_SHIFT_PAIRING, QT_TRANSLATE_NOOP("Commands", "错开一页"),
         QT_TRANSLATE_NOOP("Commands", "从当前位置起把配对错开一页 (Shift the pairing by one page)\n错开一页")},
        {ID_FIT_WIDTH, QT_TRANSLATE_NOOP("Commands", "适合宽度 (Fit to width)"),
         QT_TRANSLATE_NOOP("Commands", "将页面缩放到窗口宽度 (Fit the page to the window's width)\n适合宽度")},
        {ID_FIT_HEIGHT, QT_TRANSLATE_NOOP("Commands", "适合高度 (Fit to height)"),
         QT_TRANSLATE_NOOP("Commands", "将页面缩放到窗口高度 (Fit the page to the window's height)\n适合高度")},
        {ID_ZOOM_IN, QT_TRANSLATE_NOOP("Commands", "放大 (Zoom in)\tCtrl++"),
         QT_TRANSLATE_NOOP("Commands", "放大一级 (Zoom in one step)\n放大")},
        {ID_ZOOM_OUT, QT_TRANSLATE_NOOP("Commands", "缩小 (Zoom out)\tCtrl+Shift+-"),
         QT_TRANSLATE_NOOP("Commands", "缩小一级 (Zoom out one step)\n缩小")},
        {ID_WHEEL_TURNS, QT_TRANSLATE_NOOP("Commands", "滚轮翻页 (Wheel turns pages)"),
         QT_TRANSLATE_NOOP("Commands",
                           "在页面底部或顶部转动滚轮时翻页 (The wheel turns the page at its bottom or top)\n滚轮翻页")},
        {ID_CENTRE_PAGE, QT_TRANSLATE_NOOP("Commands", "页面居中 (Centre the page)"),
         QT_TRANSLATE_NOOP("Commands", "比窗口小的页面居中显示 (Centre a page smaller than the window)\n页面居中")},
        {ID_GO_TO_PAGE, QT_TRANSLATE_NOOP("Commands", "转到页 (Go to page)...\tCtrl+G"),
         QT_TRANSLATE_NOOP("Commands", "输入页码并转到该页 (Go to a page by its number)\n转到页")},
    };
    return table;
}

// A linear scan, so the first entry with the id wins. Returns null for an id not in the table, and
// every caller here checks for that.
const CommandInfo* FindCommand(int id)
{
    for (const CommandInfo& c : CommandTable())
        if (c.id == id)
            return &c;
    return nullptr;
}

QString MenuText(int id)
{
    const CommandInfo* c = FindCommand(id);
    return c ? Translated(c->menuText) : QString();
}

QString StatusPrompt(int id)
{
    const CommandInfo* c = FindCommand(id);
    // Section 0 is the text before the first newline, or the whole prompt when there is none. For
    // ID_FILE_MRU_FILE1 that is its whole prompt.
    return c ? Translated(c->prompt).section(QLatin1Char('\n'), 0, 0) : QString();
}

QString ToolTipText(int id)
{
    const CommandInfo* c = FindCommand(id);
    if (!c)
        return {};
    const QString p = Translated(c->prompt);
    const qsizetype nl = p.indexOf(QLatin1Char('\n'));
    // With no newline the tip is empty. ID_FILE_MRU_FILE1 is one such case.
    return nl < 0 ? QString() : p.mid(nl + 1);
}

QString ButtonText(int id)
{
    // Traced on "打开(&O)...\tCtrl+O": the tab part goes, giving "打开(&O)...". The ampersand goes,
    // giving "打开(O)...". The dots go, giving "打开(O)", and the mnemonic goes, giving "打开". The dots
    // must be chopped before the regex because its pattern is anchored at the end.
    QString t = MenuText(id).section(QLatin1Char('\t'), 0, 0);
    t.remove(QLatin1Char('&'));
    if (t.endsWith(QLatin1String("...")))
        t.chop(3);
    // "(O)" style mnemonic suffixes are menu-only.
    static const QRegularExpression mnemonic(QStringLiteral("\\([A-Z]\\)$"));
    t.remove(mnemonic);
    // The tool tip is preferred whenever it is non-empty, so the stripped menu text is used only
    // for commands whose prompt has no second line.
    return ToolTipText(id).isEmpty() ? t : ToolTipText(id);
}

// The keys actually bound to each command. The text after a tab in a menu text is only shown
// beside the item. An id not listed gets no keys.
QList<QKeySequence> CommandShortcuts(int id)
{
    using K = QKeySequence;
    switch (id) {
    case ID_VIEW_PARAMBAR: return {K(Qt::CTRL | Qt::Key_A), K(Qt::CTRL | Qt::Key_P)};
    // Escape also triggers full screen, alongside Ctrl+F.
    case ID_FULL_SCREEN: return {K(Qt::CTRL | Qt::Key_F), K(Qt::Key_Escape)};
    case ID_AUTO_PLAY: return {K(Qt::CTRL | Qt::Key_L)};
    case ID_FILE_OPEN: return {K(Qt::CTRL | Qt::Key_O)};
    case ID_FILE_SAVE: return {K(Qt::CTRL | Qt::Key_S)};
    case ID_LAST_PAGE: return {K(Qt::CTRL | Qt::Key_End)};
    case ID_FIRST_PAGE: return {K(Qt::CTRL | Qt::Key_Home)};
    // The keypad minus, and the main keyboard's for keyboards without a keypad.
    case ID_FIT_TO_WINDOW:
        return {K(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus), K(Qt::ControlModifier | Qt::Key_Minus)};
    case ID_REFRESH_FOLDER: return {K(Qt::Key_F5)};
    case ID_NEXT_PANE: return {K(Qt::Key_F6)};
    case ID_PREV_PANE: return {K(Qt::SHIFT | Qt::Key_F6)};
    // Return, Enter and keypad Enter all turn to the next page.
    case ID_NEXT_PAGE: return {K(Qt::Key_Return), K(Qt::Key_Enter), K(Qt::KeypadModifier | Qt::Key_Enter)};
    case ID_NEXT_WINDOW: return {K(Qt::Key_Tab)};
    case ID_CORNER_BOTTOM_LEFT: return {K(Qt::Key_End)};
    case ID_CORNER_TOP_LEFT: return {K(Qt::Key_Home)};
    case ID_CORNER_BOTTOM_RIGHT: return {K(Qt::Key_PageDown)};
    case ID_CORNER_TOP_RIGHT: return {K(Qt::Key_PageUp)};
    case ID_SINGLE_KEY_BROWSE: return {K(Qt::Key_Space)};
    // Ctrl and minus stays zoom to window: zooming out takes Shift as well.
    case ID_ZOOM_IN:
        // Ctrl+= covers keyboards where plus needs Shift. The third entry is the keypad plus.
        return {K(Qt::CTRL | Qt::Key_Plus), K(Qt::CTRL | Qt::Key_Equal),
                K(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus)};
    case ID_ZOOM_OUT: return {K(Qt::CTRL | Qt::SHIFT | Qt::Key_Minus), K(Qt::CTRL | Qt::SHIFT | Qt::Key_Underscore)};
    case ID_GO_TO_PAGE: return {K(Qt::CTRL | Qt::Key_G)};
    default: return {};
    }
}

// The toolbar's button order, where 0 marks a separator. Each non-zero id has a drawer in the icon
// code.
const QList<int>& ToolbarLayout()
{
    static const QList<int> layout = {
        ID_FILE_OPEN,
        ID_FILE_SAVE_AS,
        0,
        ID_BATCH_CONVERT,
        ID_BATCH_DPI,
        0,
        ID_FIRST_PAGE,
        ID_PREV_PAGE,
        ID_NEXT_PAGE,
        ID_LAST_PAGE,
        0,
        ID_FULL_SCREEN,
        ID_FIT_TO_WINDOW,
        ID_AUTO_PLAY,
        0,
        ID_VIEW_PARAMBAR,
        ID_VIEW_HISTOGRAM,
        ID_AUTO_PLAY_SETUP,
        ID_SHOW_ORDER,
        0,
        ID_WINDOW_NEW,
        ID_WINDOW_CASCADE,
        ID_WINDOW_TILE_HORZ,
        ID_WINDOW_TILE_VERT,
        ID_CLOSE_ALL,
        0,
        ID_APP_ABOUT,
        ID_HELP_FINDER,
        0,
        ID_APP_EXIT,
    };
    // Built once on the first call, like the command table.
    return layout;
}

}  // namespace tintora
