/*
 * Builds the program's main window: a multi-document area of page windows, one action per
 * command-table entry, a toolbar built from the stored style, a status bar with prompt, window
 * tabs, folder position and page size, and floating parameter and histogram windows plus a
 * thumbnail dock. Every command action goes through RunCommand. RunCommand dispatches on the id to
 * the active view, its document or a frame handler, then calls UpdateCommandUI, which relays the
 * menus and sets each action's enabled and checked state. AddChildWindow wires each new view's
 * signals to the frame and keeps tabWindows_ index-aligned with the tab bar; OnChildDestroyed,
 * OnTabClicked and OnSubWindowActivated keep the two in step. ToggleFullScreen saves state on
 * entering and restores it on leaving.
 */
#include "app/frame/main_frame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "app/common/app_icons.h"
#include "app/common/app_settings.h"
#include "app/common/commands.h"
#include "app/common/message_box.h"
#include "app/common/recent_files.h"
#include "app/dialogs/about_dlg.h"
#include "app/dialogs/auto_play_dlg.h"
#include "app/dialogs/batch_dlg.h"
#include "app/dialogs/dpi_dlg.h"
#include "app/dialogs/histogram_dlg.h"
#include "app/dialogs/image_file_dlg.h"
#include "app/dialogs/param_bar.h"
#include "app/dialogs/show_order_dlg.h"
#include "app/dialogs/toolbar_customize.h"
#include "app/frame/auto_trim_option.h"
#include "app/frame/language_option.h"
#include "app/frame/reading_position.h"
#include "app/frame/thumbnail_panel.h"
#include "app/frame/tintora_app.h"
#include "app/view/tintora_doc.h"
#include "app/view/tintora_view.h"
#include "archive/archive_names.h"
#include "batch/first_file_finder.h"
#include "batch/folder_memory.h"
#include "formats/format_registry.h"
#include "viewer/dir_manager.h"

#ifndef TINTORA_DATA_DIR
// Fallback data folder, the last place OnHelp looks for the help file.
#define TINTORA_DATA_DIR "/usr/local/share/tintora"
#endif

namespace tintora {
namespace {

// The area behind the page windows: black with the program's banner centred.
class ClientAreaPainter : public QMdiArea {
public:
    using QMdiArea::QMdiArea;

protected:
    // Fills the viewport black and centres the banner on it. The banner is made at the first paint
    // and kept from then on. For an 800×600 viewport and a 200×100 banner it lands at (300, 250);
    // a banner wider than the viewport gets a negative x and is clipped equally on both sides.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), Qt::black);
        static const QPixmap banner = ClientAreaPicture();
        const QRect r = viewport()->rect();
        painter.drawPixmap((r.width() - banner.width()) / 2, (r.height() - banner.height()) / 2, banner);
    }
};

// One page window: keeps its tab in step with its title.
class CChildFrame : public QMdiSubWindow {
public:
    // WA_DeleteOnClose makes a closed page window delete itself, which fires the destroyed signal
    // that AddChildWindow hooks to OnChildDestroyed to drop its tab.
    explicit CChildFrame(QWidget* parent) : QMdiSubWindow(parent) { setAttribute(Qt::WA_DeleteOnClose); }
};

// Makes the items of `widget` exactly `wanted`, in order, by removing and
// inserting only what differs; the widget and the items that stay are kept.
void SetItems(QWidget* widget, const QList<QAction*>& wanted)
{
    // When the widget already holds exactly the wanted list, nothing is touched, so repeated
    // UpdateMenus calls change nothing.
    if (widget->actions() == wanted)
        return;
    // Actions not wanted at all go first, so the ones that remain keep their relative order for
    // the pass below.
    for (QAction* a : widget->actions())
        if (!wanted.contains(a))
            widget->removeAction(a);
    // Walks wanted in order. Position i is left alone when it already holds wanted[i]; otherwise
    // wanted[i] is inserted before whatever sits at i, or appended when i is past the end.
    // Example: current [A, C] and wanted [A, B, C]: i=0 matches, i=1 inserts B before C, and i=2
    // finds C already in place.
    for (int i = 0; i < wanted.size(); ++i) {
        // Re-read at each step, because the previous insert shifted the list.
        const QList<QAction*> current = widget->actions();
        if (i < current.size() && current[i] == wanted[i])
            continue;
        widget->insertAction(i < current.size() ? current[i] : nullptr, wanted[i]);
    }
}

}  // namespace

// Walks up the parent chain, starting from widget itself, until a QMdiSubWindow is found; gives
// null for a widget outside every page window, or for a null widget.
QMdiSubWindow* SubWindowOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            return sub;
    return nullptr;
}

