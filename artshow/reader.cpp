#include <algorithm>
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

// Sends the whole text to LPT1; false when the printer did not take it.
bool PrintText(const std::vector<std::string>& lines, int line_count) {
  pc::Dos& dos = pc::TheMachine().dos();
  if (State.printer_handle < 0 &&
      dos.Open("LPT1", pc::OpenMode::kWrite, State.printer_handle) != pc::dos::kOk) {
    State.printer_handle = -1;
    return false;
  }
  bool ok = true;
  auto send = [&](std::string_view bytes) {
    if (ok) ok = dos.Write(State.printer_handle, bytes.data(), bytes.size()) == pc::dos::kOk;
  };
  for (int i = 1; i <= line_count; ++i) {
    send(lines[i]);
    send("\r\n");
  }
  send("\x0c\r\n");
  return ok;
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
      SetColours(12, 0);
      MoveTo(47, 1);
      const int percent = top * 100 / last_top;
      PrintCentred("  " + std::to_string(percent) + "%                         Line " +
                   std::to_string(top) + "/" + std::to_string(last_top) + "  ");
      SetColours(attribute % 16, attribute / 16);
      for (int r = 0; r < height; ++r) {
        const int index = top + r;
        std::string row(static_cast<std::size_t>(width), ' ');
        if (index <= line_count) {
          const std::string& text = lines[index];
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
        if (PrintText(lines, line_count)) {
          SetColours(12, 0);
          PutTextAt(kNoticeRow, 1, std::string(80, ' '));
        } else {
          Notice("Printer not ready: nothing printed");
        }
        redraw = true;
        break;
      default: break;
    }
  }
}

void ReadTextFile(const std::string& file_name) {
  pc::Machine& m = pc::TheMachine();
  pc::Console& con = m.console();
  con.ClrScr();
  SetColours(9, 0);
  PutTextAt(46, 1, std::string(80, '\xcd'));
  SetColours(10, 0);
  MoveTo(48, 1);
  PrintCentred("\x19 = Down  \x18 = Up  PgDn = Down 20  PgUp = Up 20  F1 = Print  ESC = Exit");
  MoveTo(17, 1);
  PrintCentred("Loading...");
  int file = -1;
  if (m.dos().Open(file_name, pc::OpenMode::kRead, file) != pc::dos::kOk) {
    Beep();  // gone since the scan: back to the list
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
