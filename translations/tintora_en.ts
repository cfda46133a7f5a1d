<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AboutBanner</name>
    <message>
        <source>漫画扫描页的浏览 · 增强 · 批量转换</source>
        <translation>View · enhance · batch convert scanned comic pages</translation>
    </message>
</context>
<context>
    <name>CTintoraProApp</name>
    <message>
        <source>文件夹中没有可打开的页面：
</source>
        <translation>No page to open in the folder:
</translation>
    </message>
    <message>
        <source>找不到文件：
</source>
        <translation>File not found:
</translation>
    </message>
</context>
<context>
    <name>CTintoraProDoc</name>
    <message>
        <source>PDF 文件已加密，需要密码。</source>
        <translation>The PDF is encrypted and needs a password.</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>--page 后面缺少页码</source>
        <translation>--page needs a page number</translation>
    </message>
    <message>
        <source>--page 的页码无效：%1（应为从 1 起的整数）</source>
        <translation>Invalid page number for --page: %1 (a whole number from 1)</translation>
    </message>
    <message>
        <source>未知选项：%1</source>
        <translation>Unknown option: %1</translation>
    </message>
    <message>
        <source>用法：tintora [选项] [文件|文件夹|压缩包|压缩包内的页面]...
每个参数在自己的窗口中打开：文件夹打开其中（含子文件夹）的第一页，压缩包打开其第一页。
已有 tintora 在运行时，参数交给它打开。

选项：
  --page N         打开第一个参数所在文件夹或压缩包的第 N 页
  --fullscreen     以全屏浏览启动
  --slideshow      以自动播放启动
  --new-instance   不交给已在运行的程序，另起一个
  -h, --help       显示本说明后退出
  -v, --version    显示版本后退出
</source>
        <translation>Usage: tintora [OPTION]... [FILE|FOLDER|ARCHIVE|PAGE-IN-ARCHIVE]...
Opens each argument in a window of its own: a folder at its first page (subfolders searched too), an archive at its first page.
When tintora is already running, the arguments are handed to it.

Options:
  --page N         open page N of the first argument&apos;s folder or archive
  --fullscreen     start in full screen
  --slideshow      start the slide show
  --new-instance   start a program of its own instead of handing over to a running one
  -h, --help       show this help and exit
  -v, --version    show the version and exit
</translation>
    </message>
    <message>
        <source>用 tintora --help 查看用法。</source>
        <translation>Try tintora --help for usage.</translation>
    </message>
</context>
<context>
    <name>Commands</name>
    <message>
        <source>打开(&amp;O)...	Ctrl+O</source>
        <translation>&amp;Open...	Ctrl+O</translation>
    </message>
    <message>
        <source>打开一个现有文档
打开</source>
        <translation>Open an existing page