// Order matters here. The actions must exist before ApplyToolbar and CreateMenus look them up in
// actions_. The panes, floating windows and dock must exist before CreateMenus and UpdateCommandUI
// read them.
CMainFrame::CMainFrame()
{
    setWindowTitle(QString::fromLatin1(kAppName));
    setWindowIcon(AppIcon());
    setAcceptDrops(true);

    mdiArea_ = new ClientAreaPainter(this);
    mdiArea_->setBackground(Qt::black);
    // Creation order makes ID_NEXT_WINDOW cycle through the windows in the order they were opened.
    mdiArea_->setActivationOrder(QMdiArea::CreationOrder);
    // The filter on the viewport catches double-clicks on the empty area behind the windows; see
    // eventFilter.
    mdiArea_->viewport()->installEventFilter(this);
    setCentralWidget(mdiArea_);
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, &CMainFrame::OnSubWindowActivated);

    CreateActions();

    toolBar_ = new QToolBar(tr("工具栏"), this);
    toolBar_->setObjectName(QStringLiteral("ToolBar128"));
    addToolBar(Qt::TopToolBarArea, toolBar_);
    // Fills the toolbar from the stored style; this needs the actions made just above.
    ApplyToolbar();

    // Status bar: prompts, the window tabs (3/5 of the width), folder position, page size.
    QStatusBar* bar = statusBar();
    // Stretch factor 1 lets the prompt pane take whatever width the permanent widgets leave; the
    // tab bar sits between it and the position pane.
    panes_[0] = new QLabel(tr("就绪"));
    bar->addWidget(panes_[0], 1);
    tabs_ = new QTabBar;
    tabs_->setObjectName(QStringLiteral("WindowTabs"));
    tabs_->setFocusPolicy(Qt::NoFocus);
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabs_->setElideMode(Qt::ElideMiddle);
    tabs_->setUsesScrollButtons(true);
    // tabBarClicked fires only for the reader's clicks, not for the setCurrentIndex calls the
    // frame makes itself when windows activate.
    connect(tabs_, &QTabBar::tabBarClicked, this, &CMainFrame::OnTabClicked);
    bar->addPermanentWidget(tabs_);
    const QFontMetrics fm(bar->font());
    panes_[2] = new QLabel;
    // Wide enough for a four-digit position such as 1024/1024 plus 8 pixels of margin.
    panes_[2]->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("1024/1024")) + 8);
    panes_[2]->setAlignment(Qt::AlignCenter);
    // A click on the page number asks for a page to go to.
    panes_[2]->setToolTip(StatusPrompt(ID_GO_TO_PAGE));
    // The filter turns a left click on this pane into ID_GO_TO_PAGE.
    panes_[2]->installEventFilter(this);
    bar->addPermanentWidget(panes_[2]);
    panes_[3] = new QLabel;
    // Room for a page size of two five-digit numbers.
    panes_[3]->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("99999*99999")) + 8);
    panes_[3]->setAlignment(Qt::AlignCenter);
    bar->addPermanentWidget(panes_[3]);

    // Floating windows: the parameter bar and the histogram (hidden).
    paramBar_ = new ParamBar(this);
    histogram_ = new CHistogramDlg(this);
    histogram_->hide();
    // A moved control on the bar reaches the views through PostParamToViews; see there for which
    // views take it.
    connect(paramBar_, &ParamBar::paramPosted, this, &CMainFrame::PostParamToViews);
    connect(paramBar_, &ParamBar::paramsScopeChanged, this, &CMainFrame::OnParamsScopeChanged);
    connect(paramBar_, &ParamBar::cropSetupRequested, this, &CMainFrame::OnCropSetupRequested);
    // The recent-file entries are rebuilt whenever the shared recent list changes.
    connect(&RecentFiles(), &RecentFileList::changed, this, &CMainFrame::RebuildRecentFiles);

    // The check marks follow the floating windows however they are shown or
    // hidden, their own close buttons included.
    paramBar_->installEventFilter(this);
    histogram_->installEventFilter(this);

    // The thumbnails panel: off unless the reader turned it on last time.
    thumbnails_ = new ThumbnailPanel(this);
    thumbnails_->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    addDockWidget(Qt::LeftDockWidgetArea, thumbnails_);
    thumbnailsAction_ = new QAction(tr("缩略图"), this);
    thumbnailsAction_->setObjectName(QStringLiteral("ThumbnailsAction"));
    thumbnailsAction_->setStatusTip(tr("在窗口旁以缩略图列出文件夹或压缩包的各页"));
    thumbnailsAction_->setCheckable(true);
    // The panel's on/off choice is kept under Setting/ThumbnailPanel; unset means off.
    thumbnailsAction_->setChecked(AppSettings().value(QStringLiteral("Setting/ThumbnailPanel"), false).toBool());
    thumbnails_->setVisible(thumbnailsAction_->isChecked());
    connect(thumbnailsAction_, &QAction::toggled, this, [this](bool on) {
        AppSettings().setValue(QStringLiteral("Setting/ThumbnailPanel"), on);
        // While in full screen the panel stays hidden even when switched on, and ToggleFullScreen
        // shows it again on leaving. Turning it on points it at the active view at once.
        thumbnails_->setVisible(on && !fullScreen_);
        if (on)
            thumbnails_->SetView(ActiveView());
    });
    // Closing the dock with its own button unticks the action, and the toggled handler above then
    // stores false.
    connect(thumbnails_, &ThumbnailPanel::closedByUser, this, [this] { thumbnailsAction_->setChecked(false); });

    // The position and size panes start empty.
    SetStatusText(kPaneFolderPosition, QString());
    SetStatusText(kPanePageSize, QString());
    // CreateMenus ends in RebuildRecentFiles and UpdateMenus, which need every action and submenu
    // made before.
    CreateMenus();
    UpdateCommandUI();
}

CMainFrame::~CMainFrame()
{
    // Set first so OnChildDestroyed returns at once for the page windows deleted below.
    closingDown_ = true;
    // Without this, Hide events from the floating windows during teardown would reach eventFilter
    // and run UpdateCommandUI on a frame being destroyed.
    paramBar_->removeEventFilter(this);
    histogram_->removeEventFilter(this);
    // Page windows first, while this window is whole: each stops its render
    // thread. Closed windows waiting for deletion are not listed any more.
    const auto windows = mdiArea_->findChildren<QMdiSubWindow*>();
    // Each delete runs the view's destructor now, before QMainWindow's own teardown removes the
    // area.
    for (QMdiSubWindow* w : windows)
        delete w;
}

// ---- commands ----

void CMainFrame::CreateActions()
{
    // Makes one action per command-table entry, keyed by id in actions_. The id is also stored as
    // the action's data, and every trigger calls RunCommand with that id.
    for (const CommandInfo& info : CommandTable()) {
        auto* action = new QAction(CommandIcon(info.id), MenuText(info.id), this);
        action->setStatusTip(StatusPrompt(info.id));
        action->setToolTip(ToolTipText(info.id));
        action->setIconText(ButtonText(info.id));
        action->setShortcuts(CommandShortcuts(info.id));
        action->setData(info.id);
        const int id = info.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        addAction(action);  // shortcuts work whichever menu is shown
        actions_.insert(id, action);
    }
    // Only these commands carry a check mark; UpdateCommandUI sets their states.
    for (int id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_VIEW_PARAMBAR, ID_VIEW_HISTOGRAM, ID_FULL_SCREEN,
                   ID_FIT_TO_WINDOW, ID_AUTO_PLAY, ID_READ_RIGHT_TO_LEFT, ID_TWO_PAGE, ID_COVER_ALONE, ID_FIT_WIDTH,
                   ID_FIT_HEIGHT, ID_WHEEL_TURNS, ID_CENTRE_PAGE})
        actions_[id]->setCheckable(true);
    // The placeholder the file menu shows while the recent list is empty; disabled, so it cannot
    // be chosen.
    actions_[ID_FILE_MRU_FILE1]->setEnabled(false);
    autoTrim_ = new AutoTrimOption(this);
    // A change reaches every open view at once; views opened later get the option through ApplyTo
    // in AddChildWindow.
    connect(autoTrim_, &AutoTrimOption::changed, this, [this](bool on) {
        for (CTintoraProView* view : AllViews())
            view->SetAutoTrim(on);
    });
    rememberPosition_ = new QAction(tr("记住阅读位置"), this);
    rememberPosition_->setObjectName(QStringLiteral("RememberPositionAction"));
    rememberPosition_->setStatusTip(tr("再次打开文件夹或压缩包时回到上次读到的页面、位置和阅读方式"));
    rememberPosition_->setCheckable(true);
    rememberPosition_->setChecked(RememberReadingPositions());
    connect(rememberPosition_, &QAction::toggled, this, [](bool on) { SetRememberReadingPositions(on); });
}

