#include <algorithm>

#include "artshow/artshow.h"
#include "pc/machine.h"

namespace artshow {

void SetColours(int fg, int bg) {
  pc::TheMachine().console().SetTextAttr(static_cast<std::uint8_t>((bg & 7) * 16 + (fg & 15)));
}

void MoveTo(int row, int col) { pc::TheMachine().console().GotoXY(col, row); }

void PutText(std::string_view text) {
  pc::Machine& m = pc::TheMachine();
  m.CheckBreak();
  pc::Video& v = m.video();
  const int page = v.write_page();
  pc::CursorPos c = v.cursor(page);
  const std::uint8_t attr = m.console().text_attr();
  const int room = v.cols() - c.col;
  const int count = std::min<int>(room, static_cast<int>(text.size()));
  for (int i = 0; i < count; ++i) {
    std::uint8_t* cell = v.Cell(page, c.row, c.col + i);
    cell[0] = static_cast<std::uint8_t>(text[i]);
    cell[1] = attr;
  }
  // Behind the text, but never past the last column: a write to row 50 must not scroll.
  c.col = std::min(c.col + count, v.cols() - 1);
  v.SetCursor(page, c);
}

void PutTextAt(int row, int col, std::string_view text) {
  MoveTo(row, col);
  PutText(text);
}

void PrintCentred(std::string_view text) {
  pc::Console& con = pc::TheMachine().console();
  const int row = con.WhereY();
  const int col = 41 - static_cast<int>(text.size() / 2);
  MoveTo(row, std::max(col, 1));
  PutText(text);
  MoveTo(std::min(row + 1, pc::TheMachine().video().rows()), 1);
}

void SetScreenRows(int rows) {
  pc::Machine& m = pc::TheMachine();
  const int mode = rows == 50 ? pc::kMode80x50 : pc::kMode80x25;
  if (m.video().mode() != mode) m.console().TextMode(mode);
}

void Beep() { pc::TheMachine().Sound(1500, 1); }

void SetBlinking(bool on) { pc::TheMachine().video().SetBlinkEnabled(on); }

bool KeyTest() { return pc::TheMachine().console().KeyPressed(); }

// Reading at once is the same as polling until a key is there, but the machine sleeps meanwhile
// instead of waking a thousand times a second.
std::string WaitKey() {
  pc::Console& con = pc::TheMachine().console();
  std::string key(1, static_cast<char>(con.ReadKey()));
  if (key[0] == 0) key.push_back(static_cast<char>(con.ReadKey()));
  return key;
}

// Without a driver the viewer draws the sequences itself through the machine's interpreter, so
// the stored screens and the art still look as they should.
int OpenConsoleChannel() {
  if (!State.AnsiDriverPresent) return -1;
  pc::Dos& dos = pc::TheMachine().dos();
  int handle = -1;
  if (dos.Open("CON", pc::OpenMode::kWrite, handle) != pc::dos::kOk) return -1;
  std::uint16_t info = 0;
  if (dos.GetDeviceInfo(handle, info) == pc::dos::kOk)
    dos.SetDeviceInfo(handle, static_cast<std::uint16_t>(info | pc::dos::kDevRaw));
  return handle;
}

void WriteConsoleChannel(int handle, std::string_view bytes) {
  pc::Machine& m = pc::TheMachine();
  if (handle >= 0) {
    m.dos().Write(handle, bytes.data(), bytes.size());
  } else {
    m.CheckBreak();
    m.ansi().Write(bytes);
  }
}

void CloseConsoleChannel(int handle) {
  if (handle >= 0) pc::TheMachine().dos().Close(handle);
}

}  // namespace artshow
