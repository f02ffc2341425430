#include "pc/ansi_console.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pc {
namespace {

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to the PC's bits.
constexpr std::uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr unsigned kConcealed = 1;

// Parameters 0-47; the last entry, doing nothing, stands for every larger one. As DOS's driver
// has them: 4 (underline, which colour cannot show) is a blue foreground, and 7 is black on
// white, not a swap of the colours in force.
constexpr int kSgrCount = 49;
constexpr std::array<SgrEffect, kSgrCount> kSgr = [] {
  std::array<SgrEffect, kSgrCount> t{};
  t[0] = SgrEffect{0x00, 0x07, 0x00, 0};
  t[1].set = 0x08;
  t[4] = SgrEffect{static_cast<std::uint8_t>(~0x07), 0x01, 0xFF, 0};
  t[5].set = 0x80;
  t[7] = SgrEffect{static_cast<std::uint8_t>(~0x07), 0x70, 0xFF, 0};
  t[8].set_flags = kConcealed;
  for (int i = 0; i < 8; ++i) {
    t[30 + i] = SgrEffect{static_cast<std::uint8_t>(~0x07), kAnsiToPc[i], 0xFF, 0};
    t[40 + i] = SgrEffect{static_cast<std::uint8_t>(~0x70),
                          static_cast<std::uint8_t>(kAnsiToPc[i] << 4), 0xFF, 0};
  }
  return t;
}();

// What `param` does after `acc`, as one effect.
constexpr SgrEffect Then(const SgrEffect& acc, unsigned param) {
  const SgrEffect& e = kSgr[std::min<unsigned>(param, kSgrCount - 1)];
  return SgrEffect{static_cast<std::uint8_t>(acc.keep & e.keep),
                   static_cast<std::uint8_t>((acc.set & e.keep) | e.set),
                   static_cast<std::uint8_t>(acc.keep_flags & e.keep_flags),
                   static_cast<std::uint8_t>((acc.set_flags & e.keep_flags) | e.set_flags)};
}

// What an SGR sequence does, from its exact parameter bytes.
SgrEffect EffectOf(const SequenceKey& k) {
  SgrEffect acc;
  unsigned v = 0;
  for (int i = 0; i < k.length; ++i) {
    const auto b = static_cast<std::uint8_t>((i < 8 ? k.lo >> (8 * i) : k.hi >> (8 * (i - 8))));
    if (b == ';') {
      acc = Then(acc, v);
      v = 0;
    } else {
      v = std::min<unsigned>(v * 10u + (b - '0'), AnsiAction::kMaxParamValue);
    }
  }
  return Then(acc, v);
}

// How far cursor-forward moves, from its exact parameter bytes: the first parameter, 0 taken as 1.
std::uint16_t ColumnsOf(const SequenceKey& k) {
  unsigned v = 0;
  for (int i = 0; i < k.length; ++i) {
    const auto b = static_cast<std::uint8_t>((i < 8 ? k.lo >> (8 * i) : k.hi >> (8 * (i - 8))));
    if (b == ';') break;
    v = std::min<unsigned>(v * 10u + (b - '0'), AnsiAction::kMaxParamValue);
  }
  return static_cast<std::uint16_t>(v == 0 ? 1 : v);
}

// Finals that do nothing without a private marker.
constexpr std::array<bool, 256> kIgnoredFinal = [] {
  std::array<bool, 256> t{};
  t.fill(true);
  for (const char c : std::string_view("ABCDHJKfhlmsu")) t[static_cast<std::uint8_t>(c)] = false;
  return t;
}();

constexpr std::uint8_t kSpaces[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

#if defined(__SSE2__)
// Cells from bytes: each byte beside the attribute, eight cells to a vector.
inline __m128i Cells(__m128i bytes, __m128i attr) { return _mm_unpacklo_epi8(bytes, attr); }

inline __m128i Load32(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

inline __m128i Load16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return _mm_cvtsi32_si128(v);
}

// A run of at most 16 bytes in one go: 16 bytes read from `text` and 16 cells rewritten, those
// past the run with what they held. The caller sees that both lie inside their buffers.
inline void PutShortRun(std::uint8_t* cell, const std::uint8_t* text, std::size_t n,
                        std::uint8_t attr) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  const __m128i a = _mm_set1_epi8(static_cast<char>(attr));
  const __m128i count = _mm_set1_epi16(static_cast<short>(n));
  const __m128i in_lo = _mm_cmplt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), count);
  const __m128i in_hi = _mm_cmplt_epi16(_mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15), count);
  auto* lo = reinterpret_cast<__m128i*>(cell);
  auto* hi = reinterpret_cast<__m128i*>(cell + 16);
  const __m128i old_lo = _mm_loadu_si128(lo);
  const __m128i old_hi = _mm_loadu_si128(hi);
  _mm_storeu_si128(lo, _mm_or_si128(_mm_and_si128(in_lo, _mm_unpacklo_epi8(bytes, a)),
                                    _mm_andnot_si128(in_lo, old_lo)));
  _mm_storeu_si128(hi, _mm_or_si128(_mm_and_si128(in_hi, _mm_unpackhi_epi8(bytes, a)),
                                    _mm_andnot_si128(in_hi, old_hi)));
}
#endif