Open</translation>
    </message>
    <message>
        <source>关闭(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>关闭活动文档
关闭</source>
        <translation>Close the active page
Close</translation>
    </message>
    <message>
        <source>保存(&amp;S)	Ctrl+S</source>
        <translation>&amp;Save	Ctrl+S</translation>
    </message>
    <message>
        <source>保存活动文档
保存</source>
        <translation>Save the active page
Save</translation>
    </message>
    <message>
        <source>另存为(&amp;A)...</source>
        <translation>Save &amp;As...</translation>
    </message>
    <message>
        <source>将活动文档以一个新文件名保存
另存为</source>
        <translation>Save the active page under a new name
Save As</translation>
    </message>
    <message>
        <source>批量转换(&amp;A)...</source>
        <translation>&amp;Batch Convert...</translation>
    </message>
    <message>
        <source>一次转换文件夹下的所有文件
批量转换</source>
        <translation>Convert every file of a folder in one go
Batch convert</translation>
    </message>
    <message>
        <source>批量设置DPI...</source>
        <translation>Batch Set DPI...</translation>
    </message>
    <message>
        <source>统一设置文件夹下所有文件的DPI
批量设置DPI</source>
        <translation>Set the DPI of every file in a folder
Batch set DPI</translation>
    </message>
    <message>
        <source>最近文件</source>
        <translation>Recent File</translation>
    </message>
    <message>
        <source>打开该文档</source>
        <translation>Open this page</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>退出应用程序；提示保存文档
退出</source>
        <translation>Quit the application
Exit</translation>
    </message>
    <message>
        <source>工具栏(&amp;T)</source>
        <translation>&amp;Toolbar</translation>
    </message>
    <message>
        <source>显示或隐藏工具栏
显隐工具栏</source>
        <translation>Show or hide the toolbar
Toggle toolbar</translation>
    </message>
    <message>
        <source>状态栏(&amp;S)</source>
        <translation>&amp;Status Bar</translation>
    </message>
    <message>
        <source>显示或隐藏状态栏
显隐状态栏</source>
        <translation>Show or hide the status bar
Toggle status bar</translation>
    </message>
    <message>
        <source>自定义工具栏...</source>
        <translation>Customize Toolbar...</translation>
    </message>
    <message>
        <source>自定义工具栏按钮及其显示
自定义工具栏</source>
        <translation>Choose the toolbar&apos;s buttons and how they look
Customize toolbar</translation>
    </message>
    <message>
        <source>参数栏(&amp;P)	Ctrl+A/P</source>
        <translation>&amp;Adjustments Bar	Ctrl+A/P</translation>
    </message>
    <message>
        <source>显示或隐藏参数栏
显隐参数栏</source>
        <translation>Show or hide the adjustments bar
Toggle adjustments bar</translation>
    </message>
    <message>
        <source>直方图</source>
        <translation>Histogram</translation>
    </message>
    <message>
        <source>显示或隐藏直方图
显隐直方图</source>
        <translation>Show or hide the histogram
Toggle histogram</translation>
    </message>
    <message>
        <source>文件显示顺序(&amp;O)...</source>
        <translation>Page &amp;Order...</translation>
    </message>
    <message>
        <source>设置文件的显示顺序
显示顺序</source>
        <translation>Set the order the pages are shown in
Page order</translation>
    </message>
    <message>
        <source>全屏浏览	Ctrl+F</source>
        <translation>Full Screen	Ctrl+F</translation>
    </message>
    <message>
        <source>全屏显示当前图像
全屏浏览</source>
        <translation>Show the current page full screen
Full screen</translation>
    </message>
    <message>
        <source>自动缩小到窗口大小	Ctrl+-</source>
        <translation>Shrink to Window	Ctrl+-</translation>
    </message>
    <message>
        <source>将图片缩小到窗口大小
自动缩小</source>
        <translation>Shrink the page to fit the window
Shrink to window</translation>
    </message>
    <message>
        <source>自动播放	Ctrl+L</source>
        <translation>Slideshow	Ctrl+L</translation>
    </message>
    <message>
        <source>按幻灯片方式逐一播放图像
自动播放</source>
        <translation>Show the pages one after another as a slideshow
Slideshow</translation>
    </message>
    <message>
        <source>自动播放设置(&amp;A)...</source>
        <translation>Slideshow &amp;Settings...</translation>
    </message>
    <message>
        <source>设置自动播放参数
自动播放参数</source>
        <translation>Set the slideshow&apos;s interval
Slideshow settings</translation>
    </message>
    <message>
        <source>新建窗口(&amp;N)</source>
        <translation>&amp;New Window</translation>
    </message>
    <message>
        <source>为活动文档打开另一个窗口
新建窗口</source>
        <translation>Open another window on the active page
New window</translation>
    </message>
    <message>
        <source>层叠(&amp;C)</source>
        <translation>&amp;Cascade</translation>
    </message>
    <message>
        <source>排列窗口成相互重叠
层叠窗口</source>
        <translation>Arrange the windows so they overlap
Cascade windows</translation>
    </message>
    <message>
        <source>平铺(&amp;T)</source>
        <translation>&amp;Tile</translation>
    </message>
    <message>
        <source>排列窗口成互不重叠
平铺窗口</source>
        <translation>Arrange the windows side by side
Tile windows</translation>
    </message>
    <message>
        <source>纵铺(&amp;V)</source>
        <translation>Tile &amp;Vertically</translation>
    </message>
    <message>
        <source>排列窗口成互不重叠
纵铺窗口</source>
        <translation>Arrange the windows side by side
Tile windows vertically</translation>
    </message>
    <message>
        <source>下一个窗口(&amp;N)	Tab</source>
        <translation>&amp;Next Window	Tab</translation>
    </message>
    <message>
        <source>激活下一个窗口
下一窗口</source>
        <translation>Activate the next window
Next window</translation>
    </message>
    <message>
        <source>关闭所有窗口(&amp;L)</source>
        <translation>C&amp;lose All Windows</translation>
    </message>
    <message>
        <source>关闭所有已打开的窗口
关闭所有窗口</source>
        <translation>Close every open window
Close all windows</translation>
    </message>
    <message>
        <source>使用说明(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>打开帮助文件
帮助</source>
        <translation>Open the help file
Help</translation>
    </message>
    <message>
        <source>关于 TintoraPro(&amp;A)...</source>
        <translation>&amp;About TintoraPro...</translation>
    </message>
    <message>
        <source>显示程序信息，版本号和版权
关于</source>
        <translation>Show the program&apos;s information, version and copyright
About</translation>
    </message>
    <message>
        <source>切换到下一个窗格
下一窗格</source>
        <translation>Switch to the next pane
Next pane</translation>
    </message>
    <message>
        <source>切换回前一个窗格
前一窗格</source>
        <translation>Switch back to the previous pane
Previous pane</translation>
    </message>
    <message>
        <source>下一页	-</source>
        <translation>Next Page	-</translation>
    </message>
    <message>
        <source>显示文件夹中的下一个文件
下一页</source>
        <translation>Show the next page of the folder
Next page</translation>
    </message>
    <message>
        <source>上一页	+</source>
        <translation>Previous Page	+</translation>
    </message>
    <message>
        <source>显示文件夹中的上一个文件
上一页</source>
        <translation>Show the previous page of the folder
Previous page</translation>
    </message>
    <message>
        <source>当前文件夹首页	Ctrl+Home</source>
        <translation>First Page	Ctrl+Home</translation>
    </message>
    <message>
        <source>显示文件夹中的第一个文件
首页</source>
        <translation>Show the first page of the folder
First page</translation>
    </message>
    <message>
        <source>当前文件夹尾页	Ctrl+End</source>
        <translation>Last Page	Ctrl+End</translation>
    </message>
    <message>
        <source>显示文件夹中的最后一个文件
尾页</source>
        <translation>Show the last page of the folder
Last page</translation>
    </message>
    <message>
        <source>刷新文件夹	F5</source>
        <translation>Refresh Folder	F5</translation>
    </message>
    <message>
        <source>重新读取当前文件夹的文件列表
刷新文件夹</source>
        <translation>Read the current folder&apos;s list of pages again
Refresh folder</translation>
    </message>
    <message>
        <source>当前页左上角	Home</source>
        <translation>Top Left of Page	Home</translation>
    </message>
    <message>
        <source>移到当前页的左上角
左上角</source>
        <translation>Go to the top left corner of the page
Top left</translation>
    </message>
    <message>
        <source>当前页左下角	End</source>
        <translation>Bottom Left of Page	End</translation>
    </message>
    <message>
        <source>移到当前页的左下角
左下角</source>
        <translation>Go to the bottom left corner of the page
Bottom left</translation>
    </message>
    <message>
        <source>当前页右上角	PgUp</source>
        <translation>Top Right of Page	PgUp</translation>
    </message>
    <message>
        <source>移到当前页的右上角
右上角</source>
        <translation>Go to the top right corner of the page
Top right</translation>
    </message>
    <message>
        <source>当前页右下角	PgDn</source>
        <translation>Bottom Right of Page	PgDn</translation>
    </message>
    <message>
        <source>移到当前页的右下角
右下角</source>
        <translation>Go to the bottom right corner of the page
Bottom right</translation>
    </message>
    <message>
        <source>单键向后浏览	Space</source>
        <translation>Read On with One Key	Space</translation>
    </message>
    <message>
        <source>用空格键依次浏览页面的各个角落，然后翻到下一页
单键浏览</source>
        <translation>Space goes through the corners of the page, then turns to the next page
One-key reading</translation>
    </message>
    <message>
        <source>从右到左</source>
        <translation>Right to Left</translation>
    </message>
    <message>
        <source>从右到左阅读：双页时前一页在右，左右方向键互换 (Right to left)
从右到左</source>
        <translation>Read right to left (manga): in a spread the earlier page is on the right and the arrow keys swap
Right to left</translation>
    </message>
    <message>
        <source>双页</source>
        <translation>Two-Page Spread</translation>
    </message>
    <message>
        <source>并排显示相邻两页 (Two-page spreads)
双页</source>
        <translation>Show two facing pages side by side
Two-page spread</translation>
    </message>
    <message>
        <source>首页单独显示</source>
        <translation>Cover Alone</translation>
    </message>
    <message>
        <source>双页时首页单独显示 (Cover alone)
首页单独显示</source>
        <translation>Show the cover on its own in two-page mode
Cover alone</translation>
    </message>
    <message>
        <source>错开一页</source>
        <translation>Shift Pairing by One Page</translation>
    </message>
    <message>
        <source>从当前位置起把配对错开一页 (Shift the pairing by one page)
错开一页</source>
        <translation>Shift the page pairing by one page from here on
Shift pairing</translation>
    </message>
    <message>
        <source>适合宽度 (Fit to width)</source>
        <translation>Fit to Width</translation>
    </message>
    <message>
        <source>将页面缩放到窗口宽度 (Fit the page to the window&apos;s width)
适合宽度</source>
        <translation>Fit the page to the window&apos;s width
Fit to width</translation>
    </message>
    <message>
        <source>适合高度 (Fit to height)</source>
        <translation>Fit to Height</translation>
    </message>
    <message>
        <source>将页面缩放到窗口高度 (Fit the page to the window&apos;s height)
适合高度</source>
        <translation>Fit the page to the window&apos;s height
Fit to height</translation>
    </message>
    <message>
        <source>放大 (Zoom in)	Ctrl++</source>
        <translation>Zoom In	Ctrl++</translation>
    </message>
    <message>
        <source>放大一级 (Zoom in one step)
放大</source>
        <translation>Zoom in one step
Zoom in</translation>
    </message>
    <message>
        <source>缩小 (Zoom out)	Ctrl+Shift+-</source>
        <translation>Zoom Out	Ctrl+Shift+-</translation>
    </message>
    <message>
        <source>缩小一级 (Zoom out one step)
缩小</source>
        <translation>Zoom out one step
Zoom out</translation>
    </message>
    <message>
        <source>滚轮翻页 (Wheel turns pages)</source>
        <translation>Wheel Turns Pages</translation>
    </message>
    <message>
        <source>在页面底部或顶部转动滚轮时翻页 (The wheel turns the page at its bottom or top)
滚轮翻页</source>
        <translation>The mouse wheel turns the page at its bottom or top
Wheel turns pages</translation>
    </message>
    <message>
        <source>页面居中 (Centre the page)</source>
        <translation>Centre the Page</translation>
    </message>
    <message>
        <source>比窗口小的页面居中显示 (Centre a page smaller than the window)
页面居中</source>
        <translation>Centre a page smaller than the window
Centre the page</translation>
    </message>
    <message>
        <source>转到页 (Go to page)...	Ctrl+G</source>
        <translation>Go to Page...	Ctrl+G</translation>
    </message>
    <message>
        <source>输入页码并转到该页 (Go to a page by its number)
转到页</source>
        <translation>Go to a page by its number
Go to page</translation>
    </message>
</context>
<context>
    <name>ImageFileDialog</name>
    <message>
        <source>漫画压缩包 Comic Archives(*.cbz;*.cbr;*.cb7;*.cbt;*.zip;*.rar;*.7z;*.tar) </source>
        <translation>Comic Archives(*.cbz;*.cbr;*.cb7;*.cbt;*.zip;*.rar;*.7z;*.tar) </translation>
    </message>
    <message>
        <source>PDF 文件 PDF Files(*.pdf) </source>
        <translation>PDF Files(*.pdf) </translation>
    </message>
</context>
<context>
    <name>ParamControls</name>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>%1级</source>
        <translation>Level %1</translation>
    </message>
</context>
<context>
    <name>cli</name>
    <message>
        <source>%1: 文件读取失败。 (%2)</source>
        <translation>%1: Could not read the file. (%2)</translation>
    </message>
    <message>
        <source>用法：</source>
        <translation>usage: </translation>
    </message>
    <message>
        <source>所有页面</source>
        <translation>all pages</translation>
    </message>
    <message>
        <source>  --files: 转换这些文件（相对的名称在 SRC 之下），而不是整个文件夹树
</source>
        <translation>  --files: convert these files (relative names are inside SRC) instead of the tree
</translation>
    </message>
    <message>
        <source>  --archive cbz: 每个漫画压缩包（.cbz .zip .cbr .rar .cb7 .7z .cbt .tar）的页面
                 存入 DST/.../NAME.cbz，而不是文件夹 DST/.../NAME/
</source>
        <translation>  --archive cbz: the pages of each comic archive (.cbz .zip .cbr .rar .cb7 .7z .cbt .tar)
                 go into DST/.../NAME.cbz instead of the folder DST/.../NAME/
</translation>
    </message>
    <message>
        <source>  --split-spreads: 宽大于高的页面按该阅读顺序存为 name_1 和 name_2
</source>
        <translation>  --split-spreads: write a page wider than tall as name_1 and name_2 in that reading order
</translation>
    </message>
    <message>
        <source>  --auto-trim: 增强前切去页面四周扫描留下的边
</source>
        <translation>  --auto-trim: cut the page&apos;s uniform scanner margins before enhancing it
</translation>
    </message>
    <message>
        <source>用批量转换对话框的引擎转换 SRC 下的文件，存入 DST；最后显示结果。
  --ext               新文件的扩展名（格式）
  --subfolders 0|1    是否包括子文件夹
  --skip-colour       不处理彩色图像文件
  --copy-times        复制文件日期、时间
  --dpi N             新文件的 DPI
  --jobs N            同时转换的文件数（默认：处理器核数）
  --yes               源文件夹与目标文件夹相同时回答“是”
</source>
        <translation>Converts the files under SRC into DST with the engine of the batch dialog, then shows the summary.
  --ext               the new files&apos; extension (format)
  --subfolders 0|1    include subfolders
  --skip-colour       leave colour images alone
  --copy-times        copy the files&apos; dates and times
  --dpi N             the DPI of the new files
  --jobs N            files converted at once (default: the number of cores)
  --yes               answer Yes when the source and target folders are the same
</translation>
    </message>
    <message>
        <source>--ext 需要一个扩展名</source>
        <translation>--ext needs an extension</translation>
    </message>
    <message>
        <source>--ext 必须是其中之一：%1</source>
        <translation>--ext must be one of %1</translation>
    </message>
    <message>
        <source>--pattern 需要序号 %1</source>
        <translation>--pattern needs an index %1</translation>
    </message>
    <message>
        <source>--subfolders 需要 0 或 1</source>
        <translation>--subfolders needs 0 or 1</translation>
    </message>
    <message>
        <source>--dpi 需要一个整数</source>
        <translation>--dpi needs a whole number</translation>
    </message>
    <message>
        <source>--jobs 需要 1..256 之间的数</source>
        <translation>--jobs needs a number 1..256</translation>
    </message>
    <message>
        <source>--archive 只接受 cbz</source>
        <translation>--archive takes cbz</translation>
    </message>
    <message>
        <source>--split-spreads 需要 ltr 或 rtl</source>
        <translation>--split-spreads needs ltr or rtl</translation>
    </message>
    <message>
        <source>未知选项“%1”</source>
        <translation>unknown option &apos;%1&apos;</translation>
    </message>
    <message>
        <source>--files 至少需要一个文件</source>
        <translation>--files needs at least one file</translation>
    </message>
    <message>
        <source>（加 --yes 即回答“是”）</source>
        <translation>(give --yes to answer Yes)</translation>
    </message>
    <message>
        <source>批量设置 DIR 下图片文件中记录的 DPI（80～1000），只改动记录 DPI 的字节。
  --types      要设置的文件类型，用逗号分隔（默认：全部）
  --subfolders 0|1  是否包括子文件夹
</source>
        <translation>Sets the DPI (80 to 1000) stored in the image files under DIR, changing only the bytes that hold it.
  --types      the file types to set, separated by commas (default: all)
  --subfolders 0|1  include subfolders
</translation>
    </message>
    <message>
        <source>选项需要一个值</source>
        <translation>an option needs a value</translation>
    </message>
    <message>
        <source>--dpi 需要一个数</source>
        <translation>--dpi takes a number</translation>
    </message>
    <message>
        <source>--types 接受 bmp、png、jpeg 和 tiff，用逗号分隔</source>
        <translation>--types takes bmp, png, jpeg and tiff, separated by commas</translation>
    </message>
    <message>
        <source>未知选项</source>
        <translation>unknown option</translation>
    </message>
    <message>
        <source>只能给一个文件夹</source>
        <translation>one folder only</translation>
    </message>
    <message>
        <source>没有给出文件夹</source>
        <translation>no folder given</translation>
    </message>
    <message>
        <source>必须给出 --dpi</source>
        <translation>--dpi is required</translation>
    </message>
    <message>
        <source>  IN 可以是漫画压缩包中的页面：ARCHIVE/INNER-PATH，例如 vol01.cbz/ch1/003.jpg
</source>
        <translation>  IN may be a page inside a comic archive: ARCHIVE/INNER-PATH, e.g. vol01.cbz/ch1/003.jpg
</translation>
    </message>
    <message>
        <source>读取 IN，用参数设置增强后存为 OUT（格式由 OUT 的扩展名决定），如同在查看窗口中保存页面。
</source>
        <translation>Reads IN, enhances it with the parameter set and saves it as OUT (in the format of OUT&apos;s extension), as saving a page in the viewer does.
</translation>
    </message>
    <message>
        <source>  --fit WxH            先像“自动缩小到窗口大小”那样把页面缩放到 W×H 的窗口
</source>
        <translation>  --fit WxH            first fit the page to a W×H window, as Shrink to Window does
</translation>
    </message>
    <message>
        <source>--fit 需要窗口大小 WxH，例如 --fit 1024x768</source>
        <translation>--fit needs a window size WxH, e.g. --fit 1024x768</translation>
    </message>
    <message>
        <source>%1: 文件存盘失败。 (%2)</source>
        <translation>%1: Could not save the file. (%2)</translation>
    </message>
    <message>
        <source>色彩模式 %1 不写出文件</source>
        <translation>colour mode %1 writes no file</translation>
    </message>
    <message>
        <source>每个文件一行：路径&lt;TAB&gt;格式&lt;TAB&gt;宽x高&lt;TAB&gt;grey=0|1。
压缩包的每一页各占一行，按名称排序；读不出的文件在标准错误上报告。
</source>
        <translation>One line per file: path&lt;TAB&gt;FORMAT&lt;TAB&gt;WxH&lt;TAB&gt;grey=0|1.
Each page of an archive gets a line, in name order; files that cannot be read are reported on stderr.
</translation>
    </message>
    <message>
        <source>按查看窗口的文件显示顺序列出文件夹（或压缩包）中的页面，每行一个完整路径。
  --sort       按文件名、时间、长度或文件名末尾数字排序（默认：name）
  --desc       从大到小
</source>
        <translation>Lists the pages of a folder (or archive) in the viewer&apos;s page order, one full path per line.
  --sort       by name, time, size or the number at the end of the name (default: name)
  --desc       descending
</translation>
    </message>
    <message>
        <source>--sort 需要一个值</source>
        <translation>--sort needs a value</translation>
    </message>
    <message>
        <source>--sort 接受 name、time、size 或 number</source>
        <translation>--sort takes name, time, size or number</translation>
    </message>
    <message>
        <source>没有这个文件夹：%1</source>
        <translation>no such folder: %1</translation>
    </message>
    <message>
        <source>无法读取压缩包：%1 (%2)</source>
        <translation>cannot read archive: %1 (%2)</translation>
    </message>
    <message>
        <source>在磁盘中有同名的设置存在，您想覆盖吗？
（加 --yes 即覆盖）
</source>
        <translation>A set of that name is already on the disk. Do you want to overwrite it?
(add --yes to overwrite it)
</translation>
    </message>
    <message>
        <source>无法保存“%1”：%2</source>
        <translation>cannot save &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>命名的参数设置（与参数栏的“保存”和“调入”相同）：
  list         列出所有设置的名称
  show NAME    显示一个设置的 30 个键，每行 Key=Value
  save NAME    用 --preset 和 --set 组成的设置保存为 NAME；已有同名设置时需要 --yes
  delete NAME  删除一个设置
</source>
        <translation>Named parameter sets (as Save and Load of the adjustments bar):
  list         list the names of the sets
  show NAME    show a set&apos;s 30 keys, one Key=Value per line
  save NAME    save the set made by --preset and --set as NAME; an existing name needs --yes
  delete NAME  delete a set
</translation>
    </message>
    <message>
        <source>“tintora-cli 命令 --help”显示该命令的用法和选项。
</source>
        <translation>tintora-cli COMMAND --help shows a command&apos;s usage and options.
</translation>
    </message>
    <message>
        <source>没有“%1”这个命令</source>
        <translation>&apos;%1&apos; is not a command</translation>
    </message>
    <message>
        <source>  --preset NAME        从该名称的设置开始（见 presets list）
  --set Name=Value     设置一个参数，名称见参数表，如 Brightness=120；可多次给出
</source>
        <translation>  --preset NAME        start from the named set (see presets list)
  --set Name=Value     set one parameter by its name in the parameter table, e.g. Brightness=120; may be repeated
</translation>
    </message>
    <message>
        <source>--set 需要 Name=Value，而不是“%1”</source>
        <translation>--set takes Name=Value, got &apos;%1&apos;</translation>
    </message>
    <message>
        <source>没有“%1”这个参数</source>
        <translation>unknown parameter &apos;%1&apos;</translation>
    </message>
    <message>
        <source>%1 的值不是整数：“%2”</source>
        <translation>value of %1 is not an integer: &apos;%2&apos;</translation>
    </message>
    <message>
        <source>%1 需要一个值</source>
        <translation>%1 needs an argument</translation>
    </message>
    <message>
        <source>--preset 只能给一次</source>
        <translation>--preset given more than once</translation>
    </message>
    <message>
        <source>  --update: 跳过已是最新的文件（新文件已存在且不比源文件旧）
</source>
        <translation>  --update: skip files that are up to date (the new file exists and is not older than its source)
</translation>
    </message>
    <message>
        <source>  --shard K/N: 只转换 N 份中的第 K 份（按相对路径的散列划分），
               日志为 Tintora_log.K-of-N.txt
</source>
        <translation>  --shard K/N: convert only part K of N (split by a hash of the relative path);
               the log is Tintora_log.K-of-N.txt
</translation>
    </message>
    <message>
        <source>--shard 需要 K/N，1 ≤ K ≤ N ≤ 100000</source>
        <translation>--shard needs K/N with 1 ≤ K ≤ N ≤ 100000</translation>
    </message>
    <message>
        <source>  --json: 每完成一个文件输出一行 JSON，最后一行是总结（不输出上面的文字总结）
</source>
        <translation>  --json: one line of JSON for each finished file, then a summary line (instead of the summary text)
</translation>
    </message>
    <message>
        <source>  --null       每个路径以 NUL 字节结束，而不是换行（用于 xargs -0）
</source>
        <translation>  --null       end each path with a NUL byte instead of a line break (for xargs -0)
</translation>
    </message>
    <message>
        <source>%1/%2 个文件  %3 页/秒  剩余 %4  </source>
        <translation>%1/%2 files  %3 pages/s  %4 left  </translation>
    </message>
    <message>
        <source>  --jxl-lossless: .jxl 文件无损压缩（与质量 100 相同）；未经改变的 JPEG 源文件
                  总是无损重新压缩，可还原为原来的 JPEG 文件
</source>
        <translation>  --jxl-lossless: write .jxl files lossless (the same as quality 100); JPEG sources left unchanged
                  are always recompressed losslessly and can be restored to the original JPEG file
</translation>
    </message>
    <message>
        <source>PDF 文件已加密，需要密码。</source>
        <translation>The PDF is encrypted and needs a password.</translation>
    </message>
    <message>
        <source>  --pdf-dpi N: PDF 中不是单张图像的页面按此分辨率渲染（18..2400，默认 300）
</source>
        <translation>  --pdf-dpi N: PDF pages that are not one image are rendered at this resolution (18..2400, default 300)
</translation>
    </message>
    <message>
        <source>--pdf-dpi 需要 18..2400 之间的数</source>
        <translation>--pdf-dpi needs a number from 18 to 2400</translation>
    </message>
</context>
<context>
    <name>engine</name>
    <message>
        <source>%1个文件需要转换，</source>
        <translation>Files to convert: %1</translation>
    </message>
    <message>
        <source>%1个文件转换成功。</source>
        <translation>Files converted: %1</translation>
    </message>
    <message>
        <source>跳过%1个压缩包（压缩包不作修改）。(%1 archive%2 skipped: archives are never modified.)</source>
        <translation>%1 archive%2 skipped: archives are never modified.</translation>
    </message>
    <message>
        <source>左%1%</source>
        <translation>left %1%</translation>
    </message>
    <message>
        <source>上%1%</source>
        <translation>top %1%</translation>
    </message>
    <message>
        <source>右%1%</source>
        <translation>right %1%</translation>
    </message>
    <message>
        <source>下%1%</source>
        <translation>bottom %1%</translation>
    </message>
    <message>
        <source>请先选择存放源文件的文件夹。</source>
        <translation>Please choose the folder of the source files first.</translation>
    </message>
    <message>
        <source>请先选择存放新文件的文件夹。</source>
        <translation>Please choose the folder for the new files first.</translation>
    </message>
    <message>
        <source>抱歉，减色后的图像只能保存为PNG格式，请重新选择。</source>
        <translation>Sorry, a page with reduced colours can only be saved as PNG. Please choose again.</translation>
    </message>
    <message>
        <source>源文件夹与目标文件夹相同，源文件将被转换后的文件所覆盖。要继续吗？</source>
        <translation>The source and target folders are the same: the source files will be overwritten by the converted files. Continue?</translation>
    </message>
    <message>
        <source>抱歉，在源文件夹下没有可供转换的文件。</source>
        <translation>Sorry, the source folder holds no files to convert.</translation>
    </message>
    <message>
        <source>您选择了中途停止。</source>
        <translation>You stopped the conversion.</translation>
    </message>
    <message>
        <source>您想看结果记录吗？</source>
        <translation>Do you want to see the log?</translation>
    </message>
    <message>
        <source>统计文件数</source>
        <translation>Counting files</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copying</translation>
    </message>
    <message>
        <source>减色</source>
        <translation>Reducing colours</translation>
    </message>
    <message>
        <source>存盘</source>
        <translation>Saving</translation>
    </message>
    <message>
        <source>抱歉，目前没有日志可看。</source>
        <translation>Sorry, there is no log to show yet.</translation>
    </message>
    <message>
        <source>切边</source>
        <translation>Crop</translation>
    </message>
    <message>
        <source>红蓝互换</source>
        <translation>Swap red and blue</translation>
    </message>
    <message>
        <source>反白</source>
        <translation>Invert</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Enlarge</translation>
    </message>
    <message>
        <source>去阴影</source>
        <translation>Remove shadows</translation>
    </message>
    <message>
        <source>锐化</source>
        <translation>Sharpen</translation>
    </message>
    <message>
        <source>调节高亮度</source>
        <translation>Highlights</translation>
    </message>
    <message>
        <source>自动色阶</source>
        <translation>Auto levels</translation>
    </message>
    <message>
        <source>曲线调节</source>
        <translation>Curves</translation>
    </message>
    <message>
        <source>调节亮度</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>调节对比度</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>Gamma校正</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>柔化</source>
        <translation>Soften</translation>
    </message>
    <message>
        <source>加粗</source>
        <translation>Bold lines</translation>
    </message>
    <message>
        <source>缩小</source>
        <translation>Reduce</translation>
    </message>
    <message>
        <source>填白</source>
        <translation>Fill with white</translation>
    </message>
    <message>
        <source>旋转</source>
        <translation>Rotate</translation>
    </message>
    <message>
        <source>抱歉，DPI须在80～1000之间</source>
        <translation>Sorry, the DPI must be between 80 and 1000</translation>
    </message>
    <message>
        <source>请先选择源文件夹。</source>
        <translation>Please choose the source folder first.</translation>
    </message>
    <message>
        <source>源文件夹无效，请重新选择。</source>
        <translation>The source folder is not valid. Please choose again.</translation>
    </message>
    <message>
        <source>请勾选需要设置的文件。</source>
        <translation>Please tick the file types to set.</translation>
    </message>
    <message>
        <source>处理完毕。</source>
        <translation>Done.</translation>
    </message>
    <message>
        <source>处理完毕。您想查看错误记录吗？</source>
        <translation>Done. Do you want to see the error log?</translation>
    </message>
    <message>
        <source>您想查看错误记录吗？</source>
        <translation>Do you want to see the error log?</translation>
    </message>
    <message>
        <source>抱歉，保存的文件名只能以jpg、jp2、png、bmp或tif为扩展名，请更正。</source>
        <translation>Sorry, a saved file&apos;s name must end in jpg, jp2, png, bmp or tif. Please correct it.</translation>
    </message>
    <message>
        <source>抱歉，减色后的图像只能保存为PNG、BMP或TIFF格式，请重新选择。</source>
        <translation>Sorry, a page with reduced colours can only be saved as PNG, BMP or TIFF. Please choose again.</translation>
    </message>
    <message>
        <source>请输入有效的设置名称。</source>
        <translation>Please enter a valid name for the set.</translation>
    </message>
    <message>
        <source>设置名称不能包含 [ 或 ]。</source>
        <translation>A set&apos;s name cannot contain [ or ].</translation>
    </message>
    <message>
        <source>设置名称不能包含换行符或控制字符。</source>
        <translation>A set&apos;s name cannot contain line breaks or control characters.</translation>
    </message>
    <message>
        <source>设置名称含有无效的字符。</source>
        <translation>The set&apos;s name contains characters that are not allowed.</translation>
    </message>
    <message>
        <source>24位色</source>
        <translation>24-bit colour</translation>
    </message>
    <message>
        <source>256级灰度</source>
        <translation>256 greys</translation>
    </message>
    <message>
        <source>保持原样</source>
        <translation>Keep as is</translation>
    </message>
    <message>
        <source>256色</source>
        <translation>256 colours</translation>
    </message>
    <message>
        <source>16级灰度</source>
        <translation>16 greys</translation>
    </message>
    <message>
        <source>8级灰度</source>
        <translation>8 greys</translation>
    </message>
    <message>
        <source>4级灰度</source>
        <translation>4 greys</translation>
    </message>
    <message>
        <source>纯黑白</source>
        <translation>Black and white</translation>
    </message>
    <message>
        <source>128色</source>
        <translation>128 colours</translation>
    </message>
    <message>
        <source>64色</source>
        <translation>64 colours</translation>
    </message>
    <message>
        <source>32色</source>
        <translation>32 colours</translation>
    </message>
    <message>
        <source>16色</source>
        <translation>16 colours</translation>
    </message>
    <message>
        <source>8色</source>
        <translation>8 colours</translation>
    </message>
    <message>
        <source>4色</source>
        <translation>4 colours</translation>
    </message>
    <message>
        <source>2色</source>
        <translation>2 colours</translation>
    </message>
    <message>
        <source>128级灰度</source>
        <translation>128 greys</translation>
    </message>
    <message>
        <source>64级灰度</source>
        <translation>64 greys</translation>
    </message>
    <message>
        <source>32级灰度</source>
        <translation>32 greys</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>could not write</translation>
    </message>
    <message>
        <source>读取失败</source>
        <translation>could not read</translation>
    </message>
    <message>
        <source>转换失败</source>
        <translation>could not convert</translation>
    </message>
    <message>
        <source>不是JFIF格式的JPEG文件</source>
        <translation>not a JFIF JPEG file</translation>
    </message>
    <message>
        <source>%1个文件不完整。</source>
        <translation>Files incomplete: %1</translation>
    </message>
    <message>
        <source>%1个文件已是最新，跳过。</source>
        <translation>Files up to date, skipped: %1</translation>
    </message>
    <message>
        <source>文件不完整</source>
        <translation>file incomplete</translation>
    </message>
</context>
<context>
    <name>tintora::AboutDlg</name>
    <message>
        <source>关于 TintoraPro</source>
        <translation>About TintoraPro</translation>
    </message>
    <message>
        <source>TintoraPro  版本 %1</source>
        <translation>TintoraPro  version %1</translation>
    </message>
    <message>
        <source>漫画扫描页的浏览、增强与批量转换工具。逐页阅读整个文件夹，边看边调亮度、对比度、曲线、锐化、切边等参数，并可把整个文件夹树按同一组参数批量转换，或批量设置图片的DPI。</source>
        <translation>A viewer, enhancer and batch converter for scanned comic pages. Read a whole folder page by page while adjusting brightness, contrast, curves, sharpening, cropping and more; batch convert a whole folder tree with the same settings, or set the DPI of many images at once.</translation>
    </message>
    <message>
        <source>作者：TintoraPro 开发组（Halvorn Tools）</source>
        <translation>Made by the TintoraPro team (Halvorn Tools)</translation>
    </message>
    <message>
        <source>电子邮件：</source>
        <translation>Email: </translation>
    </message>
    <message>
        <source>主页：</source>
        <translation>Website: </translation>
    </message>
    <message>
        <source>版权所有 © Halvorn Tools。保留所有权利。</source>
        <translation>Copyright © Halvorn Tools. All rights reserved.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>tintora::AutoPlayDlg</name>
    <message>
        <source>自动播放设置</source>
        <translation>Slideshow Settings</translation>
    </message>
    <message>
        <source>自动播放时间间隔:</source>
        <translation>Slideshow interval:</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>seconds</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>tintora::AutoTrimOption</name>
    <message>
        <source>自动切边</source>
        <translation>Auto Trim</translation>
    </message>
    <message>
        <source>切去页面四周扫描留下的白边或黑边</source>
        <translation>Cut the white or black scanner margins around the page</translation>
    </message>
</context>
<context>
    <name>tintora::BatchDlg</name>
    <message>
        <source>亮度:</source>
        <translation>Brightness:</translation>
    </message>
    <message>
        <source>对比度:</source>
        <translation>Contrast:</translation>
    </message>
    <message>
        <source>高亮度:</source>
        <translation>Highlights:</translation>
    </message>
    <message>
        <source>Gamma校正:</source>
        <translation>Gamma:</translation>
    </message>
    <message>
        <source>尺寸缩放:</source>
        <translation>Resize:</translation>
    </message>
    <message>
        <source>JPG质量:</source>
        <translation>JPG quality:</translation>
    </message>
    <message>
        <source>JP2压缩比:</source>
        <translation>JP2 compression:</translation>
    </message>
    <message>
        <source>打开文件夹</source>
        <translation>Open Folder</translation>
    </message>
    <message>
        <source>批量漫画增强</source>
        <translation>Batch Comic Enhancement</translation>
    </message>
    <message>
        <source>需增强的漫画</source>
        <translation>Comics to enhance</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>包括子文件夹</source>
        <translation>Include subfolders</translation>
    </message>
    <message>
        <source>查看文件</source>
        <translation>View files</translation>
    </message>
    <message>
        <source>存放源文件的文件夹:</source>
        <translation>Source folder:</translation>
    </message>
    <message>
        <source>源文件:</source>
        <translation>Source files:</translation>
    </message>
    <message>
        <source>增强后的漫画</source>
        <translation>Enhanced comics</translation>
    </message>
    <message>
        <source>复制文件日期、时间</source>
        <translation>Copy file dates and times</translation>
    </message>
    <message>
        <source>输出为CBZ</source>
        <translation>Output as CBZ</translation>
    </message>
    <message>
        <source>漫画压缩包的页面存为一个CBZ文件 (Output as CBZ: the pages of each comic archive go into one CBZ file)</source>
        <translation>The pages of each comic archive go into one CBZ file</translation>
    </message>
    <message>
        <source>存放新文件的文件夹:</source>
        <translation>Target folder:</translation>
    </message>
    <message>
        <source>新文件扩展名:</source>
        <translation>New file type:</translation>
    </message>
    <message>
        <source>高亮值:</source>
        <translation>Highlight threshold:</translation>
    </message>
    <message>
        <source>不处理彩色图像文件</source>
        <translation>Skip colour images</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set up</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>自动色阶1</source>
        <translation>Auto levels 1</translation>
    </message>
    <message>
        <source>自动色阶2</source>
        <translation>Auto levels 2</translation>
    </message>
    <message>
        <source>自动对比度1</source>
        <translation>Auto contrast 1</translation>
    </message>
    <message>
        <source>自动对比度2</source>
        <translation>Auto contrast 2</translation>
    </message>
    <message>
        <source>(无)</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>左旋</source>
        <translation>Rotate left</translation>
    </message>
    <message>
        <source>右旋</source>
        <translation>Rotate right</translation>
    </message>
    <message>
        <source>颠倒</source>
        <translation>Upside down</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>红蓝互换</source>
        <translation>Swap red and blue</translation>
    </message>
    <message>
        <source>反白</source>
        <translation>Invert</translation>
    </message>
    <message>
        <source>去阴影</source>
        <translation>Remove shadows</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>调入</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>恢复</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>锐化:</source>
        <translation>Sharpen:</translation>
    </message>
    <message>
        <source>柔化:</source>
        <translation>Soften:</translation>
    </message>
    <message>
        <source>色彩:</source>
        <translation>Colours:</translation>
    </message>
    <message>
        <source>曲线:</source>
        <translation>Curve:</translation>
    </message>
    <message>
        <source>切边:</source>
        <translation>Crop:</translation>
    </message>
    <message>
        <source>色阶:</source>
        <translation>Levels:</translation>
    </message>
    <message>
        <source>旋转:</source>
        <translation>Rotate:</translation>
    </message>
    <message>
        <source>加粗:</source>
        <translation>Bold lines:</translation>
    </message>
    <message>
        <source>全部转换</source>
        <translation>Convert all</translation>
    </message>
    <message>
        <source>选择转换</source>
        <translation>Convert selected</translation>
    </message>
    <message>
        <source>查看日志</source>
        <translation>View log</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>停止转换</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>统计文件数</source>
        <translation>Counting files</translation>
    </message>
    <message>
        <source>选项：</source>
        <translation>Options: </translation>
    </message>
    <message>
        <source>请先选择源文件夹。</source>
        <translation>Please choose the source folder first.</translation>
    </message>
    <message>
        <source>抱歉，在源文件夹中找不到可查看的文件。</source>
        <translation>Sorry, the source folder holds no file to view.</translation>
    </message>
    <message>
        <source>请先选择目标文件夹。</source>
        <translation>Please choose the target folder first.</translation>
    </message>
    <message>
        <source>抱歉，在目标文件夹中找不到可查看的文件。</source>
        <translation>Sorry, the target folder holds no file to view.</translation>
    </message>
    <message>
        <source>请输入新设置的名称：</source>
        <translation>Name of the new set:</translation>
    </message>
    <message>
        <source>请选择欲读取的设置：</source>
        <translation>Choose the set to load:</translation>
    </message>
    <message>
        <source>请先选择存放新文件的文件夹。</source>
        <translation>Please choose the folder for the new files first.</translation>
    </message>
    <message>
        <source>选择欲转换的文件</source>
        <translation>Choose the files to convert</translation>
    </message>
    <message>
        <source>跳过已是最新的文件</source>
        <translation>Skip files that are up to date</translation>
    </message>
    <message>
        <source>新文件已存在且不比源文件旧时不再转换 (Skip files that are up to date: a new file that exists and is not older than its source is kept)</source>
        <translation>A new file that exists and is not older than its source is kept as it is</translation>
    </message>
    <message>
        <source>PDF 中不是单张图像的页面按此分辨率渲染 (PDF pages that are not one image are rendered at this resolution)</source>
        <translation>PDF pages that are not one image are rendered at this resolution</translation>
    </message>
    <message>
        <source>PDF 页面 DPI:</source>
        <translation>PDF page DPI:</translation>
    </message>
</context>
<context>
    <name>tintora::CCropDlg</name>
    <message>
        <source>裁边</source>
        <translation>Crop</translation>
    </message>
    <message>
        <source>裁边比例</source>
        <translation>Crop margins</translation>
    </message>
    <message>
        <source>上:</source>
        <translation>Top:</translation>
    </message>
    <message>
        <source>下:</source>
        <translation>Bottom:</translation>
    </message>
    <message>
        <source>左:</source>
        <translation>Left:</translation>
    </message>
    <message>
        <source>右:</source>
        <translation>Right:</translation>
    </message>
    <message>
        <source>填白</source>
        <translation>Fill with white</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>放弃</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>剩余区域不能低于20%，请更正。</source>
        <translation>What is left of the page cannot be less than 20%. Please correct it.</translation>
    </message>
</context>
<context>
    <name>tintora::CCurveDlg</name>
    <message>
        <source>原画面保持不变</source>
        <translation>Leave the page as it is</translation>
    </message>
    <message>
        <source>原画面背景杂乱</source>
        <translation>Busy background</translation>
    </message>
    <message>
        <source>原画面整体发白</source>
        <translation>Page too light</translation>
    </message>
    <message>
        <source>原画面整体发暗</source>
        <translation>Page too dark</translation>
    </message>
    <message>
        <source>曲线调节</source>
        <translation>Curves</translation>
    </message>
    <message>
        <source>预设模式</source>
        <translation>Presets</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>提示：鼠标拖动滑块（黑色方块）可以改变曲线形状</source>
        <translation>Tip: drag the handles (the black squares) to change the curve</translation>
    </message>
</context>
<context>
    <name>tintora::CCustomizeDialog</name>
    <message>
        <source>自定义工具栏</source>
        <translation>Customize Toolbar</translation>
    </message>
    <message>
        <source>添加(&amp;A) →</source>
        <translation>&amp;Add →</translation>
    </message>
    <message>
        <source>← 删除(&amp;R)</source>
        <translation>← &amp;Remove</translation>
    </message>
    <message>
        <source>上移(&amp;U)</source>
        <translation>Move &amp;Up</translation>
    </message>
    <message>
        <source>下移(&amp;D)</source>
        <translation>Move &amp;Down</translation>
    </message>
    <message>
        <source>重置(&amp;E)</source>
        <translation>R&amp;eset</translation>
    </message>
    <message>
        <source>大图标</source>
        <translation>Large icons</translation>
    </message>
    <message>
        <source>中图标</source>
        <translation>Medium icons</translation>
    </message>
    <message>
        <source>小图标</source>
        <translation>Small icons</translation>
    </message>
    <message>
        <source>无文字</source>
        <translation>No text</translation>
    </message>
    <message>
        <source>文字在右</source>
        <translation>Text beside icons</translation>
    </message>
    <message>
        <source>文字在下</source>
        <translation>Text under icons</translation>
    </message>
    <message>
        <source>可用按钮(&amp;V)：</source>
        <translation>A&amp;vailable buttons:</translation>
    </message>
    <message>
        <source>工具栏按钮(&amp;T)：</source>
        <translation>&amp;Toolbar buttons:</translation>
    </message>
    <message>
        <source>图标大小(&amp;I)：</source>
        <translation>&amp;Icon size:</translation>
    </message>
    <message>
        <source>按钮文字(&amp;X)：</source>
        <translation>Button te&amp;xt:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>—— 分隔符 ——</source>
        <translation>—— Separator ——</translation>
    </message>
</context>
<context>
    <name>tintora::CHistogramDlg</name>
    <message>
        <source>直方图</source>
        <translation>Histogram</translation>
    </message>
</context>
<context>
    <name>tintora::CImageFileMultSel</name>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
</context>
<context>
    <name>tintora::CMainFrame</name>
    <message>
        <source>工具栏</source>
        <translation>Toolbar</translation>
    </message>
    <message>
        <source>就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>查看(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>窗口(&amp;W)</source>
        <translation>&amp;Window</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>页面浏览</source>
        <translation>Page Navigation</translation>
    </message>
    <message>
        <source>阅读方式</source>
        <translation>Reading Mode</translation>
    </message>
    <message>
        <source>抱歉，找不到帮助文件Tintora.htm。
请下载完整的ZIP文件。</source>
        <translation>Sorry, the help file Tintora.htm cannot be found.
Please download the complete package.</translation>
    </message>
    <message>
        <source>选择文件</source>
        <translation>Choose Files</translation>
    </message>
    <message>
        <source>记住阅读位置</source>
        <translation>Remember Reading Position</translation>
    </message>
    <message>
        <source>再次打开文件夹或压缩包时回到上次读到的页面、位置和阅读方式</source>
        <translation>Reopening a folder or an archive returns to the page, position and reading modes you left</translation>
    </message>
    <message>
        <source>缩略图</source>
        <translation>Thumbnails</translation>
    </message>
    <message>
        <source>在窗口旁以缩略图列出文件夹或压缩包的各页</source>
        <translation>Show the pages of the folder or archive as thumbnails beside the window</translation>
    </message>
</context>
<context>
    <name>tintora::CTintoraProDoc</name>
    <message>
        <source>文件读取失败。<byte value="xd"/>
</source>
        <translation>Could not read the file.<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>路径含无效字符：<byte value="xd"/>
</source>
        <translation>The path contains characters that are not allowed:<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>文件读取失败。</source>
        <translation>Could not read the file.</translation>
    </message>
    <message>
        <source>文件存盘失败。</source>
        <translation>Could not save the file.</translation>
    </message>
    <message>
        <source>图像文件只能保存为Jpeg格式，要继续吗？</source>
        <translation>The page can only be saved as JPEG. Continue?</translation>
    </message>
</context>
<context>
    <name>tintora::CTintoraProView</name>
    <message>
        <source>转到页 (Go to page)</source>
        <translation>Go to Page</translation>
    </message>
    <message>
        <source>页码 (Page number) 1-%1:</source>
        <translation>Page number 1-%1:</translation>
    </message>
</context>
<context>
    <name>tintora::DpiDlg</name>
    <message>
        <source>批量设置DPI</source>
        <translation>Batch Set DPI</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>源文件夹：</source>
        <translation>Source folder:</translation>
    </message>
    <message>
        <source>包括子文件夹</source>
        <translation>Include subfolders</translation>
    </message>
    <message>
        <source>单页TIFF</source>
        <translation>Single-page TIFF</translation>
    </message>
    <message>
        <source>文件类型</source>
        <translation>File types</translation>
    </message>
    <message>
        <source>DPI：</source>
        <translation>DPI:</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>查看日志</source>
        <translation>View log</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>打开文件夹</source>
        <translation>Open Folder</translation>
    </message>
    <message>
        <source>请选择希望打开的文件夹</source>
        <translation>Choose the folder to open</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
</context>
<context>
    <name>tintora::ImageSaveDlg</name>
    <message>
        <source>不能用页面替换它所在的压缩包，请另选文件名。<byte value="xd"/>
(The page cannot replace the archive it is in. Choose another name.)<byte value="xd"/>
</source>
        <translation>The page cannot replace the archive it is in. Choose another name.<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>这是正在查看的页面，要用增强后的图像替换它吗？<byte value="xd"/>
(This is the page being viewed. Replace it with the enhanced page?)<byte value="xd"/>
</source>
        <translation>This is the page being viewed. Replace it with the enhanced page?<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>文件已存在，要替换它吗？<byte value="xd"/>
(The file already exists. Replace it?)<byte value="xd"/>
</source>
        <translation>The file already exists. Replace it?<byte value="xd"/>
</translation>
    </message>
</context>
<context>
    <name>tintora::NamedSetDlg</name>
    <message>
        <source>设置管理</source>
        <translation>Manage Sets</translation>
    </message>
    <message>
        <source>请输入新设置的名称：</source>
        <translation>Name of the new set:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>亮度:</source>
        <translation>Brightness:</translation>
    </message>
    <message>
        <source>对比度:</source>
        <translation>Contrast:</translation>
    </message>
    <message>
        <source>高亮度:</source>
        <translation>Highlights:</translation>
    </message>
    <message>
        <source>高亮值:</source>
        <translation>Highlight threshold:</translation>
    </message>
    <message>
        <source>Gamma校正:</source>
        <translation>Gamma:</translation>
    </message>
    <message>
        <source>尺寸缩放:</source>
        <translation>Resize:</translation>
    </message>
    <message>
        <source>JPG质量:</source>
        <translation>JPG quality:</translation>
    </message>
    <message>
        <source>JP2压缩比:</source>
        <translation>JP2 compression:</translation>
    </message>
    <message>
        <source>曲线 X1-Y1:</source>
        <translation>Curve X1-Y1:</translation>
    </message>
    <message>
        <source>曲线 X2-Y2:</source>
        <translation>Curve X2-Y2:</translation>
    </message>
    <message>
        <source>锐化:</source>
        <translation>Sharpen:</translation>
    </message>
    <message>
        <source>柔化:</source>
        <translation>Soften:</translation>
    </message>
    <message>
        <source>色彩:</source>
        <translation>Colours:</translation>
    </message>
    <message>
        <source>自动色阶:</source>
        <translation>Auto levels:</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>自动色阶1</source>
        <translation>Auto levels 1</translation>
    </message>
    <message>
        <source>自动色阶2</source>
        <translation>Auto levels 2</translation>
    </message>
    <message>
        <source>自动对比1</source>
        <translation>Auto contrast 1</translation>
    </message>
    <message>
        <source>自动对比2</source>
        <translation>Auto contrast 2</translation>
    </message>
    <message>
        <source>旋转:</source>
        <translation>Rotate:</translation>
    </message>
    <message>
        <source>(无)</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>左旋</source>
        <translation>Rotate left</translation>
    </message>
    <message>
        <source>右旋</source>
        <translation>Rotate right</translation>
    </message>
    <message>
        <source>颠倒</source>
        <translation>Upside down</translation>
    </message>
    <message>
        <source>加粗:</source>
        <translation>Bold lines:</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>新文件扩展名:</source>
        <translation>New file type:</translation>
    </message>
    <message>
        <source>红蓝互换</source>
        <translation>Swap red and blue</translation>
    </message>
    <message>
        <source>反白</source>
        <translation>Invert</translation>
    </message>
    <message>
        <source>去阴影</source>
        <translation>Remove shadows</translation>
    </message>
    <message>
        <source>源文件:</source>
        <translation>Source files:</translation>
    </message>
    <message>
        <source>裁边:</source>
        <translation>Crop:</translation>
    </message>
    <message>
        <source>抱歉，请先从列表中选择您希望删除的设置。</source>
        <translation>Sorry, please first choose the set to delete from the list.</translation>
    </message>
    <message>
        <source>您真的想从磁盘记录中删除当前设置吗？</source>
        <translation>Do you really want to delete this set from the disk?</translation>
    </message>
    <message>
        <source>抱歉，无法从磁盘记录中删除设置“%1”。
%2</source>
        <translation>Sorry, the set “%1” could not be deleted from the disk.
%2</translation>
    </message>
    <message>
        <source>在磁盘中有同名的设置存在，您想覆盖吗？</source>
        <translation>A set of that name is already on the disk. Do you want to overwrite it?</translation>
    </message>
    <message>
        <source>抱歉，设置无法保存到 %1。
%2</source>
        <translation>Sorry, the set could not be saved to %1.
%2</translation>
    </message>
    <message>
        <source>抱歉，请先从列表中选择您希望读取的设置。</source>
        <translation>Sorry, please first choose the set to load from the list.</translation>
    </message>
    <message>
        <source>抱歉，无法读取设置“%1”。
%2</source>
        <translation>Sorry, the set “%1” could not be read.
%2</translation>
    </message>
    <message>
        <source>抱歉，无法读取设置文件 %1。
%2</source>
        <translation>Sorry, the settings file %1 could not be read.
%2</translation>
    </message>
</context>
<context>
    <name>tintora::PageShapingBox</name>
    <message>
        <source>自动切边</source>
        <translation>Auto trim</translation>
    </message>
    <message>
        <source>拆分跨页</source>
        <translation>Split spreads</translation>
    </message>
    <message>
        <source>从左到右</source>
        <translation>Left to right</translation>
    </message>
    <message>
        <source>从右到左</source>
        <translation>Right to left</translation>
    </message>
</context>
<context>
    <name>tintora::ParamBar</name>
    <message>
        <source>亮度</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>对比度</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>高亮度</source>
        <translation>Highlights</translation>
    </message>
    <message>
        <source>Gamma校正</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>曲线</source>
        <translation>Curve</translation>
    </message>
    <message>
        <source>缩放</source>
        <translation>Resize</translation>
    </message>
    <message>
        <source>Jpg质量</source>
        <translation>JPG Quality</translation>
    </message>
    <message>
        <source>Jp2压缩</source>
        <translation>JP2 Compression</translation>
    </message>
    <message>
        <source>切边</source>
        <translation>Crop</translation>
    </message>
    <message>
        <source>其它</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>调入</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>恢复</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>高亮值:</source>
        <translation>Highlight threshold:</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set up</translation>
    </message>
    <message>
        <source>锐化:</source>
        <translation>Sharpen:</translation>
    </message>
    <message>
        <source>柔化:</source>
        <translation>Soften:</translation>
    </message>
    <message>
        <source>色彩:</source>
        <translation>Colours:</translation>
    </message>
    <message>
        <source>红蓝互换</source>
        <translation>Swap red and blue</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>(无)</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>左旋</source>
        <translation>Rotate left</translation>
    </message>
    <message>
        <source>右旋</source>
        <translation>Rotate right</translation>
    </message>
    <message>
        <source>颠倒</source>
        <translation>Upside down</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>自动色阶1</source>
        <translation>Auto levels 1</translation>
    </message>
    <message>
        <source>自动色阶2</source>
        <translation>Auto levels 2</translation>
    </message>
    <message>
        <source>自动对比1</source>
        <translation>Auto contrast 1</translation>
    </message>
    <message>
        <source>自动对比2</source>
        <translation>Auto contrast 2</translation>
    </message>
    <message>
        <source>反白</source>
        <translation>Invert</translation>
    </message>
    <message>
        <source>去阴影</source>
        <translation>Remove shadows</translation>
    </message>
    <message>
        <source>以上参数仅用于当前窗口</source>
        <translation>These settings apply to this window only</translation>
    </message>
    <message>
        <source>加粗:</source>
        <translation>Bold lines:</translation>
    </message>
    <message>
        <source>参数：</source>
        <translation>Settings: </translation>
    </message>
    <message>
        <source>请选择欲读取的设置：</source>
        <translation>Choose the set to load:</translation>
    </message>
    <message>
        <source>请输入新设置的名称：</source>
        <translation>Name of the new set:</translation>
    </message>
</context>
<context>
    <name>tintora::ShowOrderDlg</name>
    <message>
        <source>按文件名字母顺序</source>
        <translation>By file name</translation>
    </message>
    <message>
        <source>按文件创建时间顺序</source>
        <translation>By creation time</translation>
    </message>
    <message>
        <source>按文件长度顺序</source>
        <translation>By file size</translation>
    </message>
    <message>
        <source>按文件名末尾数字</source>
        <translation>By the number at the end of the name</translation>
    </message>
    <message>
        <source>按从小到大的顺序</source>
        <translation>Ascending</translation>
    </message>
    <message>
        <source>按从大到小的顺序</source>
        <translation>Descending</translation>
    </message>
    <message>
        <source>设置文件显示顺序</source>
        <translation>Page Order</translation>
    </message>
    <message>
        <source>排序</source>
        <translation>Sort by</translation>
    </message>
    <message>
        <source>顺序</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>复原</source>
        <translation>Reset</translation>
    </message>
</context>
<context>
    <name>tintora::ThumbnailModel</name>
    <message>
        <source>无法读取此页</source>
        <translation>This page cannot be read</translation>
    </message>
</context>
<context>
    <name>tintora::ThumbnailPanel</name>
    <message>
        <source>缩略图</source>
        <translation>Thumbnails</translation>
    </message>
</context>
</TS>
