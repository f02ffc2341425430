#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "artshow/artshow.h"
#include "artshow/linereader.h"
#include "artshow/sauce.h"
#include "pc/machine.h"

namespace artshow {
namespace {

constexpr int kNoticeRow = 49;  // below the key help: the reader's own notices

void Notice(std::string_view text) {
  SetColours(12, 0);
  PutTextAt(kNoticeRow, 1, std::string(80, ' '));
  MoveTo(kNoticeRow, 1);
  PrintCentred(text);
}

void Refuse() {
  SetColours(10, 0);
  MoveTo(17, 1);
  PrintCentred(std::string(10, ' '));
  SetColours(12, 0);
  MoveTo(16, 1);
  PrintCentred("File is too big to fit into memory!");
  SetColours(15, 0);
  MoveTo(18, 1);
  PrintCentred("Press any key to continue...");
  WaitKey();
  pc::TheMachine().console().ClrScr();
}

// With --all-files a text of any size is read: it stays in its file, and only the lines in the
// window are held, cut at the window's width. Marks of where lines start, at most kMarkSlots
// of them, lead back into the file; when they run out every other one goes and the lines
// between them double, so that memory stays the same however long the text.
constexpr std::size_t kMarkSlots = 1024;
constexpr std::size_t kKeptBytes = 80;

struct TextStream {
  bool active = false;
  int handle = -1;
  LineRules rules;
  int count = 0;
  std::vector<LineReader::Resume> marks;  // mark k: where line 1 + k * spacing starts
  int spacing = 1;
  int window_top = 0;  // the line in window[0]; 0 when none is held
  std::vector<std::string> window;
};
TextStream Stream;

// Lets the host draw and take Ctrl-C while a long text is gone through.
void Breathe() {
  pc::Machine& m = pc::TheMachine();
  m.PollNow();
  m.CheckBreak();
}

// The next line that is not a header, its first kKeptBytes bytes in `line` (the rest read and
// dropped); false at the end of the text.
bool NextKeptLine(LineReader& reader, std::string& line) {
  std::uint8_t chunk[LineReader::kDefaultBlockBytes];
  for (;;) {
    line.clear();
    if (reader.AtEnd()) return false;
    for (;;) {
      const LineReader::Piece p = reader.ReadLinePiece(chunk, sizeof chunk);
      line.append(reinterpret_cast<const char*>(chunk),
                  std::min(p.length, kKeptBytes - std::min(kKeptBytes, line.size())));
      if (p.line_ended) break;
      Breathe();
    }
    if (line.compare(0, kHeaderMark.size(), kHeaderMark) != 0) return true;
  }
}

// Goes through the whole text once: its line count and the marks.
void MeasureStream() {
  pc::Dos& dos = pc::TheMachine().dos();
  DosFileSource source(dos, Stream.handle);
  LineReader reader(source, Stream.rules);
  std::string line;
  for (;;) {
    const LineReader::Resume at = reader.Position();
    if (!NextKeptLine(reader, line)) break;
    if (Stream.count % Stream.spacing == 0) {
      if (Stream.marks.size() == kMarkSlots) {
        for (std::size_t k = 0; k < kMarkSlots / 2; ++k) Stream.marks[k] = Stream.marks[2 * k];
        Stream.marks.resize(kMarkSlots / 2);
        Stream.spacing *= 2;
      }
      if (Stream.count % Stream.spacing == 0) Stream.marks.push_back(at);
    }
    if (++Stream.count == std::numeric_limits<int>::max() / 2) break;
    if (Stream.count % 4096 == 0) Breathe();
  }
}

// Puts the file at the start of line `first` or of the nearest line before it that has a
// mark; `line` gets that line's number, and the result is where a reader takes it up.
LineReader::Resume SeekNear(int first, int& line) {
  const std::size_t k =
      std::min(static_cast<std::size_t>((first - 1) / Stream.spacing), Stream.marks.size() - 1);
  const LineReader::Resume& at = Stream.marks[k];
  std::int64_t position = 0;
  pc::TheMachine().dos().Seek(Stream.handle, static_cast<std::int64_t>(at.offset), 0, position);
  line = 1 + static_cast<int>(k) * Stream.spacing;
  return at;
}

// The lines top .. top + height - 1 into the window, read from the file.
void FetchWindow(int top, int height) {
  if (Stream.window_top == top || Stream.marks.empty()) return;
  Stream.window.assign(static_cast<std::size_t>(height), {});
  Stream.window_top = top;
  int line = 0;
  const LineReader::Resume at = SeekNear(top, line);
  DosFileSource source(pc::TheMachine().dos(), Stream.handle);
  LineReader reader(source, Stream.rules, at);
  std::string text;
  for (; line < top + height && NextKeptLine(reader, text); ++line)
    if (line >= top) Stream.window[static_cast<std::size_t>(line - top)] = text;
}

const std::string& LineAt(const std::vector<std::string>& lines, int index, int top) {
  return Stream.active ? Stream.window[static_cast<std::size_t>(index - top)] : lines[index];
}

enum class Printed { kAll, kNothing, kPart };

// Sends the whole text to LPT1; says how much of it the printer took.
Printed PrintText(const std::vector<std::string>& lines, int line_count) {
  pc::Dos& dos = pc::TheMachine().dos();
  if (State.printer_handle < 0 &&
      dos.Open("LPT1", pc::OpenMode::kWrite, State.printer_handle) != pc::dos::kOk) {
    State.printer_handle = -1;
    return Printed::kNothing;
  }
  const std::uint64_t sent_before = dos.printer().sent();
  bool ok = true;
  auto send = [&](std::string_view bytes) {
    if (ok) ok = dos.Write(State.printer_handle, bytes.data(), bytes.size()) == pc::dos::kOk;
  };
  if (Stream.active) {
    // Line by line from the file again, each whole: the printer wraps what is wider.
    std::int64_t position = 0;
    dos.Seek(Stream.handle, 0, 0, position);
    DosFileSource source(dos, Stream.handle);
    LineReader reader(source, Stream.rules);
    std::uint8_t chunk[LineReader::kDefaultBlockBytes];
    while (ok && !reader.AtEnd()) {
      // The start is held until it shows whether the line is a header.
      std::string start;
      LineReader::Piece p;
      do {
        p = reader.ReadLinePiece(chunk, kHeaderMark.size() - start.size());
        start.append(reinterpret_cast<const char*>(chunk), p.length);
      } while (!p.line_ended && start.size() < kHeaderMark.size());
      const bool header = start == kHeaderMark;
      if (!header) send(start);
      while (!p.line_ended) {
        p = reader.ReadLinePiece(chunk, sizeof chunk);
        if (!header) send(std::string_view(reinterpret_cast<const char*>(chunk), p.length));
        Breathe();
      }
      if (!header) send("\r\n");
    }
  } else {
    for (int i = 1; i <= line_count; ++i) {
      send(lines[i]);
      send("\r\n");
    }
  }
  send("\x0c\r\n");
  if (ok) return Printed::kAll;
  return dos.printer().sent() == sent_before ? Printed::kNothing : Printed::kPart;
}

// Any size, streamed: the view reads the file as it scrolls.
void ReadTextStream(int file) {
  // However the view ends (Ctrl-C throws through it), no later view takes this one's lines.
  struct Reset {
    Reset() { Stream = TextStream{}; }
    ~Reset() { Stream = TextStream{}; }
    Reset(const Reset&) = delete;
    Reset& operator=(const Reset&) = delete;
  } reset;
  Stream.handle = file;
  Stream.rules = DisplayRules(ReadSauce(pc::TheMachine().dos(), file, true));
  Stream.rules.line_feeds_end_lines = true;  // as for a text read whole
  MeasureStream();
  Stream.active = true;
  SetColours(10, 0);
  MoveTo(17, 1);
  PrintCentred(std::string(10, ' '));
  ScrollTextView(Tables.ReaderLines, Stream.count, 31, 1, 1, 45, 80);
}

}  // namespace

void ScrollTextView(const std::vector<std::string>& lines, int line_count, int attribute,
                    int first_row, int first_col, int last_row, int last_col) {
  const int width = last_col - first_col + 1;
  const int height = last_row - first_row + 1;
  int top = 1;
  // A text shorter than the window never moves; its rows below the last line stay blank.
  const int last_top = std::max(1, line_count - height + 1);
  bool redraw = true;
  for (;;) {
    if (redraw) {
      if (Stream.active) FetchWindow(top, height);
      SetColours(12, 0);
      MoveTo(47, 1);
      const auto percent = static_cast<std::int64_t>(top) * 100 / last_top;
      PrintCentred("  " + std::to_string(percent) + "%                         Line " +
                   std::to_string(top) + "/" + std::to_string(last_top) + "  ");
      SetColours(attribute % 16, attribute / 16);
      for (int r = 0; r < height; ++r) {
        const int index = top + r;
        std::string row(static_cast<std::size_t>(width), ' ');
        if (index <= line_count) {
          const std::string& text = LineAt(lines, index, top);
          std::copy_n(text.begin(), std::min<std::size_t>(text.size(), row.size()), row.begin());
        }
        PutTextAt(first_row + r, first_col, row);
      }
    }
    redraw = false;
    const std::string key = WaitKey();
    if (key == "\x1b" || key == "\r") return;
    if (key.size() == 1) continue;
    switch (static_cast<std::uint8_t>(key[1])) {
      case pc::kScanF10: return;
      case pc::kScanUp:
        if (top > 1) {
          --top;
          redraw = true;
        }
        break;
      case pc::kScanDown:
        if (top < last_top) {
          ++top;
          redraw = true;
        }
        break;
      case pc::kScanPgUp:
        top = std::max(1, top - height);
        redraw = true;
        break;
      case pc::kScanPgDn:
        top = std::min(last_top, top + height);
        redraw = true;
        break;
      case pc::kScanF1:
        switch (PrintText(lines, line_count)) {
          case Printed::kAll:
            SetColours(12, 0);
            PutTextAt(kNoticeRow, 1, std::string(80, ' '));
            break;
          case Printed::kNothing: Notice("Printer not ready: nothing printed"); break;
          case Printed::kPart: Notice("Printer stopped: only part of the text printed"); break;
        }
        redraw = true;
        break;
      default: break;
    }
  }
}

namespace {

// The screen around the window: the double line and the key help.
void FrameReader() {
  pc::TheMachine().console().ClrScr();
  SetColours(9, 0);
  PutTextAt(46, 1, std::string(80, '\xcd'));
  SetColours(10, 0);
  MoveTo(48, 1);
  PrintCentred("\x19 = Down  \x18 = Up  PgDn = Down 20  PgUp = Up 20  F1 = Print  ESC = Exit");
}

}  // namespace

void ShowSauceText(const std::string& file_name) {
  pc::Machine& m = pc::TheMachine();
  int file = -1;
  std::optional<SauceRecord> sauce;
  if (m.dos().Open(file_name, pc::OpenMode::kRead, file) == pc::dos::kOk) {
    sauce = ReadSauce(m.dos(), file, true);
    m.dos().Close(file);
  }
  if (!sauce) {
    Beep();
    return;
  }
  FrameReader();
  int count = 0;
  Tables.ReaderLines[++count] = file_name;
  Tables.ReaderLines[++count].clear();
  for (const std::string& line : SauceLines(*sauce))
    if (count < kReaderLineSlots) Tables.ReaderLines[++count] = line;
  ScrollTextView(Tables.ReaderLines, count, 31, 1, 1, 45, 80);
  SetColours(15, 0);
  m.console().ClrScr();
}

void ReadTextFile(const std::string& file_name) {
  pc::Machine& m = pc::TheMachine();
  pc::Console& con = m.console();
  FrameReader();
  SetColours(10, 0);
  MoveTo(17, 1);
  PrintCentred("Loading...");
  int file = -1;
  if (m.dos().Open(file_name, pc::OpenMode::kRead, file) != pc::dos::kOk) {
    Beep();  // gone since the scan: back to the list
    SetColours(15, 0);
    con.ClrScr();
    return;
  }
  if (Options.AllFiles) {
    ReadTextStream(file);
    m.dos().Close(file);
    SetColours(15, 0);
    con.ClrScr();
    return;
  }
  std::int64_t size = 0, start = 0;
  m.dos().Seek(file, 0, 2, size);
  m.dos().Seek(file, 0, 0, start);
  if (size > kReaderMaxBytes) {
    m.dos().Close(file);
    Refuse();
    return;
  }
  int count = 0;
  bool cut = false;
  bool too_big = false;
  {
    // A file may hand over more than its size says (a link to a special file): reading stops
    // one byte past the limit, and such a file is refused as any other that is too big.
    const std::optional<SauceRecord> sauce = ReadSauce(m.dos(), file, true);
    DosFileSource file_source(m.dos(), file);
    LimitedSource source(file_source, kReaderMaxBytes + 1);
    LineRules rules = DisplayRules(sauce);
    rules.line_feeds_end_lines = true;  // a text's line ends may change part-way
    LineReader reader(source, rules);
    std::string line;
    while (!reader.AtEnd()) {
      reader.ReadLine(line);
      if (line.compare(0, kHeaderMark.size(), kHeaderMark) == 0) continue;
      if (count == kReaderLineSlots) {
        cut = true;
        break;
      }
      Tables.ReaderLines[++count] = line;
    }
    too_big = reader.bytes_read() > static_cast<std::uint64_t>(kReaderMaxBytes);
  }
  m.dos().Close(file);
  if (too_big) {
    Refuse();
    return;
  }
  SetColours(10, 0);
  MoveTo(17, 1);
  PrintCentred(std::string(10, ' '));
  if (cut) Notice("Only the first 1000 lines are shown");
  ScrollTextView(Tables.ReaderLines, count, 31, 1, 1, 45, 80);
  SetColours(15, 0);
  con.ClrScr();
}

}  // namespace artshow