inline void PutCells(std::uint8_t* cell, const std::uint8_t* text, std::size_t n,
                     std::uint8_t attr) {
#if defined(__SSE2__)
  // Art's runs are a few bytes long: two overlapping stores of the run's head and tail instead
  // of a loop whose length is never the same twice.
  if (n <= 16) {
    const __m128i a = _mm_set1_epi8(static_cast<char>(attr));
    if (n >= 8) {
      const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text));
      const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + n - 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cell), Cells(head, a));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + 2 * (n - 8)), Cells(tail, a));
    } else if (n >= 4) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(cell), Cells(Load32(text), a));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(cell + 2 * (n - 4)),
                       Cells(Load32(text + n - 4), a));
    } else if (n >= 2) {
      const int head = _mm_cvtsi128_si32(Cells(Load16(text), a));
      const int tail = _mm_cvtsi128_si32(Cells(Load16(text + n - 2), a));
      std::memcpy(cell, &head, 4);
      std::memcpy(cell + 2 * (n - 2), &tail, 4);
    } else if (n == 1) {
      cell[0] = text[0];
      cell[1] = attr;
    }
    return;
  }
#endif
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

// Colours come before nearly every run of art: inlined where the parser finds them.
__attribute__((always_inline)) inline void AnsiConsole::SelectGraphicRendition(
    const AnsiAction& a) {
  static constexpr std::uint16_t kNone = 0;
  const int count = std::max<int>(a.param_count, 1);
  const std::uint16_t* const params = a.param_count != 0 ? a.params : &kNone;
  std::uint8_t colours = colours_;
  unsigned flags = concealed_ ? kConcealed : 0u;
  for (int i = 0; i < count; ++i) {
    // A table instead of a chain of tests: parameters come in no order a branch could learn.
    const SgrEffect& e = kSgr[std::min<unsigned>(params[i], kSgrCount - 1)];
    colours = static_cast<std::uint8_t>((colours & e.keep) | e.set);
    flags = (flags & e.keep_flags) | e.set_flags;
  }
  colours_ = colours;
  concealed_ = (flags & kConcealed) != 0;
  attribute_ = flags != 0 ? ShownAttribute() : colours;
}

void AnsiConsole::ApplySgr(const SgrEffect& e) {
  // All worked out before the first store, which could alias every byte read here.
  const auto colours = static_cast<std::uint8_t>((colours_ & e.keep) | e.set);
  const bool concealed = (((concealed_ ? kConcealed : 0u) & e.keep_flags) | e.set_flags) != 0;
  // Concealed: the foreground takes the background's colour, not bright.
  const auto hidden = static_cast<std::uint8_t>((colours & 0xF0) | ((colours >> 4) & 0x07));
  colours_ = colours;
  concealed_ = concealed;
  attribute_ = concealed ? hidden : colours;
}

// Art repeats a few colour and cursor-forward sequences endlessly: each one's effect is worked
// out once and kept under its exact bytes. Sequences that do nothing are known at once.
__attribute__((always_inline)) inline bool AnsiConsole::KnownSequence(const SequenceKey& k) {
  const std::uint8_t final_byte = k.final_byte;
  const bool sgr = final_byte == 'm';
  if (!sgr && final_byte != 'C') return kIgnoredFinal[final_byte];
  // Parameter bytes never reach the key's top byte, which leaves it for the final.
  const std::uint64_t hi = k.hi | static_cast<std::uint64_t>(final_byte) << 56;
  const std::uint64_t mix = (k.lo ^ (hi << 1)) * 0x9E3779B97F4A7C15ull;
  SequenceMemo& m = memo_[mix >> (64 - kMemoBits)];
  if (((m.lo ^ k.lo) | (m.hi ^ hi)) != 0) {
    m = SequenceMemo{k.lo, hi, sgr ? EffectOf(k) : SgrEffect{},
                     sgr ? std::uint16_t{0} : ColumnsOf(k)};
  }
  if (sgr) {
    ApplySgr(m.effect);
  } else {
    cursor_.col = std::min(cursor_.col + m.columns, cols_ - 1);
  }
  return true;
}

