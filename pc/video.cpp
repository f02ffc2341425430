/*
 * Keeps the state of a PC display: pages of character and attribute pairs, a pixel buffer for the
 * graphics modes, and a palette. A colour number selects a palette register, the register selects
 * a DAC entry, and that entry is widened to 24-bit RGB. A scroll either moves a page's rows or, on
 * the ring page, only advances the row that counts as the top, which Unroll later turns back into
 * plain row order. Entering graphics from text saves the text state, and leaving restores it.
 */
#include "pc/video.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace pc {
namespace {

// clang-format off
// The attribute controller's power-on registers: colour 6 is brown (DAC 20), 8-15 the bright set.
constexpr std::array<std::uint8_t, 16> kDefaultRegisters = {
  0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
};

// Pages are spaced wider than their cells need: 80 x 25 x 2 is 4000 bytes in a page of 4096.
struct ModeGeometry { int cols; int rows; std::size_t page_bytes; };
// mode          cols rows page bytes
constexpr ModeGeometry k40x25 = {40, 25, 2048};
constexpr ModeGeometry k80x25 = {80, 25, 4096};
constexpr ModeGeometry k40x50 = {40, 50, 4096};
constexpr ModeGeometry k80x50 = {80, 50, 8192};
// clang-format on

int NormaliseMode(int mode) {
  const int bios = mode & 0xFF;
  const bool font8x8 = (mode & kModeFont8x8) != 0;
  // An unknown mode number falls back to 3, 80 columns in colour, and still keeps its 8x8 font
  // flag.
  const bool known = bios <= 3 || bios == 7;
  return (known ? bios : 3) | (font8x8 ? kModeFont8x8 : 0);
}

// The EGA-compatible 64 colours that the BIOS loads into DAC 0-63 for text modes.
Rgb6 DefaultDac(int i) {
  // The low bit adds two thirds of full scale and the high bit one third. Entry 20 has bits 2 and
  // 4 set, so red is 42, green 21 and blue 0: brown.
  auto level = [i](int low_bit, int high_bit) {
    return static_cast<std::uint8_t>(((i >> low_bit) & 1) * 42 + ((i >> high_bit) & 1) * 21);
  };
  return Rgb6{level(2, 5), level(1, 4), level(0, 3)};
}

}  // namespace

void Palette::Reset() {
  registers_ = kDefaultRegisters;
  for (int i = 0; i < 256; ++i) dac_[i] = i < 64 ? DefaultDac(i) : Rgb6{};
  write_index_ = write_component_ = read_index_ = read_component_ = 0;
  // Counted up even on a reset, never back to zero, so a caller holding an older number sees the
  // change.
  ++generation_;
}

void Palette::SetRegister(int reg, std::uint8_t dac_index) {
  // Six bits are kept, so a register reaches only DAC entries 0-63.
  registers_[reg & 15] = dac_index & 0x3F;
  ++generation_;
}

void Palette::SetDac(int index, Rgb6 rgb) {
  dac_[index & 255] =
      Rgb6{static_cast<std::uint8_t>(rgb.r & 63), static_cast<std::uint8_t>(rgb.g & 63),
           static_cast<std::uint8_t>(rgb.b & 63)};
  ++generation_;
}

void Palette::WriteIndexPort(std::uint8_t index) {
  write_index_ = index;
  // A triple left half written is abandoned here; the components already sent stay in the DAC,
  // since each is stored as it arrives.
  write_component_ = 0;
}

void Palette::ReadIndexPort(std::uint8_t index) {
  read_index_ = index;
  read_component_ = 0;
}

void Palette::WriteDataPort(std::uint8_t value) {
  Rgb6& c = dac_[write_index_];
  std::uint8_t* parts[] = {&c.r, &c.g, &c.b};
  *parts[write_component_] = value & 63;
  ++generation_;
  // Three writes fill one entry in the order red, green, blue, then the index moves on, from 255
  // back to 0. A whole palette can thus be sent after setting the index once.
  if (++write_component_ == 3) {
    write_component_ = 0;
    write_index_ = (write_index_ + 1) & 255;
  }
}

std::uint8_t Palette::ReadDataPort() {
  const Rgb6& c = dac_[read_index_];
  const std::uint8_t parts[] = {c.r, c.g, c.b};
  const std::uint8_t value = parts[read_component_];
  if (++read_component_ == 3) {
    read_component_ = 0;
    read_index_ = (read_index_ + 1) & 255;
  }
  return value;
}

std::uint32_t Palette::DacRgb24(int index) const {
  const Rgb6 c = Dac(index);
  // The DAC's output is linear in the 6-bit value: 63 is full scale.
  auto eight = [](std::uint8_t six) { return (static_cast<std::uint32_t>(six) * 255 + 31) / 63; };
  return (eight(c.r) << 16) | (eight(c.g) << 8) | eight(c.b);
}

