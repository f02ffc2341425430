// The text console layer the programs build on: a window (the whole screen), the current text
// attribute, clearing, cursor moves, typed output at the cursor, key test and key read with the
// held scan code, the millisecond wait and the mode switch. Positions are 1-based, column first.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/keyboard.h"
#include "pc/services.h"
#include "pc/video.h"

namespace pc {

class Console {
 public:
  Console(Video& video, Keyboard& keyboard, MachineServices& services)
      : video_(video), keyboard_(keyboard), services_(services) {}

  // The start state: a graphics mode becomes mode 3; the start attribute is the cell under the
  // cursor with the blink bit cleared, and it is also the current attribute.
  void Init();

  std::uint8_t text_attr() const { return text_attr_; }
  std::uint8_t start_attr() const { return start_attr_; }
  void SetTextAttr(std::uint8_t attr) { text_attr_ = attr; }
  void TextColor(int fg) {
    text_attr_ = static_cast<std::uint8_t>((text_attr_ & 0x70) | (fg & 0x8F));
  }
  void TextBackground(int bg) {
    text_attr_ = static_cast<std::uint8_t>((text_attr_ & 0x8F) | ((bg & 7) << 4));
  }

  void ClrScr();
  void GotoXY(int col, int row);
  int WhereX() const;
  int WhereY() const;

  // Typed output at the cursor in the text attribute. BEL beeps, BS moves left, LF moves down,
  // CR to column 1; every other byte is shown as its glyph. Writing the last column leaves the
  // cursor there; the wrap (and a scroll on the last row) waits for the next character, so a
  // write that ends in the bottom-right corner never scrolls.
  void Write(std::string_view text);
  void WriteLn(std::string_view text = {});

  // True when a key waits, the held scan code included. Finding nothing costs a short pause.
  bool KeyPressed();
  // The same, but finding nothing sleeps until a key arrives or the clock reaches `deadline_us`
  // (at least a key test's pause): for a wait that animates only when its picture changes.
  bool KeyPressedBy(std::uint64_t deadline_us);
  // The same without any pause, for a loop that has work to do meanwhile.
  bool KeyPressedNow();
  // Waits for a key. An extended key gives 0, and its scan code on the next call. A Ctrl-Break
  // noted before or during the call ends the program here.
  std::uint8_t ReadKey();
  // Drops the held scan code too; the DOS flush does not, this is for a new program state only.
  void ForgetHeldScan() { held_scan_.reset(); }
  // What a Ctrl-Break shows before the program ends: "^C" and a line break, with the held scan
  // code dropped. Written past the break check, which is what calls it.
  void EchoBreak();

  void Delay(std::uint32_t ms);

  // Sets the BIOS mode (which clears the screen, resets cursor shape and palette); numbers other
  // than 0-3 and 7 are taken as 3. The text attribute becomes the start attribute.
  void TextMode(int mode);
  int LastMode() const { return last_mode_; }

 private:
  Video& video() { return video_; }
  const Video& video() const { return video_; }
  void PutChar(std::uint8_t ch);
  void LineFeed();

  Video& video_;
  Keyboard& keyboard_;
  MachineServices& services_;
  std::uint8_t text_attr_ = 0x07;
  std::uint8_t start_attr_ = 0x07;
  int last_mode_ = kMode80x25;
  std::optional<std::uint8_t> held_scan_;
  // Set after a write into the last column; valid only while the cursor has not moved since.
  bool wrap_pending_ = false;
  CursorPos wrap_at_{};
};

}  // namespace pc
