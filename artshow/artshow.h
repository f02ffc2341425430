// The art-pack viewer: its global state and its procedures, in the order the program uses them.
// Tables are indexed from 1; slot 0 exists and is never used.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace artshow {

// ---- tables.cpp: fixed tables and the global state
// ----------------------------------------------------------------

inline constexpr int kCategoryCount = 6;  // ArtCategory 1-6; 7 is EXiT
inline constexpr int kExitItem = 7;
inline constexpr int kAnsiCategory = 1, kLogoCategory = 2, kVgaCategory = 3, kRipCategory = 4,
                     kLitCategory = 5, kInfoCategory = 6;
inline constexpr int kMaxEntries = 150;  // the largest category's last slot

struct ArtCategoryInfo {
  const char* menu_text;
  int menu_column;  // on row 2
  const char* list_title;
  const char* patterns[2];  // the second may be null
  int last_slot;            // FileNames slots 1..last_slot
};
extern const ArtCategoryInfo kArtCategories[kExitItem + 1];
// With --all-files, the scene's other files, scanned after a category's own patterns.
inline constexpr int kMoreFilePatterns = 8;
extern const char* const kAllFilesPatterns[kCategoryCount + 1][kMoreFilePatterns];
// Art stored as cells rather than as a byte stream: listed, but nothing here can draw it yet.
extern const char* const kCellArtExtensions[];

// Pause after each played line, in rounds of the counting loop, by Speed 1-10.
extern const std::int32_t kPlaybackDelay[11];
// One round of the playback loop and one count of the closing show, as host time. Chosen so
// that Speed 1 is about 40 ms a line and the closing show lasts about three seconds.
inline constexpr std::uint64_t kPlaybackRoundUs = 2;
inline constexpr std::uint64_t kExitCountUs = 500;

// The start of a first line that carries the artist and the description; the reader drops
// such lines wherever they stand.
inline constexpr std::string_view kHeaderMark = "\x1b[0;30mSHOW";
// A file's header read stops after this many bytes whatever the file holds (a run of NULs, a
// device behind a link): a header is a first line of a few hundred bytes.
inline constexpr std::uint64_t kHeaderReadBytes = 4096;

inline constexpr int kMenuLineCount = 29;
inline constexpr int kHelpLineCount = 36;
inline constexpr int kReaderLineSlots = 1000;
inline constexpr std::int64_t kReaderMaxBytes = 32767;

// The stored screens as compiled in: the menu lines, then the help lines, each ended by CR LF.
std::string_view StoredMenuScreen();
std::string_view StoredHelpScreen();

// ---- global state ----------------------------------------------------------------------------

struct ViewerSettings {
  std::int16_t Resolution = 1;  // playback: 1 = 80x25, 2 = 80x50
  std::int16_t Speed = 10;      // 1-10, 10 fastest
  std::int16_t SelectedCategory = 1;
};

struct ArtCatalogue {
  // FileNames[c][0..last_slot]; the slot after the last name holds the empty end mark.
  std::array<std::vector<std::string>, kCategoryCount + 1> FileNames;
  std::array<std::int16_t, kCategoryCount + 1> FileCount{};
  // [entry 0-150][category 0-6]
  std::vector<std::array<std::string, kExitItem>> ArtistTable;
  std::vector<std::array<std::string, kExitItem>> DescriptionTable;
  std::uint64_t bytes_read = 0;  // by the header reads; for the start-up benchmark
};

struct ViewerTables {
  std::vector<std::string> ViewerMenuLines;  // 0-29
  std::vector<std::string> ViewerHelpLines;  // 0-36
  std::vector<std::string> ReaderLines;      // 0-1000
  std::string KeyUp, KeyDown, KeyLeft, KeyRight, KeyF1, KeyF2, KeyF3;
};

struct ViewerState {
  bool AnsiDriverPresent = false;
  std::int16_t ListFirst = 1;
  std::int16_t ListLimit = 1;
  std::array<std::uint8_t, 44> SearchArea{};
  int printer_handle = -1;         // LPT1, opened on the first print and kept open
  bool folder_unreadable = false;  // a search was refused: the lists are empty for that
};

// What the command line chose; StartUp leaves it alone.
struct ViewerOptions {
  bool AllFiles = false;   // --all-files
  std::uint32_t Baud = 0;  // --baud: playback paced by bytes at this many bits a second
  bool Pictures = false;   // --pictures: GIF pictures and RIPscrip scenes shown
};
inline constexpr std::uint32_t kMinBaud = 300, kMaxBaud = 115200;