std::uint32_t Palette::Rgb24(int colour) const { return DacRgb24(Register(colour)); }

// Rotates the ring page so that its top row is first in memory again. With 80x25 and origin 3, the
// first 480 bytes are set aside, the other 3520 move to the front, and the saved rows become rows
// 22-24.
void Video::Unroll() const {
  const std::size_t row_bytes = static_cast<std::size_t>(cols_) * 2;
  const std::size_t head = static_cast<std::size_t>(ring_origin_) * row_bytes;
  const std::size_t size = static_cast<std::size_t>(rows_) * row_bytes;
  std::uint8_t* p = memory_.data() + page_offset(ring_page_);
  std::array<std::uint8_t, kMemoryBytes / 2> rows_above;  // the largest page, and then some
  std::memcpy(rows_above.data(), p, head);
  std::memmove(p, p + head, size - head);
  std::memcpy(p + size - head, rows_above.data(), head);
  ring_origin_ = 0;
}

// Scrolls by overwriting one row instead of moving the page. The old top row is blanked and the
// origin steps past it, so it is now read last. Until Unroll runs, memory order differs from
// screen order whenever the origin is not 0.
int Video::RingScroll(std::uint8_t fill_attr) {
  // The row leaving the top becomes the new bottom row.
  const std::size_t row_bytes = static_cast<std::size_t>(cols_) * 2;
  std::uint8_t* row = memory_.data() + page_offset(ring_page_) + ring_origin_ * row_bytes;
  const std::uint8_t pair[2] = {' ', fill_attr};
  std::uint16_t cell;
  std::memcpy(&cell, pair, 2);
  // A row is 40 or 80 cells: blocks of eight, a fixed count of them that the compiler unrolls;
  // a wide picture's row ends with what is left of a block.
  std::uint16_t eight[8];
  std::fill(std::begin(eight), std::end(eight), cell);
  const auto fill = [&](auto blocks) {
    for (int i = 0; i < blocks; ++i) std::memcpy(row + static_cast<std::size_t>(i) * 16, eight, 16);
  };
  if (cols_ == 80) {
    fill(std::integral_constant<int, 10>{});
  } else {
    // At 132 columns this fills 16 blocks, 128 cells, and the loop below writes the last 4.
    fill(cols_ / 8);
    for (int col = cols_ / 8 * 8; col < cols_; ++col) std::memcpy(row + col * 2, &cell, 2);
  }
  if (++ring_origin_ == rows_) ring_origin_ = 0;
  if (ring_page_ == active_page_) ++scroll_count_;
  return ring_origin_;
}

void Video::SetMode(int mode) {
  ring_origin_ = 0;  // every page is cleared below
  text_saved_ = false;
  DropGraphics();
  mode_ = NormaliseMode(mode);
  // Modes 0 and 1 have 40 columns; 2, 3 and 7 have 80.
  const bool wide = (mode_ & 0xFF) >= 2;
  const bool tall = (mode_ & kModeFont8x8) != 0;
  const ModeGeometry g = wide ? (tall ? k80x50 : k80x25) : (tall ? k40x50 : k40x25);
  cols_ = g.cols;
  rows_ = g.rows;
  page_bytes_ = g.page_bytes;
  page_count_ = std::min<int>(kMaxPages, static_cast<int>(kMemoryBytes / page_bytes_));
  for (std::size_t i = 0; i < kMemoryBytes; i += 2) {
    memory_[i] = ' ';
    memory_[i + 1] = 0x07;
  }
  active_page_ = write_page_ = 0;
  cursors_.fill(CursorPos{});
  shape_ = CursorShape{};
  blink_enabled_ = true;
  palette_.Reset();
}

void Video::SetWideTextMode(int mode, int cols) {
  // SetMode comes first: it sets the rows that limit the width and blanks the whole memory, so the
  // new page size needs no second clear.
  SetMode(mode & kModeFont8x8 ? kMode80x50 : kMode80x25);
  cols_ = std::clamp(cols, 81, MaxWideCols(rows_));
  page_bytes_ = static_cast<std::size_t>(cols_) * rows_ * 2;
  page_count_ = std::min<int>(kMaxPages, static_cast<int>(kMemoryBytes / page_bytes_));
}

void Video::SaveText(TextState& state) const {
  // The ring origin is not part of the saved state, so the rows must be in plain order before the
  // copy; RestoreText relies on this when it sets the origin to 0.
  Linearise();
  state.memory = memory_;
  state.mode = mode_;
  state.cols = cols_;
  state.rows = rows_;
  state.page_bytes = page_bytes_;
  state.page_count = page_count_;
  state.active_page = active_page_;
  state.write_page = write_page_;
  state.ring_page = ring_page_;
  state.cursors = cursors_;
  state.shape = shape_;
  state.blink_enabled = blink_enabled_;
  state.palette = palette_;
}

