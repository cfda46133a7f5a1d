#pragma once

// The command table of the viewer: every menu item, toolbar button and
// accelerator by its numeric id, with its menu text, prompt and keys.

#include <QKeySequence>
#include <QList>
#include <QString>

namespace tintora {

enum CommandId : int {
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_FINDER = 57670,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_MRU_FILE1 = 57616,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_WINDOW_NEW = 57648,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE_HORZ = 57651,
    ID_WINDOW_TILE_VERT = 57652,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_VIEW_PARAMBAR = 32771,
    ID_FIRST_PAGE = 32773,
    ID_LAST_PAGE = 32774,
    ID_FULL_SCREEN = 32777,
    ID_AUTO_PLAY = 32778,
    ID_BATCH_CONVERT = 32779,
    ID_CLOSE_ALL = 32780,
    ID_NEXT_WINDOW = 32781,
    ID_CUSTOMIZE_TOOLBAR = 32782,
    ID_REFRESH_FOLDER = 32786,
    ID_NEXT_PAGE = 32787,
    ID_PREV_PAGE = 32788,
    ID_AUTO_PLAY_SETUP = 32789,
    ID_SHOW_ORDER = 32791,
    ID_BATCH_DPI = 32792,
    ID_VIEW_HISTOGRAM = 32793,
    ID_FIT_TO_WINDOW = 32798,
    ID_CORNER_TOP_LEFT = 32806,
    ID_CORNER_BOTTOM_LEFT = 32807,
    ID_CORNER_TOP_RIGHT = 32813,
    ID_CORNER_BOTTOM_RIGHT = 32814,
    ID_SINGLE_KEY_BROWSE = 32816,
    // Reading modes (submenu "阅读方式" of the view menu).
    ID_READ_RIGHT_TO_LEFT = 32840,
    ID_TWO_PAGE = 32841,
    ID_COVER_ALONE = 32842,
    ID_SHIFT_PAIRING = 32843,
    ID_FIT_WIDTH = 32844,
    ID_FIT_HEIGHT = 32845,
    ID_ZOOM_IN = 32846,
    ID_ZOOM_OUT = 32847,
    ID_WHEEL_TURNS = 32848,
    ID_CENTRE_PAGE = 32849,
    ID_GO_TO_PAGE = 32850,
};

// Status bar pane ids.
inline constexpr int kPaneFolderPosition = 32790;
inline constexpr int kPanePageSize = 32794;

// Posted to the views by the parameter bar.
inline constexpr int WM_PARAM_CHANGED = 1035;         // slot, value
inline constexpr int WM_PARAMS_SCOPE_CHANGED = 1036;  // none

struct CommandInfo {
    int id;
    const char* menuText;  // UTF-8; "\t" separates the shown key
    const char* prompt;    // UTF-8; status-bar prompt, "\n", tool tip
};

// Every command, in no particular order.
const QList<CommandInfo>& CommandTable();
// The entry of `id`, or null.
const CommandInfo* FindCommand(int id);
QString MenuText(int id);      // the menu text with its "\t" key hint
QString StatusPrompt(int id);  // the part before "\n"
QString ToolTipText(int id);   // the part after "\n"
QString ButtonText(int id);    // the menu text without '&' and key hint (for text buttons)
// The physical keys of a command (accelerator table). The typed characters
// '+', '.', ',' and '-' are not here: the view handles them by character.
QList<QKeySequence> CommandShortcuts(int id);

// Toolbar order; 0 is a separator.
const QList<int>& ToolbarLayout();

}  // namespace tintora