// Inlined into the parser's loop, where each call site's kind is known.
__attribute__((always_inline)) inline void AnsiConsole::Apply(const AnsiAction& action) {
  switch (action.kind) {
    case AnsiActionKind::kNone: break;
    case AnsiActionKind::kPrint:
      if (action.length < static_cast<std::size_t>(cols_ - cursor_.col)) {
        // Most runs end inside the row.
        std::uint8_t* const cell = CellAt(cursor_.row, cursor_.col);
#if defined(__SSE2__)
        // Lengths of art's runs are anyone's guess: no branch on them where it can be helped.
        if (action.length <= 16 && input_end_ - action.text >= 16 && memory_end_ - cell >= 32) {
          PutShortRun(cell, action.text, action.length, attribute_);
        } else {
          PutCells(cell, action.text, action.length, attribute_);
        }
#else
        PutCells(cell, action.text, action.length, attribute_);
#endif
        cursor_.col += static_cast<int>(action.length);
      } else {
        Print(action.text, action.length);
      }
      break;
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
        const std::uint8_t* const input_end = input_end_;  // in case the hook writes too
        bell_();
        LoadScreen();
        input_end_ = input_end;
      }
      break;
    case AnsiActionKind::kParameters: LongSequence(action); break;
    case AnsiActionKind::kSequence: {
      if (action.continued) {
        LongSequence(action);
        break;
      }
      // Read apart: compared as one 16-bit load, the two bytes just stored stall the load.
      const std::uint8_t final_byte = action.final_byte;
      const std::uint8_t marker = action.marker;
      if (final_byte == 'm' && marker == 0) {
        SelectGraphicRendition(action);
      } else {
        Sequence(action);
      }
      break;
    }
  }
}

void AnsiConsole::LoadScreen() {
  page_index_ = video_.write_page();
  page_ = video_.RingPage(page_index_);
  origin_ = video_.ring_origin();
  memory_end_ = video_.memory_end();
  cols_ = video_.cols();
  rows_ = video_.rows();
  const CursorPos at = video_.cursor(page_index_);
  cursor_ = CursorPos{std::clamp(at.row, 0, rows_ - 1), std::clamp(at.col, 0, cols_ - 1)};
}

void AnsiConsole::Write(const std::uint8_t* bytes, std::size_t count) {
  LoadScreen();
  input_end_ = bytes + count;
  const auto apply = [this](const AnsiAction& action) __attribute__((always_inline)) {
    Apply(action);
  };
  const auto known = [this](const SequenceKey& k) __attribute__((always_inline)) {
    return KnownSequence(k);
  };
  parser_.Feed(bytes, input_end_, apply, known);
  video_.SetCursor(page_index_, cursor_);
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
      long_.wrap_seen |= a.params[i] == 7;
    }
    long_.sgr = e;
    return;
  }
  if (a.final_byte == 'm' && a.marker == 0) {
    ApplySgr(long_.sgr);
    SelectGraphicRendition(a);
    return;
  }
  if (a.final_byte == 'h' || a.final_byte == 'l') {
    if (long_.wrap_seen ||
        std::find(a.params, a.params + a.param_count, 7) != a.params + a.param_count)
      wrap_ = a.final_byte == 'h';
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
  // Cursor-forward is most of the rest of art: a plain branch, no jump table.
  if (final_byte == 'C' && a.marker == 0) {
    cursor_.col = std::min(cursor_.col + a.ParamOr(0, 1), cols_ - 1);
    return;
  }
  if (final_byte == 'h' || final_byte == 'l') {
    // Modes, with or without a private marker: only 7 (wrap at the last column) means anything
    // here; the video-mode numbers of ESC[=Nh never switch the mode.
    for (int i = 0; i < a.param_count; ++i) {
      if (a.params[i] == 7) wrap_ = final_byte == 'h';
    }
    return;
  }
  if (a.marker != 0) return;
  switch (final_byte) {
    case 'H':
    case 'f':
      cursor_.row = std::min(a.ParamOr(0, 1), rows_) - 1;
      cursor_.col = std::min(a.ParamOr(1, 1), cols_) - 1;
      break;
    case 'A': cursor_.row = std::max(cursor_.row - a.ParamOr(0, 1), 0); break;
    case 'B': cursor_.row = std::min(cursor_.row + a.ParamOr(0, 1), rows_ - 1); break;
    case 'C': cursor_.col = std::min(cursor_.col + a.ParamOr(0, 1), cols_ - 1); break;
    case 'D': cursor_.col = std::max(cursor_.col - a.ParamOr(0, 1), 0); break;
    case 's': saved_ = cursor_; break;
    case 'u':
      // Saved under another mode, it may lie off this screen.
      cursor_ = CursorPos{std::min(saved_.row, rows_ - 1), std::min(saved_.col, cols_ - 1)};
      break;
    case 'J':
      video_.ClearPage(page_index_, attribute_);
      origin_ = video_.ring_origin();  // a clear starts the rows afresh
      cursor_ = CursorPos{};
      break;
    case 'K': FillRow(CellAt(cursor_.row, cursor_.col), cols_ - cursor_.col, attribute_); break;
    case 'm': SelectGraphicRendition(a); break;
    default: break;  // among them ESC[6n: no reply is pushed into the keyboard
  }
}

std::uint8_t AnsiConsole::ShownAttribute() const {
  int fg = colours_ & 0x07;
  int bg = (colours_ >> 4) & 0x07;
  int bright = colours_ & 0x08;
  if (concealed_) {
    fg = bg;
    bright = 0;
  }
  return static_cast<std::uint8_t>((colours_ & 0x80) | (bg << 4) | bright | fg);
}

}  // namespace pc
