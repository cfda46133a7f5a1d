#include "app/common/commands.h"

#include <QRegularExpression>

namespace tintora {

const QList<CommandInfo>& CommandTable()
{
    static const QList<CommandInfo> table = {
        {ID_FILE_OPEN, "打开(&O)...\tCtrl+O", "打开一个现有文档\n打开"},
        {ID_FILE_CLOSE, "关闭(&C)", "关闭活动文档\n关闭"},
        {ID_FILE_SAVE, "保存(&S)\tCtrl+S", "保存活动文档\n保存"},
        {ID_FILE_SAVE_AS, "另存为(&A)...", "将活动文档以一个新文件名保存\n另存为"},
        {ID_BATCH_CONVERT, "批量转换(&A)...", "一次转换文件夹下的所有文件\n批量转换"},
        {ID_BATCH_DPI, "批量设置DPI...", "统一设置文件夹下所有文件的DPI\n批量设置DPI"},
        {ID_FILE_MRU_FILE1, "最近文件", "打开该文档"},
        {ID_APP_EXIT, "退出(&X)", "退出应用程序；提示保存文档\n退出"},
        {ID_VIEW_TOOLBAR, "工具栏(&T)", "显示或隐藏工具栏\n显隐工具栏"},
        {ID_VIEW_STATUS_BAR, "状态栏(&S)", "显示或隐藏状态栏\n显隐状态栏"},
        {ID_CUSTOMIZE_TOOLBAR, "自定义工具栏...", "自定义工具栏按钮及其显示\n自定义工具栏"},
        {ID_VIEW_PARAMBAR, "参数栏(&P)\tCtrl+A/P", "显示或隐藏参数栏\n显隐参数栏"},
        {ID_VIEW_HISTOGRAM, "直方图", "显示或隐藏直方图\n显隐直方图"},
        {ID_SHOW_ORDER, "文件显示顺序(&O)...", "设置文件的显示顺序\n显示顺序"},
        {ID_FULL_SCREEN, "全屏浏览\tCtrl+F", "全屏显示当前图像\n全屏浏览"},
        {ID_FIT_TO_WINDOW, "自动缩小到窗口大小\tCtrl+-", "将图片缩小到窗口大小\n自动缩小"},
        {ID_AUTO_PLAY, "自动播放\tCtrl+L", "按幻灯片方式逐一播放图像\n自动播放"},
        {ID_AUTO_PLAY_SETUP, "自动播放设置(&A)...", "设置自动播放参数\n自动播放参数"},
        {ID_WINDOW_NEW, "新建窗口(&N)", "为活动文档打开另一个窗口\n新建窗口"},
        {ID_WINDOW_CASCADE, "层叠(&C)", "排列窗口成相互重叠\n层叠窗口"},
        {ID_WINDOW_TILE_HORZ, "平铺(&T)", "排列窗口成互不重叠\n平铺窗口"},
        {ID_WINDOW_TILE_VERT, "纵铺(&V)", "排列窗口成互不重叠\n纵铺窗口"},
        {ID_NEXT_WINDOW, "下一个窗口(&N)\tTab", "激活下一个窗口\n下一窗口"},
        {ID_CLOSE_ALL, "关闭所有窗口(&L)", "关闭所有已打开的窗口\n关闭所有窗口"},
        {ID_HELP_FINDER, "使用说明(&H)", "打开帮助文件\n帮助"},
        {ID_APP_ABOUT, "关于 TintoraPro(&A)...", "显示程序信息，版本号和版权\n关于"},
        {ID_NEXT_PANE, "", "切换到下一个窗格\n下一窗格"},
        {ID_PREV_PANE, "", "切换回前一个窗格\n前一窗格"},
        // Page turning and corners.
        {ID_NEXT_PAGE, "下一页\t-", "显示文件夹中的下一个文件\n下一页"},
        {ID_PREV_PAGE, "上一页\t+", "显示文件夹中的上一个文件\n上一页"},
        {ID_FIRST_PAGE, "当前文件夹首页\tCtrl+Home", "显示文件夹中的第一个文件\n首页"},
        {ID_LAST_PAGE, "当前文件夹尾页\tCtrl+End", "显示文件夹中的最后一个文件\n尾页"},
        {ID_REFRESH_FOLDER, "刷新文件夹\tF5", "重新读取当前文件夹的文件列表\n刷新文件夹"},
        {ID_CORNER_TOP_LEFT, "当前页左上角\tHome", "移到当前页的左上角\n左上角"},
        {ID_CORNER_BOTTOM_LEFT, "当前页左下角\tEnd", "移到当前页的左下角\n左下角"},
        {ID_CORNER_TOP_RIGHT, "当前页右上角\tPgUp", "移到当前页的右上角\n右上角"},
        {ID_CORNER_BOTTOM_RIGHT, "当前页右下角\tPgDn", "移到当前页的右下角\n右下角"},
        {ID_SINGLE_KEY_BROWSE, "单键向后浏览\tSpace", "用空格键依次浏览页面的各个角落，然后翻到下一页\n单键浏览"},
        // Reading modes.
        {ID_READ_RIGHT_TO_LEFT, "从右到左", "从右到左阅读：双页时前一页在右，左右方向键互换 (Right to left)\n从右到左"},
        {ID_TWO_PAGE, "双页", "并排显示相邻两页 (Two-page spreads)\n双页"},
        {ID_COVER_ALONE, "首页单独显示", "双页时首页单独显示 (Cover alone)\n首页单独显示"},
        {ID_SHIFT_PAIRING, "错开一页", "从当前位置起把配对错开一页 (Shift the pairing by one page)\n错开一页"},
        {ID_FIT_WIDTH, "适合宽度 (Fit to width)",
         "将页面缩放到窗口宽度 (Fit the page to the window's width)\n适合宽度"},
        {ID_FIT_HEIGHT, "适合高度 (Fit to height)",
         "将页面缩放到窗口高度 (Fit the page to the window's height)\n适合高度"},
        {ID_ZOOM_IN, "放大 (Zoom in)\tCtrl++", "放大一级 (Zoom in one step)\n放大"},
        {ID_ZOOM_OUT, "缩小 (Zoom out)\tCtrl+Shift+-", "缩小一级 (Zoom out one step)\n缩小"},
        {ID_WHEEL_TURNS, "滚轮翻页 (Wheel turns pages)",
         "在页面底部或顶部转动滚轮时翻页 (The wheel turns the page at its bottom or top)\n滚轮翻页"},
        {ID_CENTRE_PAGE, "页面居中 (Centre the page)",
         "比窗口小的页面居中显示 (Centre a page smaller than the window)\n页面居中"},
        {ID_GO_TO_PAGE, "转到页 (Go to page)...\tCtrl+G", "输入页码并转到该页 (Go to a page by its number)\n转到页"},
    };
    return table;
}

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
    return c ? QString::fromUtf8(c->menuText) : QString();
}