void Video::RestoreText(const TextState& state) {
  memory_ = state.memory;
  ring_origin_ = 0;
  mode_ = state.mode;
  cols_ = state.cols;
  rows_ = state.rows;
  page_bytes_ = state.page_bytes;
  page_count_ = state.page_count;
  active_page_ = state.active_page;
  write_page_ = state.write_page;
  ring_page_ = state.ring_page;
  cursors_ = state.cursors;
  shape_ = state.shape;
  blink_enabled_ = state.blink_enabled;
  // The restored colours must count as a change to whoever compared the graphics mode's.
  const std::uint64_t generation = palette_.generation();
  palette_ = state.palette;
  palette_.Touch(generation);
}

bool Video::SetGraphicsMode(int mode) {
  int width = 0, height = 0;
  switch (mode) {
    case kMode640x350x16: width = 640, height = 350; break;
    case kMode320x200x256: width = 320, height = 200; break;
    case kMode640x480x256: width = 640, height = 480; break;
    default: return false;
  }
  // Saved only when coming from text; a switch between two graphics modes keeps the text saved
  // earlier.
  if (!graphics()) {
    SaveText(saved_text_);
    text_saved_ = true;
  }
  ring_origin_ = 0;
  mode_ = mode;
  graphics_width_ = width;
  graphics_height_ = height;
  graphics_.assign(static_cast<std::size_t>(width) * height, 0);
  ++graphics_generation_;
  active_page_ = write_page_ = 0;
  cursors_.fill(CursorPos{});
  shape_ = CursorShape{0x20, 0};  // no cursor in graphics
  blink_enabled_ = false;
  palette_.Reset();
  // In 256 colours the pixel is the DAC's index; the registers pass 0-15 straight through.
  if (mode != kMode640x350x16)
    for (int i = 0; i < 16; ++i) palette_.SetRegister(i, static_cast<std::uint8_t>(i));
  return true;
}

void Video::DropGraphics() {
  graphics_width_ = graphics_height_ = 0;
  graphics_.clear();
  graphics_.shrink_to_fit();
  ++graphics_generation_;
}

void Video::LeaveGraphics() {
  if (!graphics()) return;
  // With no text to go back to, a fresh 80x25 screen is set up instead.
  if (!text_saved_) {
    SetMode(kMode80x25);
    return;
  }
  DropGraphics();
  RestoreText(saved_text_);
  text_saved_ = false;
}

void Video::SetActivePage(int page) {
  if (page >= 0 && page < page_count_) active_page_ = page;
}

void Video::SetWritePage(int page) {
  if (page >= 0 && page < page_count_) write_page_ = page;
}

void Video::CopyPage(int from, int to) {
  // memcpy must not be given overlapping ranges, so a page is not copied onto itself.
  if (from == to) return;
  std::memcpy(Page(to), Page(from), page_bytes_);
}

void Video::ScrollUp(int page, int lines, std::uint8_t fill_attr) {
  const std::size_t row_bytes = static_cast<std::size_t>(cols_) * 2;
  lines = std::clamp(lines, 0, rows_);
  std::uint8_t* p = Page(page);
  // Scrolling by the full height moves nothing, and the fill below then blanks the whole page.
  std::memmove(p, p + lines * row_bytes, (rows_ - lines) * row_bytes);
  FillCells(page, rows_ - lines, 0, lines * cols_, ' ', fill_attr);
  if (page == active_page_) scroll_count_ += static_cast<std::uint64_t>(lines);
}

// Cells are counted along the page, so a run past the end of a row continues on the next. Whatever
// falls outside the page is cut off: on 80x25, 20 cells from row 24, column 70 fill only the last
// 10.
void Video::FillCells(int page, int row, int col, int count, std::uint8_t ch, std::uint8_t attr) {
  const int start = row * cols_ + col;
  const int first = std::max(start, 0);
  const int last = std::min(start + count, cols_ * rows_);
  if (first >= last) return;
  // Every scroll clears a row: one 16-bit word per cell, built once, which vectorises.
  const std::uint8_t pair[2] = {ch, attr};
  std::uint16_t cell;
  std::memcpy(&cell, pair, 2);
  std::uint8_t* p = Page(page) + static_cast<std::size_t>(first) * 2;
  for (int i = 0; i < last - first; ++i) std::memcpy(p + static_cast<std::size_t>(i) * 2, &cell, 2);
}

}  // namespace pc
