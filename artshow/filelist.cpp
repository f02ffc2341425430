/*
 * Runs the file list of one category: ten entries at a time, scrolled by the arrow keys and opened
 * by digit. ListBrowser redraws the page on each round, waits for a key it knows and acts on it,
 * until ESC clears the list and returns. The position is kept in State.ListFirst, which is not
 * reset here and so outlives a call. Opening an entry gives the whole screen to a viewer, after
 * which the main screen is drawn again.
 */
#include <string>

#include "artshow/artshow.h"
#include "pc/machine.h"

namespace artshow {
namespace {

// A field is its text cut or padded to the field's width, so nothing passes column 71.
std::string Field(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// An entry outside the table yields the empty string, as do the unused slots behind the last name;
// OpenEntry takes an empty name as no file and beeps.
const std::string& EntryName(int category, int entry) {
  static const std::string kNone;
  const std::vector<std::string>& names = Catalogue.FileNames[category];
  if (entry < 1 || entry >= static_cast<int>(names.size())) return kNone;
  return names[entry];
}

// The artist or the description of an entry: empty past the category's count.
const std::string& EntryText(const std::vector<std::array<std::string, kExitItem>>& table,
                             int entry, int category) {
  static const std::string kNone;
  if (entry < 1 || entry > Catalogue.FileCount[category] || entry >= static_cast<int>(table.size()))
    return kNone;
  return table[entry][category];
}

void OpenEntry(int category, int entry, bool sauce) {
  pc::Console& con = pc::TheMachine().console();
  SetColours(7, 0);
  con.ClrScr();
  const std::string& name = EntryName(category, entry);
  // 0 is no real category, so it serves as the case for the SAUCE record, which can be asked for
  // in each of them.
  if (sauce) category = 0;
  switch (category) {
    case 0:
      if (!name.empty())
        ShowSauceText(name);
      else
        Beep();
      break;
    case kAnsiCategory:
    case kLogoCategory:
      if (name.empty())
        Beep();
      else if (IsCellArt(name))
        ShowCellArt(name, Settings.Resolution);
      else
        PlayAnsiFile(name, Settings.Resolution, Settings.Speed);
      break;
    case kLitCategory:
    case kInfoCategory:
      if (!name.empty())
        ReadTextFile(name);
      else
        Beep();
      break;
    case kVgaCategory:
      if (Options.Pictures && !name.empty())
        ShowGifFile(name);
      else
        Beep();
      break;
    case kRipCategory:
      if (Options.Pictures && !name.empty())
        ShowRipFile(name);
      else
        Beep();
      break;
    default: Beep(); break;
  }
  con.ClrScr();
  // A viewer may leave another row count behind, while the list and its help line reach down to
  // row 41.
  SetScreenRows(50);
  DrawMainScreen();
}

}  // namespace

// Ten rows are written even when fewer entries remain, so blank fields wipe what the previous page
// showed. The fields cover columns 10-21, 23-40 and 42-71; columns 22 and 41 are left untouched.
void DrawListPage(int category) {
  SetColours(0, 7);
  for (int k = 0; k <= 9; ++k) {
    const int e = State.ListFirst + k;
    const bool listed = e >= 1 && e <= Catalogue.FileCount[category];
    PutTextAt(24 + k, 10, Field(listed ? EntryName(category, e) : std::string(), 12));
    PutTextAt(24 + k, 23, Field(EntryText(Catalogue.ArtistTable, e, category), 18));
    PutTextAt(24 + k, 42, Field(EntryText(Catalogue.DescriptionTable, e, category), 30));
  }
  DrawStatusValues(Settings.Speed, Settings.Resolution);
}

void ClearList() {
  SetColours(0, 7);
  for (int row = 24; row <= 33; ++row) {
    PutTextAt(row, 10, std::string(12, ' '));
    PutTextAt(row, 23, std::string(18, ' '));
    PutTextAt(row, 42, std::string(30, ' '));
  }
}

namespace {

// Bytes 18h and 19h are the up and down arrows of the PC character set. The text is 50 characters
// long, the width that is blanked when the list is left; keep the two equal.
constexpr std::string_view kListHelp = "0-9 = View  ESC = Return to menu  \x18 = Up  \x19 = Down";

// The help line's place holds `text` alone.
void PutListHelp(std::string_view text) {
  MoveTo(41, 1);
  PrintCentred(std::string(kListHelp.size(), ' '));
  MoveTo(41, 1);
  PrintCentred(text);
}

// The length test keeps out extended keys, which are two bytes.
bool IsDigitKey(const std::string& key) {
  return key.size() == 1 && key[0] >= '0' && key[0] <= '9';
}

}  // namespace

void ListBrowser(int category) {
  SetColours(15, 0);
  MoveTo(41, 1);
  PrintCentred(kListHelp);
  for (;;) {
    SetColours(12, 0);
    MoveTo(18, 1);
    PrintCentred(kArtCategories[category].list_title);
    // The last first entry that still fills the page: 25 files give 16, showing 16-25. With fewer
    // than ten files the result is zero or less and becomes 1.
    State.ListLimit = static_cast<std::int16_t>(Catalogue.FileCount[category] - 9);
    if (State.ListLimit <= 0) State.ListLimit = 1;
    DrawListPage(category);
    std::string key;
    for (;;) {
      key = WaitKey();
      if (key == Tables.KeyUp || key == Tables.KeyDown || IsSettingsKey(key) || key == "\x1b" ||
          IsDigitKey(key) || (Options.AllFiles && (key == "s" || key == "S")))
        break;
    }
    bool sauce = false;
    if (key == "s" || key == "S") {
      // The next digit shows that row's record instead of the file.
      SetColours(15, 0);
      PutListHelp("SAUCE record of which file? 0-9, other keys = back");
      key = WaitKey();
      PutListHelp(kListHelp);
      // Any other key drops the request, and the page is drawn afresh. A digit falls through to
      // the last branch below, with sauce set.
      if (!IsDigitKey(key)) continue;
      sauce = true;
    }
    if (key == Tables.KeyUp) {
      if (--State.ListFirst <= 0) {
        State.ListFirst = 1;
        Beep();
      }
    } else if (key == Tables.KeyDown) {
      // The step is taken first and then undone at the limit, so ListFirst stays within the list
      // and the beep marks the end.
      if (++State.ListFirst > State.ListLimit) {
        State.ListFirst = State.ListLimit;
        Beep();
      }
    } else if (IsSettingsKey(key)) {
      ActOnSettingsKey(key);
    } else if (key == "\x1b") {
      SetColours(15, 0);
      MoveTo(41, 1);
      PrintCentred(std::string(50, ' '));
      MoveTo(18, 1);
      PrintCentred(std::string(11, ' '));
      ClearList();
      return;
    } else {
      // Keys 1-9 pick the first nine rows and 0 the tenth: with ListFirst at 5, key 1 opens entry
      // 5 and key 0 entry 14.
      const int n = key[0] == '0' ? 10 : key[0] - '0';
      OpenEntry(category, State.ListFirst - 1 + n, sauce);
    }
  }
}

}  // namespace artshow
