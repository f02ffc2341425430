// The ANSI console driver behind the "con" device: bytes in, cells of the write page out.
// It behaves as DOS's own ANSI console driver: the cursor wraps at once after the last column,
// moves stop at the screen's edges, unknown sequences are consumed without effect.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "pc/ansi_parser.h"
#include "pc/video.h"

namespace pc {

// What SGR parameters do: colours become (colours & keep) | set, and likewise the flags.
struct SgrEffect {
  std::uint8_t keep = 0xFF, set = 0;
  std::uint8_t keep_flags = 0xFF, set_flags = 0;
};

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
  // Sets the colours as they are; concealed is off afterwards.
  void SetAttribute(std::uint8_t attr) {
    attribute_ = colours_ = attr;
    concealed_ = false;
  }
  bool wrap() const { return wrap_; }

 private:
  // Takes the write page, its cursor and the geometry from video memory.
  void LoadScreen();
  void Apply(const AnsiAction& action);
  void Print(const std::uint8_t* text, std::size_t count);
  void LineFeed();
  void Sequence(const AnsiAction& action);
  void SelectGraphicRendition(const AnsiAction& action);
  void LongSequence(const AnsiAction& action);
  void ApplySgr(const SgrEffect& effect);
  bool KnownSequence(const SequenceKey& key);
  std::uint8_t ShownAttribute() const;

  Video& video_;
  AnsiParser parser_;
  std::function<void()> bell_;
  std::uint8_t attribute_ = 0x07;  // what new cells get
  std::uint8_t colours_ = 0x07;    // as selected, before concealed applies
  bool concealed_ = false;
  // A sequence longer than the parser holds at once, between its pieces.
  struct LongSequenceState {
    std::array<std::uint16_t, 2> first{};
    SgrEffect sgr;
    bool wrap_seen = false;
  };
  LongSequenceState long_;

  // A colour or cursor-forward sequence under its exact bytes, the final in the key's top byte.
  // An empty entry's key has bytes no key holds.
  struct SequenceMemo {
    std::uint64_t lo = ~0ull, hi = ~0ull;
    SgrEffect effect;         // 'm'
    std::uint16_t columns{};  // 'C'
  };
  static constexpr int kMemoBits = 10;
  std::array<SequenceMemo, 1 << kMemoBits> memo_{};
  bool wrap_ = true;
  CursorPos saved_{};

  // Row `row`'s cell `col` in the page's ring of rows.
  std::uint8_t* CellAt(int row, int col) const {
    int physical = row + origin_;
    if (physical >= rows_) physical -= rows_;
    return page_ + (static_cast<std::size_t>(physical) * cols_ + col) * 2;
  }

  // The page being written, as a ring of rows, loaded at the start of each Write.
  std::uint8_t* page_ = nullptr;
  int origin_ = 0;
  const std::uint8_t* memory_end_ = nullptr;
  const std::uint8_t* input_end_ = nullptr;  // the bytes of this Write, which runs point into
  int page_index_ = 0;
  int cols_ = 80;
  int rows_ = 25;
  CursorPos cursor_{};
};

}  // namespace pc
