// The ANSI console driver: the parser's actions applied to the write page one at a time, as
// DOS's own driver applies its bytes. Long writes go through the fast path
// (ansi_console_fast.cpp), which must leave video memory exactly as this does.
#include "pc/ansi_console.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pc {
namespace {

using ansi::Render;
using ansi::SgrOf;
using ansi::Shown;
using ansi::Then;

constexpr std::uint8_t kSpaces[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

inline void PutCells(std::uint8_t* cell, const std::uint8_t* text, std::size_t n,
                     std::uint8_t attr) {
  if constexpr (std::endian::native == std::endian::little) {
    // A cell is character then attribute: one 16-bit store each, which vectorises.
    const std::uint16_t high = static_cast<std::uint16_t>(attr << 8);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint16_t v = static_cast<std::uint16_t>(high | text[i]);
      std::memcpy(cell + 2 * i, &v, 2);
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      cell[2 * i] = text[i];
      cell[2 * i + 1] = attr;
    }
  }
}

// Blanks in `attr`, one 16-bit word per cell.
void FillRow(std::uint8_t* cell, int count, std::uint8_t attr) {
  const std::uint8_t pair[2] = {' ', attr};
  std::uint16_t v;
  std::memcpy(&v, pair, 2);
  for (int i = 0; i < count; ++i) std::memcpy(cell + static_cast<std::size_t>(i) * 2, &v, 2);
}

}  // namespace

void AnsiConsole::Reset() {
  parser_.Reset();
  long_ = LongSequenceState{};
  SetAttribute(0x07);
  wrap_ = true;
  saved_ = CursorPos{};
}

void AnsiConsole::SetRendition(unsigned rendition) {
  rendition_ = static_cast<std::uint16_t>(rendition);
  attribute_ = Shown(rendition);
}

void AnsiConsole::SelectGraphicRendition(const AnsiAction& a) {
  static constexpr std::uint16_t kNone = 0;
  const int count = std::max<int>(a.param_count, 1);
  const std::uint16_t* const params = a.param_count != 0 ? a.params : &kNone;
  unsigned rendition = rendition_;
  for (int i = 0; i < count; ++i) {
    rendition = Render(rendition, SgrOf(params[i]));
  }
  SetRendition(rendition);
}

inline void AnsiConsole::LoadScreen() {
  page_index_ = video_.write_page();
  page_ = video_.RingPage(page_index_);
  origin_ = video_.ring_origin();
  cols_ = video_.cols();
  rows_ = video_.rows();
  room_after_page_ =
      page_ + static_cast<std::size_t>(cols_) * rows_ * 2 + 32 <= video_.memory_end();
  const CursorPos at = video_.cursor(page_index_);
  cursor_ = CursorPos{std::clamp(at.row, 0, rows_ - 1), std::clamp(at.col, 0, cols_ - 1)};
}

void AnsiConsole::Apply(const AnsiAction& action) {
  switch (action.kind) {
    case AnsiActionKind::kNone: break;
    case AnsiActionKind::kPrint: Print(action.text, action.length); break;
    case AnsiActionKind::kCarriageReturn: cursor_.col = 0; break;
    case AnsiActionKind::kLineFeed: LineFeed(); break;
    case AnsiActionKind::kBackspace: cursor_.col = std::max(cursor_.col - 1, 0); break;
    case AnsiActionKind::kTab:
      Print(kSpaces, static_cast<std::size_t>(std::min(8 - cursor_.col % 8, cols_ - cursor_.col)));
      break;
    case AnsiActionKind::kBell:
      if (bell_) {
        // The hook may present the screen or unwind; the cursor must be where it is.
        video_.SetCursor(page_index_, cursor_);
        bell_();
        LoadScreen();
      }
      break;
    case AnsiActionKind::kParameters: LongSequence(action); break;
    case AnsiActionKind::kSequence:
      if (action.continued) {
        LongSequence(action);
      } else if (action.final_byte == ansi::kSGR && action.marker == 0) {
        SelectGraphicRendition(action);
      } else {
        Sequence(action);
      }
      break;
  }
}

void AnsiConsole::Write(const std::uint8_t* bytes, std::size_t count) {
  LoadScreen();
  const std::uint8_t* p = bytes;
  const std::uint8_t* const end = bytes + count;
  if (count >= kReadAhead) {
    WriteLong(p, end);
  } else {
    // Short writes, most of them a line's CR LF.
    for (; p < end && !parser_.in_sequence(); ++p) {
      if (*p == 0x0D) {
        cursor_.col = 0;
      } else if (*p == 0x0A) {
        LineFeed();
      } else {
        break;
      }
    }
    if (p < end) Parse(p, end);
  }
  video_.SetCursor(page_index_, cursor_);
}

