// Direct writes into colour text video memory and the small console controls.
#include <cstring>

#include "pc/machine.h"
#include "reqgen/reqgen.h"

namespace reqgen {

pc::Console& Con() { return pc::TheMachine().console(); }

void WriteAt(std::uint16_t column, std::uint16_t row, std::string_view text,
             std::uint8_t background, std::uint8_t foreground, std::uint8_t extra) {
  // Like every text of the program, at most 255 characters.
  const std::string copy(text.substr(0, 255));
  if (column > 80 || row > 25 || column < 1 || row < 1) return;
  if (column + copy.size() > 81) return;
  if (copy.empty()) return;
  const auto attr = static_cast<std::uint8_t>(background * 16 + foreground + extra);
  // Always the 80-column layout, whatever the mode.
  std::uint8_t* cell = pc::TheMachine().video().memory() + (row - 1) * 160 + (column - 1) * 2;
  for (char ch : copy) {
    cell[0] = static_cast<std::uint8_t>(ch);
    cell[1] = attr;
    cell += 2;
  }
}

void HideCursor() {
  pc::Video& v = pc::TheMachine().video();
  pc::CursorShape shape = v.cursor_shape();
  shape.start |= 0x20;
  v.SetCursorShape(shape);
}

void ShowCursor() {
  pc::Video& v = pc::TheMachine().video();
  pc::CursorShape shape = v.cursor_shape();
  shape.start &= 0x1F;
  v.SetCursorShape(shape);
}

void FlushKeyboard() {
  pc::Machine& m = pc::TheMachine();
  m.dos().FlushKeyboard();
  m.CheckBreak();  // DOS's keyboard services act on a Ctrl-Break, and this drops its key
}

void SaveTextMode() {
  pc::Console& con = Con();
  Toolkit.SavedTextMode = static_cast<std::uint16_t>(con.LastMode());
  con.TextMode(pc::kMode80x25);
}

void RestoreTextMode() { Con().TextMode(Toolkit.SavedTextMode); }

void ShowScreen(const std::uint8_t* image, std::size_t byte_count) {
  std::memcpy(pc::TheMachine().video().memory(), image, byte_count);
}

}  // namespace reqgen
