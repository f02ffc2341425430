/*
 * Draws the main menu and turns keys into moves between categories, setting changes, the list
 * browser or the program's end. MenuLoop keeps its state in Settings and, before each wait for a
 * key, redraws just the bar, the status values and the message, so the rest of the screen must be
 * up already. The key handlers therefore change values and draw nothing themselves, apart from the
 * help page.
 */
#include <string>

#include "artshow/artshow.h"
#include "pc/machine.h"

namespace artshow {
namespace {

// Lines count from 1, so `lines` must hold at least `count` + 1 entries; entry 0 is not written.
void WriteStoredLines(const std::vector<std::string>& lines, int count) {
  const int con = OpenConsoleChannel();
  for (int i = 1; i <= count; ++i) {
    WriteConsoleChannel(con, lines[i]);
    WriteConsoleChannel(con, "\r\n");
  }
  CloseConsoleChannel(con);
}

void PutItem(int item) {
  PutTextAt(2, kArtCategories[item].menu_column, kArtCategories[item].menu_text);
}

}  // namespace

void DrawMainScreen() { WriteStoredLines(Tables.ViewerMenuLines, kMenuLineCount); }

void DrawHelpScreen() { WriteStoredLines(Tables.ViewerHelpLines, kHelpLineCount); }

void DrawStatusValues(int speed, int resolution) {
  SetColours(0, 7);
  // The space wipes the old second digit when speed 10 becomes 9.
  PutTextAt(46, 30, std::to_string(speed) + " ");
  PutTextAt(46, 51, "80");
  PutTextAt(46, 54, std::to_string(25 * resolution));
}

void DrawMenuBar(int category, int speed, int resolution) {
  SetColours(15, 7);
  for (int item : {1, 2, 3, 5, 6, 7}) PutItem(item);
  SetColours(Options.Pictures ? 15 : 8, 7);
  PutItem(kRipCategory);
  // Leaves black on grey set, which the highlight below relies on; drawn earlier, the selected
  // item would look like the others.
  DrawStatusValues(speed, resolution);
  PutItem(category);  // black on the grey bar is the highlight
  // Null leaves the row as it is. The texts and the blanks are all 23 characters, so each covers
  // the one before.
  const char* message = nullptr;
  switch (category) {
    case kLogoCategory:
    case kLitCategory: message = "                       "; break;
    case kVgaCategory:
      message = Options.Pictures ? "                       " : "VGA support coming soon";
      break;
    case kRipCategory:
      message = Options.Pictures ? "                       " : "RIP support coming soon";
      break;
    default: break;
  }
  // Empty lists are not left unexplained.
  if (State.folder_unreadable &&
      (Options.Pictures || (category != kVgaCategory && category != kRipCategory)))
    message = "Cannot read the folder ";
  if (message != nullptr) {
    SetColours(12, 0);
    PutTextAt(8, 30, message);
    SetColours(15, 7);
  }
}

void ShowHelp() {
  pc::Machine& m = pc::TheMachine();
  pc::Video& v = m.video();
  // Help is drawn over a copy on page 1, so going back to page 0 restores the menu without a
  // redraw.
  v.CopyPage(0, 1);
  v.SetCursor(1, v.cursor(0));
  v.SetWritePage(1);
  v.SetActivePage(1);
  const std::string blank_row(80, ' ');
  for (int row = 8; row <= 44; ++row) PutTextAt(row, 1, blank_row);
  MoveTo(8, 1);
  DrawHelpScreen();
  WaitKey();
  v.SetWritePage(0);
  v.SetActivePage(0);
}

bool IsSettingsKey(const std::string& key) {
  return key == Tables.KeyF1 || key == Tables.KeyF2 || key == Tables.KeyF3;
}

void ActOnSettingsKey(const std::string& key) {
  if (key == Tables.KeyF1) {
    ShowHelp();
  } else if (key == Tables.KeyF2) {
    // Counts down and wraps: 2, 1, then 10.
    if (--Settings.Speed == 0) Settings.Speed = 10;
  } else if (key == Tables.KeyF3) {
    Settings.Resolution = Settings.Resolution == 1 ? 2 : 1;
  }
}

void MenuLoop() {
  for (;;) {
    DrawMenuBar(Settings.SelectedCategory, Settings.Speed, Settings.Resolution);
    std::string key;
    for (;;) {
      key = WaitKey();
      if (key == Tables.KeyLeft || key == Tables.KeyRight || IsSettingsKey(key) || key == "\r")
        break;
    }
    if (key == Tables.KeyLeft) {
      // Stops at the ends instead of wrapping: 1 drops to 0 and is put back to 1.
      if (--Settings.SelectedCategory == 0) Settings.SelectedCategory = 1;
    } else if (key == Tables.KeyRight) {
      if (++Settings.SelectedCategory == 8) Settings.SelectedCategory = 7;
    } else if (IsSettingsKey(key)) {
      ActOnSettingsKey(key);
    } else if (Settings.SelectedCategory <= kCategoryCount) {
      ListBrowser(Settings.SelectedCategory);
    } else {
      ExitWipe();
      SetScreenRows(25);
      ExitCredit();
      pc::TheMachine().Exit(0);
    }
  }
}

}  // namespace artshow