void CMainFrame::CreateMenus()
{
    // Separators are made as separate actions and kept, so UpdateMenus can place the same objects
    // each time and SetItems recognises them as already present.
    languageSeparator_ = new QAction(this);
    languageSeparator_->setSeparator(true);
    for (QAction*& separator : separators_) {
        separator = new QAction(this);
        separator->setSeparator(true);
    }
    // One action per recent-file slot, made once. RebuildRecentFiles only changes their texts, and
    // UpdateMenus shows the first recentShown_ of them. Each is bound to its index, so it opens
    // whatever file stands at that position when triggered.
    for (int i = 0; i < RecentFileList::kSize; ++i) {
        auto* a = new QAction(this);
        a->setStatusTip(StatusPrompt(ID_FILE_MRU_FILE1));
        connect(a, &QAction::triggered, this, [this, i] { OpenRecentFile(i); });
        recentActions_.append(a);
    }

    QMenuBar* bar = menuBar();
    // The menus are only created here; UpdateMenus decides which items and which of these menus
    // the bar shows.
    fileMenu_ = new QMenu(tr("文件(&F)"), bar);
    viewMenu_ = new QMenu(tr("查看(&V)"), bar);
    windowMenu_ = new QMenu(tr("窗口(&W)"), bar);
    helpMenu_ = new QMenu(tr("帮助(&H)"), bar);
    auto act = [this](int id) { return actions_.value(id); };

    // The page-browsing submenu, shown by UpdateMenus only while a page window is open.
    pagesMenu_ = new QMenu(tr("页面浏览"), viewMenu_);
    for (int id : {ID_FIRST_PAGE, ID_LAST_PAGE, ID_PREV_PAGE, ID_NEXT_PAGE, ID_REFRESH_FOLDER})
        pagesMenu_->addAction(act(id));
    pagesMenu_->addSeparator();
    for (int id : {ID_CORNER_TOP_LEFT, ID_CORNER_BOTTOM_LEFT, ID_CORNER_TOP_RIGHT, ID_CORNER_BOTTOM_RIGHT})
        pagesMenu_->addAction(act(id));
    pagesMenu_->addSeparator();
    pagesMenu_->addAction(act(ID_SINGLE_KEY_BROWSE));

    language_ = new LanguageOption(this, viewMenu_);

    readingMenu_ = new QMenu(tr("阅读方式"), viewMenu_);
    // A 0 in this list marks a separator.
    for (int id : std::initializer_list<int>{ID_READ_RIGHT_TO_LEFT, ID_TWO_PAGE, ID_COVER_ALONE, ID_SHIFT_PAIRING, 0,
                                             ID_FIT_WIDTH, ID_FIT_HEIGHT, ID_ZOOM_IN, ID_ZOOM_OUT, 0, ID_WHEEL_TURNS,
                                             ID_CENTRE_PAGE, 0, ID_GO_TO_PAGE})
        if (id == 0)
            readingMenu_->addSeparator();
        else
            readingMenu_->addAction(act(id));

    for (int id :
         {ID_WINDOW_NEW, ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT, ID_NEXT_WINDOW, ID_CLOSE_ALL})
        windowMenu_->addAction(act(id));
    // The open windows, as a list to switch between.
    connect(windowMenu_, &QMenu::aboutToShow, this, [this] {
        for (QAction* a : windowMenu_->actions())
            if (a->property("windowEntry").toBool()) {
                windowMenu_->removeAction(a);
                a->deleteLater();
            }
        const auto subs = mdiArea_->subWindowList();
        if (!subs.isEmpty())
            windowMenu_->addSeparator()->setProperty("windowEntry", true);
        int n = 1;
        for (QMdiSubWindow* sub : subs) {
            // The & makes the number the entry's keyboard accelerator.
            QAction* a = windowMenu_->addAction(QStringLiteral("&%1 %2").arg(n++).arg(sub->windowTitle()));
            a->setProperty("windowEntry", true);
            a->setCheckable(true);
            a->setChecked(sub == mdiArea_->activeSubWindow());
            connect(a, &QAction::triggered, this, [this, sub] { mdiArea_->setActiveSubWindow(sub); });
        }
    });

    helpMenu_->addAction(act(ID_HELP_FINDER));
    helpMenu_->addAction(act(ID_APP_ABOUT));
    // Fills the recent entries and lays out the menus for the first time.
    RebuildRecentFiles();
}

void CMainFrame::UpdateMenus()
{
    // Does nothing until CreateMenus has made the menus.
    if (!fileMenu_)
        return;
    // With no page window, the bar leaves out close, save, the page and reading submenus, the
    // window menu and the per-document view options.
    const bool hasDocument = !mdiArea_->subWindowList().isEmpty();
    auto act = [this](int id) { return actions_.value(id); };

    QList<QAction*> file{act(ID_FILE_OPEN)};
    if (hasDocument)
        file << act(ID_FILE_CLOSE) << act(ID_FILE_SAVE) << act(ID_FILE_SAVE_AS);
    file << separators_[0] << act(ID_BATCH_CONVERT) << act(ID_BATCH_DPI) << separators_[1];
    // With no recent files, the disabled placeholder stands in for the list.
    if (recentShown_ == 0)
        file << act(ID_FILE_MRU_FILE1);
    else
        file << recentActions_.mid(0, recentShown_);
    file << separators_[2] << act(ID_APP_EXIT);
    // Only the differences are applied, so an open menu keeps the items that stay.
    SetItems(fileMenu_, file);

    QList<QAction*> view{act(ID_VIEW_TOOLBAR),  act(ID_VIEW_STATUS_BAR), act(ID_CUSTOMIZE_TOOLBAR), separators_[3],
                         act(ID_VIEW_PARAMBAR), act(ID_VIEW_HISTOGRAM),  thumbnailsAction_};
    if (hasDocument)
        view << pagesMenu_->menuAction() << readingMenu_->menuAction();
    view << act(ID_SHOW_ORDER) << separators_[4] << act(ID_FULL_SCREEN);
    if (hasDocument)
        view << act(ID_FIT_TO_WINDOW) << act(ID_AUTO_PLAY) << act(ID_AUTO_PLAY_SETUP);
    if (hasDocument)
        view << autoTrim_->Action() << rememberPosition_;
    view << languageSeparator_ << language_->Menu()->menuAction();
    SetItems(viewMenu_, view);

    QList<QAction*> menus{fileMenu_->menuAction(), viewMenu_->menuAction()};
    if (hasDocument)
        menus << windowMenu_->menuAction();
    menus << helpMenu_->menuAction();
    SetItems(menuBar(), menus);
}

