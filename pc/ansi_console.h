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

#include "pc/ansi_commands.h"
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
  // Sets the colours as they are; concealed is off afterwards.
  void SetAttribute(std::uint8_t attr) { SetRendition(attr); }
  bool wrap() const { return wrap_; }

 private:
  // The driver, in ansi_console.cpp.

  // Takes the write page, its cursor and the geometry from video memory.
  void LoadScreen();
  // Bytes through the parser alone.
  void Parse(const std::uint8_t* p, const std::uint8_t* end);
  void Apply(const AnsiAction& action);
  void Print(const std::uint8_t* text, std::size_t count);
  void LineFeed();
  void Sequence(const AnsiAction& action);
  void SelectGraphicRendition(const AnsiAction& action);
  void LongSequence(const AnsiAction& action);
  void SetRendition(unsigned rendition);

  // The fast path, in ansi_console_fast.cpp.

  // How far the fast path may read from where an action starts.
  static constexpr std::size_t kReadAhead = 32;
  // The bytes of one write as the fast path reads them: in place while kReadAhead of them are
  // left, then the rest from a copy of the last kReadAhead with CR after them.
  struct Input {
    const std::uint8_t* p;
    const std::uint8_t* stop;  // where reading in place ends
    const std::uint8_t* end;   // of the bytes `p` points into
    const std::uint8_t* copy;  // null once `p` points into it
    // Moves `p`, at or past `stop`, into the copy; false when it is there already.
    bool ToCopy() {
      if (copy == nullptr) return false;
      p = copy + (p - stop);
      stop = end = copy + kReadAhead;
      copy = nullptr;
      return true;
    }
  };
  // A write of at least kReadAhead bytes.
  void WriteLong(const std::uint8_t* bytes, const std::uint8_t* end);
  void WriteSome(Input& in);
  void FastPath(Input& in);

  Video& video_;
  AnsiParser parser_;
  std::function<void()> bell_;
  std::uint8_t attribute_ = 0x07;   // what new cells get
  std::uint16_t rendition_ = 0x07;  // the colours as selected, and concealed (SgrEffect)
  // A sequence longer than the parser holds at once, between its pieces.
  struct LongSequenceState {
    std::array<std::uint16_t, 2> first{};
    SgrEffect sgr;
    bool wrap_seen = false;
  };
  LongSequenceState long_;

  // What a short sequence does, under its exact bytes from after "[" through the first byte that
  // is no parameter, zero-padded (parameter bytes are never 0). The empty key has bytes no
  // sequence has.
  enum class MemoKind : std::uint8_t {
    kRender,    // `sgr`, then `first` columns forward: 'm', 'C' and the ones doing nothing
    kPosition,  // 'H', 'f': row `first`, column `second`, both 1-based
    kUp,        // 'A': `first` rows up
    kDown,      // 'B': `first` rows down
    kBack,      // 'D': `first` columns back
    kParse,     // anything else, for the parser
  };
  struct SequenceMemo {
    std::uint64_t key = ~0ull;
    SgrEffect sgr;
    // Parameters, 0 taken as 1 and capped at 255, more than any screen has; 0 where unused.
    std::uint8_t first = 0, second = 0;
    MemoKind kind = MemoKind::kRender;
  };
  static constexpr int kMemoBits = 11;
  static void Learn(SequenceMemo& memo, std::uint64_t key, unsigned length);
  // Where a cursor move from the memo takes the cursor from `at`.
  static CursorPos Moved(const SequenceMemo& memo, CursorPos at, int rows, int cols);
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
  // The fast path writes whole vectors of cells: it runs where they stay inside video memory.
  bool room_after_page_ = false;
  int page_index_ = 0;
  int cols_ = 80;
  int rows_ = 25;
  CursorPos cursor_{};
};

}  // namespace pc
