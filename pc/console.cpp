/*
 * Keeps a typing position and a text attribute on the video's write page and turns program output,
 * key reads and waits into calls on the video, the keyboard buffer and the machine services. Text
 * passes from Write through PutChar, which handles four control codes and stores the other bytes
 * as cells. A wrap due after the last column is only noted, and the next character carries it out.
 * Init must run first to take the start attribute from the screen.
 */
#include "pc/console.h"

namespace pc {

void Console::Init() {
  const int bios = video().mode() & 0xFF;
  // Modes 0-3 and 7 are kept as they are; any other low byte switches to the 80x25 text mode
  // before the cell under the cursor is read.
  if (bios > 3 && bios != 7) video().SetMode(kMode80x25);
  const CursorPos c = video().cursor(video().write_page());
  const std::uint8_t* cell = video().Cell(video().write_page(), c.row, c.col);
  start_attr_ = cell[1] & 0x7F;
  text_attr_ = start_attr_;
  last_mode_ = video().mode();
  wrap_pending_ = false;
}

void Console::ClrScr() {
  video().ClearPage(video().write_page(), text_attr_);
  video().SetCursor(video().write_page(), CursorPos{});
  wrap_pending_ = false;
}

void Console::GotoXY(int col, int row) {
  // A position outside the current mode's grid is ignored, and a pending wrap then stays pending.
  if (col < 1 || row < 1 || col > video().cols() || row > video().rows()) return;
  video().SetCursor(video().write_page(), CursorPos{row - 1, col - 1});
  wrap_pending_ = false;
}

int Console::WhereX() const { return video().cursor(video().write_page()).col + 1; }
int Console::WhereY() const { return video().cursor(video().write_page()).row + 1; }

void Console::LineFeed() {
  const int page = video().write_page();
  CursorPos c = video().cursor(page);
  // On the last row the cursor stays put and the page moves up instead; the column is kept in both
  // cases.
  if (c.row + 1 >= video().rows()) {
    video().ScrollUp(page, 1, text_attr_);
  } else {
    ++c.row;
  }
  video().SetCursor(page, c);
}

void Console::PutChar(std::uint8_t ch) {
  const int page = video().write_page();
  CursorPos c = video().cursor(page);
  const bool printable = ch != 7 && ch != 8 && ch != 10 && ch != 13;
  // The cursor can also be moved through the video directly, so the noted cell must still match.
  // Control codes drop the wrap without doing it: 80 characters and then CR LF on an 80-column row
  // advance one row, not two.
  if (printable && wrap_pending_ && c == wrap_at_) {
    c.col = 0;
    video().SetCursor(page, c);
    LineFeed();
    c = video().cursor(page);
  }
  wrap_pending_ = false;
  switch (ch) {
    case 7: services_.Bell(); return;
    case 8:
      if (c.col > 0) --c.col;
      video().SetCursor(page, c);
      return;
    case 10: LineFeed(); return;
    case 13:
      c.col = 0;
      video().SetCursor(page, c);
      return;
    default: break;
  }
  std::uint8_t* cell = video().Cell(page, c.row, c.col);
  cell[0] = ch;
  cell[1] = text_attr_;
  if (c.col + 1 < video().cols()) {
    ++c.col;
    video().SetCursor(page, c);
  } else {
    wrap_pending_ = true;
    wrap_at_ = c;
  }
}

void Console::Write(std::string_view text) {
  services_.CheckBreak();
  for (char ch : text) PutChar(static_cast<std::uint8_t>(ch));
}

void Console::EchoBreak() {
  ForgetHeldScan();
  // PutChar is used directly because Write would enter the break check again.
  for (char ch : std::string_view("^C\r\n")) PutChar(static_cast<std::uint8_t>(ch));
}

void Console::WriteLn(std::string_view text) {
  Write(text);
  Write("\r\n");
}

bool Console::KeyPressed() {
  if (held_scan_ || !keyboard_.Empty()) return true;
  services_.Poll();
  return !keyboard_.Empty();
}

bool Console::KeyPressedNow() {
  if (held_scan_ || !keyboard_.Empty()) return true;
  services_.PollNow();
  return !keyboard_.Empty();
}

bool Console::KeyPressedBy(std::uint64_t deadline_us) {
  if (held_scan_ || !keyboard_.Empty()) return true;
  services_.WaitForKeyUntil(deadline_us);
  return !keyboard_.Empty();
}

std::uint8_t Console::ReadKey() {
  // A break noted earlier may have lost its key to a flush; it must not wait for another.
  services_.CheckBreak();
  if (held_scan_) {
    const std::uint8_t scan = *held_scan_;
    held_scan_.reset();
    return scan;
  }
  services_.WaitForKey();
  // Checked again before Pop, so that a break noted during the wait acts before a key is taken.
  services_.CheckBreak();
  const Key key = keyboard_.Pop();
  if (key.ch == 0) held_scan_ = key.scan;
  return key.ch;
}

// Widened before multiplying: in 32 bits the product would overflow above 4294967 ms.
void Console::Delay(std::uint32_t ms) { services_.WaitUs(std::uint64_t{ms} * 1000); }

void Console::TextMode(int mode) {
  video().SetMode(mode);
  // Read back from the video, since SetMode may settle on another number than the one asked for.
  last_mode_ = video().mode();
  text_attr_ = start_attr_;
  wrap_pending_ = false;
}

}  // namespace pc