void CMainFrame::RebuildRecentFiles()
{
    // Only the entries' texts change: the menu holding them may be open.
    const QStringList& files = RecentFiles().Files();
    // Caps the shown count at the number of actions made in CreateMenus: with more files than
    // actions, only the first ones appear.
    recentShown_ = int(std::min<qsizetype>(files.size(), recentActions_.size()));
    for (int i = 0; i < recentShown_; ++i)
        recentActions_[i]->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(files[i])));
    UpdateMenus();
}

void CMainFrame::OpenRecentFile(int index)
{
    const QString path = RecentFiles().Files().value(index);
    // An index past the end of the list gives an empty path, and nothing happens.
    if (path.isEmpty())
        return;
    // A file that fails to open is taken off the recent list.
    if (!TheApp().OpenDocumentFile(path, Reopen::AtPage))
        RecentFiles().Remove(path);
}

void CMainFrame::ApplyToolbar()
{
    // Reads the stored style on every call, so a saved customisation shows at once.
    ApplyToolbarStyle(toolBar_, LoadToolbarStyle(), [this](int id) { return actions_.value(id); });
}

// Commands on a document act on the active view's document, and commands on a page act on the
// active view; each does nothing when there is none. Every path, unknown ids included, ends in
// UpdateCommandUI.
void CMainFrame::RunCommand(int id)
{
    CTintoraProView* view = ActiveView();
    CTintoraProDoc* doc = view ? view->GetDocument() : nullptr;
    switch (id) {
    case ID_FILE_OPEN: OnFileOpen(); break;
    case ID_FILE_CLOSE:
        if (doc)
            for (CTintoraProView* v : QList<CTintoraProView*>(doc->Views()))
                if (QMdiSubWindow* sub = SubWindowOf(v))
                    sub->close();
        break;
    case ID_FILE_SAVE:
        if (doc)
            doc->OnFileSave();
        break;
    case ID_FILE_SAVE_AS:
        if (doc)
            doc->OnFileSaveAs();
        break;
    case ID_BATCH_CONVERT: OnBatchConvert(); break;
    case ID_BATCH_DPI: {
        DpiDlg dialog(this);
        dialog.exec();
        break;
    }
    case ID_APP_EXIT: close(); break;
    // Flips visibility directly; the check mark follows in UpdateCommandUI at the end.
    case ID_VIEW_TOOLBAR: toolBar_->setVisible(!toolBar_->isVisible()); break;
    case ID_VIEW_STATUS_BAR: statusBar()->setVisible(!statusBar()->isVisible()); break;
    case ID_CUSTOMIZE_TOOLBAR: OnCustomizeToolbar(); break;
    case ID_VIEW_PARAMBAR: OnToggleParamBar(); break;
    case ID_VIEW_HISTOGRAM: OnToggleHistogram(); break;
    case ID_SHOW_ORDER: OnShowOrder(); break;
    case ID_FULL_SCREEN: ToggleFullScreen(); break;
    case ID_AUTO_PLAY_SETUP: OnAutoPlaySetup(); break;
    case ID_WINDOW_NEW:
        if (doc)
            TheApp().NewWindow(doc);
        break;
    case ID_WINDOW_CASCADE: mdiArea_->cascadeSubWindows(); break;
    // showNormal brings each window out of the maximised state before it is sized. With a
    // 900-pixel-high area and 4 windows, each is 225 high, at y 0, 225, 450 and 675. An uneven
    // division leaves the remainder empty at the bottom: 1000/3 gives 333 each and 1 spare row.
    case ID_WINDOW_TILE_HORZ: {
        // One above the other, each the full width.
        const auto subs = mdiArea_->subWindowList();
        if (subs.isEmpty())
            break;
        const QRect area = mdiArea_->viewport()->rect();
        const int h = area.height() / int(subs.size());
        for (int i = 0; i < subs.size(); ++i) {
            subs[i]->showNormal();
            subs[i]->setGeometry(0, i * h, area.width(), h);
        }
        break;
    }
    case ID_WINDOW_TILE_VERT: {
        const auto subs = mdiArea_->subWindowList();
        if (subs.isEmpty())
            break;
        const QRect area = mdiArea_->viewport()->rect();
        // Same as the horizontal tiling, side by side: 1200 pixels over 5 windows gives 240 each,
        // at x 0, 240, 480, 720 and 960.
        const int w = area.width() / int(subs.size());
        for (int i = 0; i < subs.size(); ++i) {
            subs[i]->showNormal();
            subs[i]->setGeometry(i * w, 0, w, area.height());
        }
        break;
    }
    case ID_NEXT_WINDOW: mdiArea_->activateNextSubWindow(); break;
    case ID_CLOSE_ALL: OnCloseAll(); break;
    case ID_HELP_FINDER: OnHelp(); break;
    case ID_APP_ABOUT: OnAbout(); break;
    case ID_NEXT_PANE:
    case ID_PREV_PANE:
        break;  // the windows have no panes
    // The commands of the page window.
    case ID_FIT_TO_WINDOW:
        if (view)
            view->OnFitToWindow();
        break;
    case ID_AUTO_PLAY:
        if (view)
            view->OnAutoPlay();
        break;
    case ID_NEXT_PAGE:
        if (view)
            view->OnNextPage();
        break;
    case ID_PREV_PAGE:
        if (view)
            view->OnPrevPage();
        break;
    case ID_FIRST_PAGE:
        if (view)
            view->OnFirstPage();
        break;
    case ID_LAST_PAGE:
        if (view)
            view->OnLastPage();
        break;
    case ID_REFRESH_FOLDER:
        if (doc)
            doc->OnRefreshFolder();
        if (view)
            view->ShowFolderPosition();  // a pair's "12-13/200"
        break;
    case ID_CORNER_TOP_LEFT:
        if (view)
            view->OnCornerTopLeft();
        break;
    case ID_CORNER_BOTTOM_LEFT:
        if (view)
            view->OnCornerBottomLeft();
        break;
    case ID_CORNER_TOP_RIGHT:
        if (view)
            view->OnCornerTopRight();
        break;
    case ID_CORNER_BOTTOM_RIGHT:
        if (view)
            view->OnCornerBottomRight();
        break;
    case ID_SINGLE_KEY_BROWSE:
        if (view)
            view->OnSingleKeyBrowse();
        break;
    case ID_READ_RIGHT_TO_LEFT:
    case ID_TWO_PAGE:
    case ID_COVER_ALONE:
    case ID_SHIFT_PAIRING:
    case ID_FIT_WIDTH:
    case ID_FIT_HEIGHT:
    case ID_ZOOM_IN:
    case ID_ZOOM_OUT:
    case ID_WHEEL_TURNS:
    case ID_CENTRE_PAGE:
    case ID_GO_TO_PAGE:
        // Reading-mode commands go to RunReadingCommand only when there is a view.
        if (view)
            RunReadingCommand(id, view);
        break;
    default: break;
    }
    UpdateCommandUI();
}

