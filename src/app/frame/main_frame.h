#pragma once

// The main window: menus, toolbar, status bar with the window tabs, the area
// holding the page windows, and the two floating windows. It is the one
// place that knows them all: it connects the signals of the page windows,
// their documents, the floating windows, the dialogs it opens and the
// recent-file list to what it shows.

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTabBar;
class QToolBar;

namespace tintora {

class AutoTrimOption;
class LanguageOption;
class CDibImage;
class CHistogramDlg;
class ParamBar;
class CTintoraProDoc;
class CTintoraProView;
class ThumbnailPanel;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    // Sets the text of the status pane with `paneId` (0 = prompts); null empties.
    void SetStatusText(int paneId, const QString& text);
    QString StatusText(int paneId) const;
    void UpdateHistogram(const CDibImage* page);
    ParamBar* ParameterBar() const { return paramBar_; }
    CHistogramDlg* Histogram() const { return histogram_; }

    QMdiArea* ClientArea() const { return mdiArea_; }
    QTabBar* WindowTabs() const { return tabs_; }
    QToolBar* ToolBar() const { return toolBar_; }
    QAction* Action(int commandId) const { return actions_.value(commandId); }
    AutoTrimOption* AutoTrim() const { return autoTrim_; }
    // The thumbnails panel and its item of the 查看 menu.
    ThumbnailPanel* Thumbnails() const { return thumbnails_; }
    QAction* ThumbnailsAction() const { return thumbnailsAction_; }
    // Runs a command as its menu item would.
    void RunCommand(int commandId);

    // The page window that has the focus, or null.
    CTintoraProView* ActiveView() const;
    QList<CTintoraProView*> AllViews() const;
    // Wraps `view` in a new child window.
    QMdiSubWindow* AddChildWindow(CTintoraProView* view);

    // Menus, check marks and enabled states after a change. The menus are
    // changed in place, never rebuilt, so a menu the reader has open stays.
    void UpdateCommandUI();
    // The recent-file entries of the File menu from the list as it stands.
    void RebuildRecentFiles();
    // Opens the recent file of entry `index`; an entry that fails to open
    // leaves the list.
    void OpenRecentFile(int index);
    bool FullScreen() const { return fullScreen_; }
    void ToggleFullScreen();
    // Parameter bar centred on the bottom of the client area and shown; the
    // histogram at its top right, hidden.
    void PlaceFloatingWindows();

    // File Open: shows the open-file dialog and opens every chosen file.
    void OnFileOpen();
    // A dropped folder opens its first page (subfolders searched too), or
    // its first archive when it holds no loose page; an archive opens where
    // the reader left it. The view, or null when nothing was opened.
    CTintoraProView* OpenDropped(const QString& path);
    // "记住阅读位置" of the view menu.
    QAction* RememberPositionAction() const { return rememberPosition_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    // Gives each menu the items of the state (document open or not, recent files).
    void UpdateMenus();
    void ApplyToolbar();
    void OnSubWindowActivated(QMdiSubWindow* window);
    void OnTabClicked(int index);
    void OnChildTitleChanged(QMdiSubWindow* window);
    void OnChildDestroyed(QMdiSubWindow* window);
    void OnHelp();
    void OnAbout();
    void OnCustomizeToolbar();
    void OnShowOrder();
    void OnAutoPlaySetup();
    void OnBatchConvert();
    void OnToggleParamBar();
    void OnToggleHistogram();
    void OnNewWindow();
    void OnCloseAll();
    // A reading-mode command on the active window.
    void RunReadingCommand(int id, CTintoraProView* view);
    void LayOutPanes();
    // What the parameter bar asks for: a change posted to the views it is
    // for, the per-window mode changed, the crop dialog on the active page.
    void PostParamToViews(int number, int value);
    void OnParamsScopeChanged();
    void OnCropSetupRequested();
    // A window's display page was rendered again: the histogram follows the
    // active window, or the only one.
    void OnDisplayRefreshed(CTintoraProView* view);

    QMdiArea* mdiArea_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QLabel* panes_[4] = {nullptr, nullptr, nullptr, nullptr};
    ParamBar* paramBar_ = nullptr;
    CHistogramDlg* histogram_ = nullptr;
    QHash<int, QAction*> actions_;
    AutoTrimOption* autoTrim_ = nullptr;  // "自动切边" of the view menu
    QAction* rememberPosition_ = nullptr;
    ThumbnailPanel* thumbnails_ = nullptr;
    QAction* thumbnailsAction_ = nullptr;  // "缩略图" of the view menu
    QMenu* fileMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* pagesMenu_ = nullptr;
    QMenu* readingMenu_ = nullptr;        // "阅读方式"
    LanguageOption* language_ = nullptr;  // "语言 / Language" at the end of the view menu
    QAction* languageSeparator_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QAction* separators_[5] = {};    // file menu 0..2, view menu 3..4
    QList<QAction*> recentActions_;  // one per possible entry, shown as many as the list holds
    int recentShown_ = 0;
    QList<QMdiSubWindow*> tabWindows_;  // the child window of each tab
    QPointer<QMdiSubWindow> lastActive_;
    bool fullScreen_ = false;
    bool statusBarWasVisible_ = true;
    bool childWasMaximised_ = false;
    QByteArray savedGeometry_;
    bool wasMaximised_ = false;
    bool histogramPlaced_ = false;
    bool closingDown_ = false;  // set by the destructor: child windows going then change nothing
};

// The child window holding `widget`, or null.
QMdiSubWindow* SubWindowOf(QWidget* widget);

}  // namespace tintora
