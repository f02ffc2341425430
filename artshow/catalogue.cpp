#include <algorithm>
#include <cstring>
#include <optional>

#include "artshow/artshow.h"
#include "artshow/linereader.h"
#include "artshow/sauce.h"
#include "pc/dos_names.h"
#include "pc/machine.h"

namespace artshow {

namespace {

// The mark is 11 bytes long, so the artist fills the 18 bytes at offsets 11 to 28 and the
// description starts at offset 29.
constexpr std::size_t kArtistEnd = 29;  // artist in characters 12-29
// A header line has no length limit, but one file must not cost megabytes at start-up: what
// follows this many bytes of the first line is not read.
constexpr std::size_t kHeaderKeepBytes = kArtistEnd + 255;
constexpr std::size_t kHeaderBlockBytes = 512;

// The first line as far as the header can need it, and the SAUCE record: open, one read for
// the record, as few as the line needs (mostly one), close.
std::string ExamineFile(const std::string& name, std::optional<SauceRecord>& sauce) {
  pc::Dos& dos = pc::TheMachine().dos();
  int handle = -1;
  if (dos.Open(name, pc::OpenMode::kRead, handle) != pc::dos::kOk) return {};
  std::uint64_t size = 0;
  sauce = ReadSauce(dos, handle, false, &size);
  // Reading stops at the file's own end, so that a short file costs no read that finds nothing.
  const std::uint64_t bound = std::min(kHeaderReadBytes, sauce ? sauce->content_bytes : size);
  DosFileSource source(dos, handle);
  std::uint64_t bytes = 0;
  std::string line = ReadLineStart(source, kHeaderKeepBytes, bound, kHeaderBlockBytes, &bytes);
  Catalogue.bytes_read += bytes;
  dos.Close(handle);
  return line;
}

void ScanCategory(int c) {
  const ArtCategoryInfo& info = kArtCategories[c];
  std::vector<std::string>& names = Catalogue.FileNames[c];
  const int last = info.last_slot;
  int j = 1;
  bool full = false;
  std::vector<const char*> patterns(std::begin(info.patterns), std::end(info.patterns));
  if (Options.AllFiles)
    patterns.insert(patterns.end(), std::begin(kAllFilesPatterns[c]),
                    std::end(kAllFilesPatterns[c]));
  for (const char* pattern : patterns) {
    if (pattern == nullptr) continue;
    if (full) break;
    names[j] = FindFile(pattern);
    while (!names[j].empty()) {
      // The slot after the last name holds the end mark: surplus files are left out.
      if (j == last) {
        names[j].clear();
        full = true;
        break;
      }
      ++j;
      names[j] = FindFile("");
    }
  }
  Catalogue.FileCount[c] = static_cast<std::int16_t>(j - 1);
}

void ReadHeaders(int c) {
  for (int i = 1; i <= Catalogue.FileCount[c]; ++i) {
    std::optional<SauceRecord> sauce;
    const std::string line = ExamineFile(Catalogue.FileNames[c][i], sauce);
    std::string& artist = Catalogue.ArtistTable[i][c];
    std::string& description = Catalogue.DescriptionTable[i][c];
    if (ParseArtHeader(line, artist, description) || !sauce) continue;
    // Packs from elsewhere describe their files by the record; the list cuts it as a header.
    artist = sauce->author.empty() ? sauce->group : sauce->author;
    description = sauce->title;
  }
}

// The three letters of a search pattern such as ".\\*.ANS".
std::string_view PatternExtension(const char* pattern) {
  const std::string_view p = pattern;
  return p.substr(p.rfind('.') + 1);
}

// A last line without CR LF is still kept, and a closing CR LF adds no empty line.
std::vector<std::string> SplitStoredLines(std::string_view screen) {
  std::vector<std::string> lines;
  while (!screen.empty()) {
    const std::size_t end = screen.find("\r\n");
    lines.emplace_back(screen.substr(0, end));
    if (end == std::string_view::npos) break;
    screen.remove_prefix(end + 2);
  }
  return lines;
}

// Built from a character list because a C string would end at the leading zero: scan code 72 gives
// the bytes 0 and 72.
std::string ExtendedKeyCode(std::uint8_t scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

}  // namespace

bool ParseArtHeader(std::string_view line, std::string& artist, std::string& description) {
  if (line.size() < kHeaderMark.size() || line.substr(0, kHeaderMark.size()) != kHeaderMark)
    return false;
  artist = std::string(line.substr(kHeaderMark.size(), kArtistEnd - kHeaderMark.size()));
  // A start beyond the end would make substr throw; a line of 29 bytes or fewer has an empty
  // description.
  description = line.size() > kArtistEnd ? std::string(line.substr(kArtistEnd)) : std::string();
  return true;
}

std::string FindFile(std::string_view pattern) {
  pc::Dos& dos = pc::TheMachine().dos();
  dos.SetDta(State.SearchArea.data());
  const int rc = pattern.empty() ? dos.FindNext() : dos.FindFirst(pattern, 0);
  if (rc == pc::dos::kAccessDenied) State.folder_unreadable = true;
  if (rc != pc::dos::kOk) return {};
  const char* name = reinterpret_cast<const char*>(State.SearchArea.data() + pc::dos::kDtaName);
  return std::string(name, strnlen(name, 13));
}

std::string ExtensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return pc::UpperCase(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1));
}