void CMainFrame::RunReadingCommand(int id, CTintoraProView* view)
{
    // Works on a copy of the view's mode. The toggles change one field and are applied together by
    // SetReadingMode at the end; the other commands call the view and return before it.
    ReadingMode mode = view->Mode();
    switch (id) {
    case ID_READ_RIGHT_TO_LEFT: mode.rightToLeft = !mode.rightToLeft; break;
    case ID_TWO_PAGE: mode.twoPage = !mode.twoPage; break;
    case ID_COVER_ALONE: mode.coverAlone = !mode.coverAlone; break;
    // Fit width and fit height each switch between their own mode and Default. Pressing fit width
    // while fitting height selects width; pressing it again returns to Default.
    case ID_FIT_WIDTH: mode.fit = mode.fit == FitMode::Width ? FitMode::Default : FitMode::Width; break;
    case ID_FIT_HEIGHT: mode.fit = mode.fit == FitMode::Height ? FitMode::Default : FitMode::Height; break;
    case ID_WHEEL_TURNS: mode.wheelTurns = !mode.wheelTurns; break;
    case ID_CENTRE_PAGE: mode.centre = !mode.centre; break;
    case ID_SHIFT_PAIRING: view->OnShiftPairing(); return;
    case ID_ZOOM_IN: view->OnZoom(1); return;
    case ID_ZOOM_OUT: view->OnZoom(-1); return;
    case ID_GO_TO_PAGE: view->OnGoToPage(); return;
    default: return;
    }
    view->SetReadingMode(mode);
}

void CMainFrame::UpdateCommandUI()
{
    // Lays out the menus for the current window count first, then sets each action's enabled and
    // checked state from the active view and the frame.
    UpdateMenus();
    CTintoraProView* view = ActiveView();
    for (int id :
         {ID_FILE_CLOSE,      ID_FILE_SAVE,          ID_FILE_SAVE_AS,     ID_FIT_TO_WINDOW,       ID_AUTO_PLAY,
          ID_NEXT_PAGE,       ID_PREV_PAGE,          ID_FIRST_PAGE,       ID_LAST_PAGE,           ID_REFRESH_FOLDER,
          ID_CORNER_TOP_LEFT, ID_CORNER_BOTTOM_LEFT, ID_CORNER_TOP_RIGHT, ID_CORNER_BOTTOM_RIGHT, ID_SINGLE_KEY_BROWSE,
          ID_WINDOW_NEW,      ID_WINDOW_CASCADE,     ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT,    ID_NEXT_WINDOW,
          ID_CLOSE_ALL})
        actions_[id]->setEnabled(view != nullptr);
    // The reading modes show the active window's; without one, the last used.
    const ReadingMode mode = view ? view->Mode() : LoadReadingMode();
    for (int id : {ID_READ_RIGHT_TO_LEFT, ID_TWO_PAGE, ID_COVER_ALONE, ID_SHIFT_PAIRING, ID_FIT_WIDTH, ID_FIT_HEIGHT,
                   ID_ZOOM_IN, ID_ZOOM_OUT, ID_WHEEL_TURNS, ID_CENTRE_PAGE, ID_GO_TO_PAGE})
        actions_[id]->setEnabled(view != nullptr);
    // These two override the loop above: they need both a view and two-page mode.
    actions_[ID_COVER_ALONE]->setEnabled(view && mode.twoPage);
    actions_[ID_SHIFT_PAIRING]->setEnabled(view && mode.twoPage);
    actions_[ID_READ_RIGHT_TO_LEFT]->setChecked(mode.rightToLeft);
    actions_[ID_TWO_PAGE]->setChecked(mode.twoPage);
    actions_[ID_COVER_ALONE]->setChecked(mode.coverAlone);
    // The fit ticks show only while the active view's Zoom() is zero, so a zoomed view shows
    // neither, even though its mode keeps the fit. Without a view, the stored mode's fit shows.
    actions_[ID_FIT_WIDTH]->setChecked(mode.fit == FitMode::Width && !(view && view->Zoom()));
    actions_[ID_FIT_HEIGHT]->setChecked(mode.fit == FitMode::Height && !(view && view->Zoom()));
    actions_[ID_WHEEL_TURNS]->setChecked(mode.wheelTurns);
    actions_[ID_CENTRE_PAGE]->setChecked(mode.centre);
    actions_[ID_VIEW_TOOLBAR]->setChecked(toolBar_->isVisible());
    actions_[ID_VIEW_STATUS_BAR]->setChecked(statusBar()->isVisible());
    actions_[ID_VIEW_PARAMBAR]->setChecked(paramBar_ && paramBar_->isVisible());
    actions_[ID_VIEW_HISTOGRAM]->setChecked(histogram_ && histogram_->isVisible());
    actions_[ID_FULL_SCREEN]->setChecked(fullScreen_);
    actions_[ID_FIT_TO_WINDOW]->setChecked(view && view->ZoomToWindow());
    actions_[ID_AUTO_PLAY]->setChecked(view && view->SlideShowRunning());
}