// Out of line, like WriteLong: each would weigh on the short writes' way through Write.
__attribute__((noinline)) void AnsiConsole::Parse(const std::uint8_t* p, const std::uint8_t* end) {
  parser_.Feed(p, end, [this](const AnsiAction& action) { Apply(action); });
}

void AnsiConsole::LongSequence(const AnsiAction& a) {
  // The final is not known until the last piece: each piece is kept as what it would do as SGR,
  // whether it turns wrap, and its first two parameters for the commands that read them.
  // A sequence's first piece starts the fold afresh: one cut off by a control leaves nothing.
  if (!a.continued) long_ = LongSequenceState{{a.params[0], a.params[1]}, SgrEffect{}, false};
  if (a.kind == AnsiActionKind::kParameters) {
    SgrEffect e = long_.sgr;
    for (int i = 0; i < a.param_count; ++i) {
      e = Then(e, a.params[i]);
      long_.wrap_seen |= a.params[i] == ansi::kWrapMode;
    }
    long_.sgr = e;
    return;
  }
  if (a.final_byte == ansi::kSGR && a.marker == 0) {
    SetRendition(Render(rendition_, long_.sgr));
    SelectGraphicRendition(a);
    return;
  }
  if (a.final_byte == ansi::kSM || a.final_byte == ansi::kRM) {
    if (long_.wrap_seen ||
        std::find(a.params, a.params + a.param_count, ansi::kWrapMode) != a.params + a.param_count)
      wrap_ = a.final_byte == ansi::kSM;
    return;
  }
  AnsiAction head = a;
  head.param_count = 2;
  head.params = long_.first.data();
  Sequence(head);
}

void AnsiConsole::Print(const std::uint8_t* text, std::size_t count) {
  const int cols = cols_;
  while (count > 0) {
    const std::size_t room = static_cast<std::size_t>(cols - cursor_.col);
    const std::size_t n = std::min(count, room);
    std::uint8_t* cell = CellAt(cursor_.row, cursor_.col);
    PutCells(cell, text, n, attribute_);
    text += n;
    count -= n;
    cursor_.col += static_cast<int>(n);
    if (cursor_.col < cols) break;
    if (wrap_) {
      // The driver wraps as soon as the last column is written, not at the next character.
      cursor_.col = 0;
      LineFeed();
    } else {
      cursor_.col = cols - 1;
      if (count > 0) {
        // Everything past the last column lands on it; only the final byte remains.
        cell = CellAt(cursor_.row, cursor_.col);
        cell[0] = text[count - 1];
        cell[1] = attribute_;
        count = 0;
      }
    }
  }
}

void AnsiConsole::LineFeed() {
  if (cursor_.row + 1 < rows_) {
    ++cursor_.row;
  } else {
    origin_ = video_.RingScroll(attribute_);
  }
}

void AnsiConsole::Sequence(const AnsiAction& a) {
  const std::uint8_t final_byte = a.final_byte;
  if (final_byte == ansi::kSM || final_byte == ansi::kRM) {
    // Modes, with or without a private marker: only 7 (wrap at the last column) means anything
    // here; the video-mode numbers of ESC[=Nh never switch the mode.
    for (int i = 0; i < a.param_count; ++i) {
      if (a.params[i] == ansi::kWrapMode) wrap_ = final_byte == ansi::kSM;
    }
    return;
  }
  if (a.marker != 0) return;
  switch (final_byte) {
    case ansi::kCUP:
    case ansi::kHVP:
      cursor_.row = std::min(a.ParamOr(0, 1), rows_) - 1;
      cursor_.col = std::min(a.ParamOr(1, 1), cols_) - 1;
      break;
    case ansi::kCUU: cursor_.row = std::max(cursor_.row - a.ParamOr(0, 1), 0); break;
    case ansi::kCUD: cursor_.row = std::min(cursor_.row + a.ParamOr(0, 1), rows_ - 1); break;
    case ansi::kCUF: cursor_.col = std::min(cursor_.col + a.ParamOr(0, 1), cols_ - 1); break;
    case ansi::kCUB: cursor_.col = std::max(cursor_.col - a.ParamOr(0, 1), 0); break;
    case ansi::kSCP: saved_ = cursor_; break;
    case ansi::kRCP:
      // Saved under another mode, it may lie off this screen.
      cursor_ = CursorPos{std::min(saved_.row, rows_ - 1), std::min(saved_.col, cols_ - 1)};
      break;
    case ansi::kED:
      video_.ClearPage(page_index_, attribute_);
      origin_ = video_.ring_origin();  // a clear starts the rows afresh
      cursor_ = CursorPos{};
      break;
    case ansi::kEL:
      FillRow(CellAt(cursor_.row, cursor_.col), cols_ - cursor_.col, attribute_);
      break;
    case ansi::kSGR: SelectGraphicRendition(a); break;
    default: break;  // among them DSR, ESC[6n: no reply is pushed into the keyboard
  }
}

}  // namespace pc