QString StatusPrompt(int id)
{
    const CommandInfo* c = FindCommand(id);
    return c ? QString::fromUtf8(c->prompt).section(QLatin1Char('\n'), 0, 0) : QString();
}

QString ToolTipText(int id)
{
    const CommandInfo* c = FindCommand(id);
    if (!c)
        return {};
    const QString p = QString::fromUtf8(c->prompt);
    const qsizetype nl = p.indexOf(QLatin1Char('\n'));
    return nl < 0 ? QString() : p.mid(nl + 1);
}

QString ButtonText(int id)
{
    QString t = MenuText(id).section(QLatin1Char('\t'), 0, 0);
    t.remove(QLatin1Char('&'));
    if (t.endsWith(QLatin1String("...")))
        t.chop(3);
    // "(O)" style mnemonic suffixes are menu-only.
    static const QRegularExpression mnemonic(QStringLiteral("\\([A-Z]\\)$"));
    t.remove(mnemonic);
    return ToolTipText(id).isEmpty() ? t : ToolTipText(id);
}

QList<QKeySequence> CommandShortcuts(int id)
{
    using K = QKeySequence;
    switch (id) {
    case ID_VIEW_PARAMBAR: return {K(Qt::CTRL | Qt::Key_A), K(Qt::CTRL | Qt::Key_P)};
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
    case ID_NEXT_PAGE: return {K(Qt::Key_Return), K(Qt::Key_Enter), K(Qt::KeypadModifier | Qt::Key_Enter)};
    case ID_NEXT_WINDOW: return {K(Qt::Key_Tab)};
    case ID_CORNER_BOTTOM_LEFT: return {K(Qt::Key_End)};
    case ID_CORNER_TOP_LEFT: return {K(Qt::Key_Home)};
    case ID_CORNER_BOTTOM_RIGHT: return {K(Qt::Key_PageDown)};
    case ID_CORNER_TOP_RIGHT: return {K(Qt::Key_PageUp)};
    case ID_SINGLE_KEY_BROWSE: return {K(Qt::Key_Space)};
    // Ctrl and minus stays zoom to window: zooming out takes Shift as well.
    case ID_ZOOM_IN:
        return {K(Qt::CTRL | Qt::Key_Plus), K(Qt::CTRL | Qt::Key_Equal),
                K(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus)};
    case ID_ZOOM_OUT: return {K(Qt::CTRL | Qt::SHIFT | Qt::Key_Minus), K(Qt::CTRL | Qt::SHIFT | Qt::Key_Underscore)};
    case ID_GO_TO_PAGE: return {K(Qt::CTRL | Qt::Key_G)};
    default: return {};
    }
}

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
    return layout;
}

}  // namespace tintora