// ---- status bar and tabs ----

void CMainFrame::SetStatusText(int paneId, const QString& text)
{
    // Pane id 0 is the prompt pane. kPaneFolderPosition and kPanePageSize map to the two permanent
    // panes, and any other id is ignored.
    QLabel* label = nullptr;
    if (paneId == 0)
        label = panes_[0];
    if (paneId == kPaneFolderPosition)
        label = panes_[2];
    if (paneId == kPanePageSize)
        label = panes_[3];
    if (label)
        label->setText(text);
}

QString CMainFrame::StatusText(int paneId) const
{
    // Same pane mapping as SetStatusText; other ids give an empty string.
    if (paneId == 0)
        return panes_[0]->text();
    if (paneId == kPaneFolderPosition)
        return panes_[2]->text();
    if (paneId == kPanePageSize)
        return panes_[3]->text();
    return {};
}

void CMainFrame::LayOutPanes()
{
    // Keeps the tab strip at 3/5 of the frame width, e.g. 600 pixels in a 1000-pixel frame. The
    // guard covers a resize before the constructor has made the tab bar.
    if (tabs_)
        tabs_->setFixedWidth(3 * width() / 5);
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    LayOutPanes();
}

// Wraps a new view in a page window, connects its signals to the frame and returns the sub-window.
QMdiSubWindow* CMainFrame::AddChildWindow(CTintoraProView* view)
{
    auto* sub = new CChildFrame(mdiArea_);
    // A window opened during full screen gets the full-screen scroll-bar placement, and every
    // window gets the current auto-trim option, before it is shown.
    view->SetScrollBarsOffScreen(fullScreen_);
    autoTrim_->ApplyTo(view);
    sub->setWidget(view);
    sub->setWindowIcon(AppIcon());
    CTintoraProDoc* doc = view->GetDocument();
    sub->setWindowTitle(doc->Title());
    // The window title follows the document's title.
    connect(doc, &CTintoraProDoc::titleChanged, sub, &QMdiSubWindow::setWindowTitle);
    // Windows on one document share its signals: connected once.
    connect(doc, &CTintoraProDoc::statusTextChanged, this, &CMainFrame::SetStatusText, Qt::UniqueConnection);
    connect(view, &CTintoraProView::statusTextChanged, this, &CMainFrame::SetStatusText);
    connect(view, &CTintoraProView::commandStateChanged, this, &CMainFrame::UpdateCommandUI);
    connect(view, &CTintoraProView::pageShown, this, &CMainFrame::UpdateHistogram);
    connect(view, &CTintoraProView::displayRefreshed, this, [this, view] { OnDisplayRefreshed(view); });
    // The parameter bar reloads its controls when this view's current parameters change.
    connect(view, &CTintoraProView::currentParamsChanged, paramBar_, &ParamBar::ReloadControls);
    connect(sub, &QWidget::windowTitleChanged, this, [this, sub] { OnChildTitleChanged(sub); });
    connect(sub, &QObject::destroyed, this, [this, sub] { OnChildDestroyed(sub); });
    // The first window fills the area; later ones follow the active one.
    QMdiSubWindow* active = mdiArea_->activeSubWindow();
    // The window and its tab are appended together, so tab index i always names tabWindows_[i];
    // OnChildDestroyed removes both at the same index.
    tabWindows_.append(sub);
    tabs_->addTab(sub->windowTitle());
    mdiArea_->addSubWindow(sub);
    // active was taken before addSubWindow. The new window is maximised when there was no active
    // window or the active one was maximised; otherwise it keeps the area's default placement.
    if (!active || active->isMaximized())
        sub->setWindowState(Qt::WindowMaximized);
    return sub;
}

void CMainFrame::OnChildTitleChanged(QMdiSubWindow* window)
{
    // Finds the tab by the window's position in tabWindows_; a window not in the list changes no
    // tab.
    const int index = int(tabWindows_.indexOf(window));
    if (index >= 0)
        tabs_->setTabText(index, window->windowTitle());
    // Also brings the tab selection back in line with the active window.
    const int active = int(tabWindows_.indexOf(mdiArea_->activeSubWindow()));
    if (active >= 0 && tabs_->currentIndex() != active)
        tabs_->setCurrentIndex(active);
}

void CMainFrame::OnChildDestroyed(QMdiSubWindow* window)
{
    if (closingDown_)
        return;  // the main window itself is going
    // Drops the window and its tab at the same index, keeping the two lists aligned.
    const int index = int(tabWindows_.indexOf(window));
    if (index >= 0) {
        tabWindows_.removeAt(index);
        tabs_->removeTab(index);
    }
    // Queued: the area still lists the window while it is being destroyed.
    QTimer::singleShot(0, this, [this] {
        // With no active page window left, the histogram and the position and size panes are
        // cleared.
        if (!mdiArea_->activeSubWindow()) {
            UpdateHistogram(nullptr);
            SetStatusText(kPaneFolderPosition, QString());
            SetStatusText(kPanePageSize, QString());
        }
        // A panel left without a view is given the active one, if any.
        if (!thumbnails_->View())
            thumbnails_->SetView(ActiveView());
        UpdateCommandUI();
    });
}

void CMainFrame::OnTabClicked(int index)
{
    // tabBarClicked gives -1 for a click beside the tabs, which is ignored here along with any
    // index past the list.
    if (index < 0 || index >= tabWindows_.size())
        return;
    if (tabs_->currentIndex() != index)
        tabs_->setCurrentIndex(index);
    mdiArea_->setActiveSubWindow(tabWindows_[index]);
}

void CMainFrame::OnSubWindowActivated(QMdiSubWindow* window)
{
    // The matching tab is selected even when the same window is activated again.
    const int tab = int(tabWindows_.indexOf(window));
    if (tab >= 0 && tabs_->currentIndex() != tab)
        tabs_->setCurrentIndex(tab);
    // A repeat activation, null twice included, stops here, so views see Activate calls only on a
    // real change.
    if (lastActive_ == window)
        return;
    // The previously active view is told it lost activation before the new one gains it.
    if (lastActive_)
        if (auto* old = qobject_cast<CTintoraProView*>(lastActive_->widget()))
            old->Activate(false);
    lastActive_ = window;
    if (window) {
        const int index = int(tabWindows_.indexOf(window));
        if (index >= 0 && tabs_->currentIndex() != index)
            tabs_->setCurrentIndex(index);
        if (auto* view = qobject_cast<CTintoraProView*>(window->widget()))
            view->Activate(true);
    }
    // Null also while the program is in the background: the panel keeps its
    // window then.
    if (CTintoraProView* view = ActiveView())
        thumbnails_->SetView(view);
    UpdateCommandUI();
}