extern ViewerOptions Options;
extern ViewerSettings Settings;
extern ArtCatalogue Catalogue;
extern ViewerTables Tables;
extern ViewerState State;

// ---- catalogue.cpp: start-up and the art catalogue ------------------------------------------

// The program: start-up to exit. It never returns; it ends through the machine's Exit.
[[noreturn]] void ArtShowMain();
// Everything before the first screen; the tests and the start-up benchmark call it alone.
void StartUp();
void BuildCatalogue();
std::string FindFile(std::string_view pattern);
bool AnsiDriverInstalled();
// Splits a first line into artist and description when it carries the header.
bool ParseArtHeader(std::string_view line, std::string& artist, std::string& description);

// The part of a file name after its last full stop, in upper case.
std::string ExtensionOf(std::string_view name);
bool IsCellArt(std::string_view name);
// The category a file of this name is listed in (0: none).
int CategoryOf(std::string_view name);
// How a file given on the command line is shown: played, read, shown as a picture (with
// --pictures), shown whole as cell art (with --all-files), or not at all (0).
inline constexpr int kPlayOneFile = 1, kReadOneFile = 2, kShowOnePicture = 3, kShowOneCellArt = 4;
int OneFileDisplay(std::string_view name);
// One file given on the command line: played or read as if chosen from its list, then the end.
[[noreturn]] void ShowOneFile(const std::string& name);

// ---- screen.cpp: positioned output and keys -------------------------------------------------

void SetColours(int fg, int bg);
void MoveTo(int row, int col);
// Writes the bytes as glyphs from the cursor on in the current colours, stopping at column 80;
// the cursor ends behind the text. Control bytes are shown, never acted on.
void PutText(std::string_view text);
void PutTextAt(int row, int col, std::string_view text);
void PrintCentred(std::string_view text);
void SetScreenRows(int rows);  // 25 or 50; nothing happens when the screen has them already
void Beep();                   // 1500 Hz, one tick
// The BIOS's blink/intensity toggle (10h, 1003h): off, attribute bit 7 is a bright background.
void SetBlinking(bool on);
std::string WaitKey();  // waits for a key; an extended key is two bytes
bool KeyTest();         // is a key waiting?
// The console channel: "con" in raw mode, or the viewer's own interpreter without a driver.
int OpenConsoleChannel();
void WriteConsoleChannel(int handle, std::string_view bytes);
void CloseConsoleChannel(int handle);

// ---- mainscreen.cpp: main screen, menu bar, help ---------------------------------------------

void LoadStoredLines();
void DrawMainScreen();
void DrawHelpScreen();
void DrawMenuBar(int category, int speed, int resolution);
void ShowHelp();
// F1, F2 and F3 do the same on the menu bar and in the file list.
bool IsSettingsKey(const std::string& key);
void ActOnSettingsKey(const std::string& key);
[[noreturn]] void MenuLoop();
void DrawStatusValues(int speed, int resolution);

// ---- filelist.cpp ----------------------------------------------------------------------------

void ListBrowser(int category);
void DrawListPage(int category);
void ClearList();

// ---- player.cpp ------------------------------------------------------------------------------

void PlayAnsiFile(const std::string& file_name, int resolution, int speed);
// A piece of cells (binary text, XBin, ArtWorx, iCE Draw, TundraDraw) shown whole in its own
// colours, scrolled with the cursor keys; any other key ends it, as playback ends.
void ShowCellArt(const std::string& file_name, int resolution);

// ---- pictures.cpp: --pictures ----------------------------------------------------------------

// The picture or the scene in its graphics mode until a key, then text mode as it was left; a
// file that cannot be shown beeps as the list does.
void ShowGifFile(const std::string& file_name);
void ShowRipFile(const std::string& file_name);

// ---- reader.cpp ------------------------------------------------------------------------------

void ReadTextFile(const std::string& file_name);
// A piece's SAUCE record and its comments in the reader; a beep when it has none.
void ShowSauceText(const std::string& file_name);
void ScrollTextView(const std::vector<std::string>& lines, int line_count, int attribute,
                    int first_row, int first_col, int last_row, int last_col);

// ---- exitseq.cpp -----------------------------------------------------------------------------

void ExitWipe();
void ExitCredit();

}  // namespace artshow
