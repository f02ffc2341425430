// The ANSI console driver behind the "con" device: bytes in, cells of the write page out.
// It behaves as DOS's own ANSI console driver: the cursor wraps at once after the last column,
// moves stop at the screen's edges, unknown sequences are consumed without effect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "pc/ansi_parser.h"
#include "pc/video.h"

namespace pc {

class AnsiConsole {
 public:
  explicit AnsiConsole(Video& video) : video_(video) {}

  // Bytes as the device receives them; a sequence may be split across calls.
  void Write(const std::uint8_t* bytes, std::size_t count);
  void Write(std::string_view bytes) {
    Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }

  // Power-on state: attribute 07h, wrap on, saved position row 1 column 1, no partial sequence.
  void Reset();

  // Called for every BEL byte; the machine sounds the speaker.
  void SetBell(std::function<void()> bell) { bell_ = std::move(bell); }

  std::uint8_t attribute() const { return attribute_; }
  void SetAttribute(std::uint8_t attr) { attribute_ = attr; }
  bool wrap() const { return wrap_; }

 private:
  void Apply(const AnsiAction& action);

  Video& video_;
  AnsiParser parser_;
  std::function<void()> bell_;
  std::uint8_t attribute_ = 0x07;
  bool wrap_ = true;
  CursorPos saved_{};
};

}  // namespace pc