CTintoraProView* CMainFrame::ActiveView() const
{
    // activeSubWindow is null while another top-level window has focus. currentSubWindow still
    // names the last active one, so commands still reach it.
    QMdiSubWindow* sub = mdiArea_->activeSubWindow();
    if (!sub)
        sub = mdiArea_->currentSubWindow();
    return sub ? qobject_cast<CTintoraProView*>(sub->widget()) : nullptr;
}

QList<CTintoraProView*> CMainFrame::AllViews() const
{
    QList<CTintoraProView*> views;
    // Sub-windows whose widget is not a page view are skipped.
    for (QMdiSubWindow* sub : mdiArea_->subWindowList())
        if (auto* view = qobject_cast<CTintoraProView*>(sub->widget()))
            views.append(view);
    return views;
}

void CMainFrame::UpdateHistogram(const CDibImage* page)
{
    // A null page is passed on as it is; OnChildDestroyed uses this when the last window goes.
    if (histogram_)
        histogram_->Update(page);
}

void CMainFrame::OnDisplayRefreshed(CTintoraProView* view)
{
    // Only the active view feeds the histogram. When there is just one view, it feeds the
    // histogram even while inactive, e.g. with the program in the background.
    if (ActiveView() == view || AllViews().size() == 1)
        UpdateHistogram(view->DisplayPage().get());
}

// ---- the parameter bar ----

void CMainFrame::PostParamToViews(int number, int value)
{
    // number is the bar's control number, turned into a parameter slot by SlotAt.
    const ParamIndex slot = SlotAt(number);
    // When ParamsPerWindow is set, only the active view takes the change; otherwise every open
    // view does.
    if (ParamsPerWindow) {
        if (CTintoraProView* view = ActiveView())
            view->PostParamChanged(slot, value);
    } else {
        for (CTintoraProView* view : AllViews())
            view->PostParamChanged(slot, value);
    }
}

void CMainFrame::OnParamsScopeChanged()
{
    // Every view except the active one is told the scope changed.
    CTintoraProView* active = ActiveView();
    for (CTintoraProView* view : AllViews())
        if (view != active)
            view->PostParamsScopeChanged();
}

void CMainFrame::OnCropSetupRequested()
{
    // Without an active view, the request is dropped.
    if (CTintoraProView* view = ActiveView())
        paramBar_->OpenCropDialog(view->GetDocument()->Folder(), view->GetDocument()->PathName());
}

// ---- floating windows and dialogs ----

void CMainFrame::OnToggleParamBar()
{
    if (!paramBar_)
        return;
    if (paramBar_->isVisible()) {
        paramBar_->hide();
    } else {
        paramBar_->show();
        // repaint paints the bar at once rather than at the next pass of the event loop.
        paramBar_->repaint();
    }
}

void CMainFrame::PlaceFloatingWindows()
{
    // The area's rectangle in screen coordinates, since the floating windows are placed on the
    // screen.
    const QRect client(mdiArea_->mapToGlobal(QPoint(0, 0)), mdiArea_->size());
    if (paramBar_) {
        paramBar_->adjustSize();
        const QSize bar = paramBar_->frameGeometry().size();
        // Centred horizontally, resting on the area's bottom edge. With the area at x 100, 1000
        // wide, bottom 799, and a 400×80 bar, the bar goes to (400, 720).
        paramBar_->move(client.left() + (client.width() - bar.width()) / 2, client.bottom() + 1 - bar.height());
        paramBar_->show();
        paramBar_->repaint();
    }
    if (histogram_) {
        histogram_->adjustSize();
        // Flush with the area's right edge and top: right() is one pixel inside the edge, hence
        // the +1.
        histogram_->move(client.right() + 1 - histogram_->frameGeometry().width(), client.top());
    }
    UpdateCommandUI();
}

void CMainFrame::OnToggleHistogram()
{
    if (!histogram_)
        return;
    if (histogram_->isVisible()) {
        histogram_->hide();
        return;
    }
    // Top right corner of the client area, unless the reader moved it.
    if (!histogramPlaced_) {
        // topRight() of a rectangle lies one pixel inside its right edge, hence the +1. For a
        // 1000-wide area and a 300-wide histogram, x is 999 - 300 + 1 = 700 relative to the area.
        const QPoint topRight = mdiArea_->mapToGlobal(mdiArea_->rect().topRight());
        histogram_->adjustSize();
        histogram_->move(topRight.x() - histogram_->frameGeometry().width() + 1, topRight.y());
        histogramPlaced_ = true;
    }
    histogram_->show();
    // Filled with the active page at once rather than waiting for the next refresh.
    if (CTintoraProView* view = ActiveView())
        histogram_->Update(view->DisplayPage().get());
}

void CMainFrame::OnShowOrder()
{
    std::vector<CDirManager*> lists;
    // The dialog gets the folder list of every open document.
    for (CTintoraProDoc* doc : TheApp().Documents())
        lists.push_back(&doc->Folder());
    ShowOrderDlg dialog(lists, this);
    dialog.exec();
}

void CMainFrame::OnBatchConvert()
{
    // The dialog edits CurrentParams directly; the bar then tells the views
    // what changed.
    if (paramBar_)
        paramBar_->KeepBatchCopy();
    {
        BatchDlg dialog(this);
        connect(&dialog, &BatchDlg::currentParamsChanged, paramBar_, &ParamBar::ReloadControls);
        // The dialog's help request opens the same help file as the menu command.
        connect(&dialog, &BatchDlg::helpRequested, this, [this] { RunCommand(ID_HELP_FINDER); });
        dialog.exec();
    }
    if (paramBar_)
        paramBar_->RefreshAfterBatch();
}

void CMainFrame::OnAutoPlaySetup()
{
    AutoPlayDlg dialog(this);
    dialog.exec();
}