bool IsCellArt(std::string_view name) {
  const std::string ext = ExtensionOf(name);
  for (const char* const* e = kCellArtExtensions; *e != nullptr; ++e)
    if (ext == *e) return true;
  return false;
}

int CategoryOf(std::string_view name) {
  const std::string ext = ExtensionOf(name);
  for (int c = 1; c <= kCategoryCount; ++c) {
    for (const char* pattern : kArtCategories[c].patterns)
      if (pattern != nullptr && ext == PatternExtension(pattern)) return c;
    if (!Options.AllFiles) continue;
    for (const char* pattern : kAllFilesPatterns[c])
      if (pattern != nullptr && ext == PatternExtension(pattern)) return c;
  }
  return 0;
}

bool AnsiDriverInstalled() { return pc::TheMachine().dos().AnsiInstallCheck() == 0xFF; }

void LoadStoredLines() {
  Tables.ViewerMenuLines.assign(kMenuLineCount + 1, {});
  Tables.ViewerHelpLines.assign(kHelpLineCount + 1, {});
  const std::vector<std::string> menu = SplitStoredLines(StoredMenuScreen());
  const std::vector<std::string> help = SplitStoredLines(StoredHelpScreen());
  for (int i = 1; i <= kMenuLineCount && i <= static_cast<int>(menu.size()); ++i)
    Tables.ViewerMenuLines[i] = menu[i - 1];
  for (int i = 1; i <= kHelpLineCount && i <= static_cast<int>(help.size()); ++i)
    Tables.ViewerHelpLines[i] = help[i - 1];
}

void BuildCatalogue() {
  for (int c = 1; c <= kCategoryCount; ++c) {
    ScanCategory(c);
    ReadHeaders(c);
  }
}

namespace {

// Start-up around the catalogue: the tables before it, the key codes and the driver check after.
void StartUpWith(bool catalogue) {
  // Tests run the program many times in one process: every global starts afresh.
  Settings = ViewerSettings{};
  Catalogue = ArtCatalogue{};
  Tables = ViewerTables{};
  State = ViewerState{};
  Tables.ReaderLines.assign(kReaderLineSlots + 1, {});
  for (int c = 1; c <= kCategoryCount; ++c)
    Catalogue.FileNames[c].assign(kArtCategories[c].last_slot + 1, {});
  Catalogue.ArtistTable.assign(kMaxEntries + 1, {});
  Catalogue.DescriptionTable.assign(kMaxEntries + 1, {});
  LoadStoredLines();
  if (catalogue) BuildCatalogue();
  State.ListFirst = 1;
  Tables.KeyUp = ExtendedKeyCode(pc::kScanUp);
  Tables.KeyDown = ExtendedKeyCode(pc::kScanDown);
  Tables.KeyLeft = ExtendedKeyCode(pc::kScanLeft);
  Tables.KeyRight = ExtendedKeyCode(pc::kScanRight);
  Tables.KeyF1 = ExtendedKeyCode(pc::kScanF1);
  Tables.KeyF2 = ExtendedKeyCode(pc::kScanF2);
  Tables.KeyF3 = ExtendedKeyCode(pc::kScanF3);
  State.AnsiDriverPresent = AnsiDriverInstalled();
}

}  // namespace

void StartUp() { StartUpWith(true); }

int OneFileDisplay(std::string_view name) {
  const int c = CategoryOf(name);
  if (c == kAnsiCategory || c == kLogoCategory)
    return IsCellArt(name) ? kShowOneCellArt : kPlayOneFile;
  const std::string ext = ExtensionOf(name);
  if (c == kLitCategory || c == kInfoCategory || ext == "DIZ" || ext == "TXT" || ext == "ASC")
    return kReadOneFile;
  if (Options.Pictures && (c == kVgaCategory || c == kRipCategory)) return kShowOnePicture;
  return 0;
}

void ShowOneFile(const std::string& name) {
  StartUpWith(false);
  pc::Machine& m = pc::TheMachine();
  SetColours(7, 0);
  m.console().ClrScr();
  const int display = OneFileDisplay(name);
  if (display == kPlayOneFile) {
    PlayAnsiFile(name, Settings.Resolution, Settings.Speed);
  } else if (display == kShowOnePicture) {
    if (CategoryOf(name) == kVgaCategory)
      ShowGifFile(name);
    else
      ShowRipFile(name);
  } else if (display == kShowOneCellArt) {
    ShowCellArt(name, Settings.Resolution);
  } else {
    SetScreenRows(50);
    ReadTextFile(name);
  }
  m.Exit(0);
}

void ArtShowMain() {
  StartUp();
  pc::TheMachine().console().ClrScr();
  SetScreenRows(50);
  DrawMainScreen();
  MenuLoop();
}

}  // namespace artshow