void CMainFrame::OnCustomizeToolbar()
{
    CCustomizeDialog dialog(LoadToolbarStyle(), this);
    // Cancel leaves both the stored style and the toolbar as they were.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Saved before ApplyToolbar, which reads the style back from the store.
    SaveToolbarStyle(dialog.Result());
    ApplyToolbar();
}

void CMainFrame::OnCloseAll()
{
    mdiArea_->closeAllSubWindows();
}

void CMainFrame::OnHelp()
{
    // Beside the program (portable), in the data folder of the prefix the
    // program runs from (a package or an install moved elsewhere), then in
    // the data folder it was built for.
    const QDir programDir(QCoreApplication::applicationDirPath());
    // The three places are tried in turn, and the first that exists wins.
    QString help = programDir.filePath(QStringLiteral("Tintora.htm"));
    if (!QFileInfo::exists(help))
        help = programDir.filePath(QStringLiteral("../share/tintora/Tintora.htm"));
    if (!QFileInfo::exists(help))
        help = QDir(QStringLiteral(TINTORA_DATA_DIR)).filePath(QStringLiteral("Tintora.htm"));
    if (!QFileInfo::exists(help)) {
        AppMessageBox(this, tr("抱歉，找不到帮助文件Tintora.htm。\n请下载完整的ZIP文件。"));
        return;
    }
    // Opened with the desktop's handler for the file.
    QDesktopServices::openUrl(QUrl::fromLocalFile(help));
}

void CMainFrame::OnAbout()
{
    AboutDlg dialog(this);
    dialog.exec();
}

// ---- opening files ----

void CMainFrame::OnFileOpen()
{
    QString start;
    // The dialog starts at the active document's path when it has one, otherwise at the first
    // remembered folder.
    if (CTintoraProView* view = ActiveView(); view && !view->GetDocument()->PathName().isEmpty())
        start = view->GetDocument()->PathName();
    else
        start = QString::fromStdString(FolderMemory[0]);
    CImageFileMultSel dialog(this, tr("选择文件"), start);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A page file opens as chosen; an archive where the reader left it.
    for (const QString& file : dialog.selectedFiles())
        TheApp().OpenDocumentFile(file,
                                  CDirManager::IsArchiveFile(file.toStdString()) ? Reopen::WhereLeft : Reopen::Exactly);
}

// Returns the view opened, or null when nothing could be opened.
CTintoraProView* CMainFrame::OpenDropped(const QString& path)
{
    const QFileInfo info(path);
    // A folder opens its first image file as found by FirstFileFinder.
    if (info.isDir()) {
        FirstFileFinder finder;
        std::string found = finder.Run(path.toStdString(), ImagePatterns(), true);
        // A folder of comic archives and no loose pages opens its first archive.
        if (found.empty()) {
            FirstFileFinder archives;
            found = archives.Run(path.toStdString(), ArchivePatterns(), true);
            // A found file that CDirManager does not take for an archive is ignored, and the
            // folder opens nothing.
            if (!found.empty() && !CDirManager::IsArchiveFile(found))
                found.clear();
        }
        if (found.empty())
            return nullptr;
        return TheApp().OpenDocumentFile(QString::fromStdString(found), Reopen::WhereLeft);
    }
    // A path that no longer exists opens nothing.
    if (!info.exists())
        return nullptr;
    return TheApp().OpenDocumentFile(
        path, CDirManager::IsArchiveFile(path.toStdString()) ? Reopen::WhereLeft : Reopen::Exactly);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag that carries URLs is accepted here; dropEvent checks that the first one is a local
    // file.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first URL is used, so a drop of several files opens one.
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    const QString path = urls.first().toLocalFile();
    // After the drop has finished, so the dragging program is not kept waiting.
    QTimer::singleShot(0, this, [this, path] { OpenDropped(path); });
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Returns false so the floating windows still handle their own show and hide.
    if ((watched == paramBar_ || watched == histogram_) &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        UpdateCommandUI();
        return false;
    }
    // The release is consumed even without a view, so the pane never passes it on.
    if (watched == panes_[2] && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (ActiveView())
            QTimer::singleShot(0, this, [this] { RunCommand(ID_GO_TO_PAGE); });
        return true;
    }
    // A double-click on the empty area behind the page windows opens a file.
    if (watched == mdiArea_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Queued, like the page pane's click, so the file dialog opens after the double-click
            // has been handled.
            QTimer::singleShot(0, this, [this] { RunCommand(ID_FILE_OPEN); });
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- full screen ----

void CMainFrame::ToggleFullScreen()
{
    // Entering saves the frame's maximised state and geometry, the status bar's visibility and the
    // active window's maximised state; leaving restores them. The saved values are only valid for
    // the leave that follows an enter.
    QMdiSubWindow* active = mdiArea_->activeSubWindow();
    if (!fullScreen_) {
        wasMaximised_ = isMaximized();
        savedGeometry_ = saveGeometry();
        statusBarWasVisible_ = statusBar()->isVisible();
        statusBar()->hide();
        // The panel is hidden without touching its action, so the reader's choice comes back on
        // leaving.
        thumbnails_->hide();
        // The whole screen shows the page: the windows' scroll bars go where
        // they would lie just beyond the screen's edges, out of sight.
        for (CTintoraProView* view : AllViews())
            view->SetScrollBarsOffScreen(true);
        if (active) {
            childWasMaximised_ = active->isMaximized();
            active->showMaximized();
        }
        showFullScreen();
        fullScreen_ = true;
    } else {
        for (CTintoraProView* view : AllViews())
            view->SetScrollBarsOffScreen(false);
        if (statusBarWasVisible_)
            statusBar()->show();
        // The panel returns only if its action is still ticked.
        thumbnails_->setVisible(thumbnailsAction_->isChecked());
        if (wasMaximised_) {
            showMaximized();
        } else {
            showNormal();
            restoreGeometry(savedGeometry_);
        }
        if (active) {
            if (childWasMaximised_)
                active->showMaximized();
            else
                active->showNormal();
        }
        fullScreen_ = false;
    }
    UpdateCommandUI();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Page windows are closed first, then the recent list is saved and the floating windows are
    // hidden; the close is always accepted.
    mdiArea_->closeAllSubWindows();
    RecentFiles().Save();
    if (paramBar_)
        paramBar_->hide();
    if (histogram_)
        histogram_->hide();
    event->accept();
}

}  // namespace tintora
