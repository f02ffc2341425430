// The VGA card in colour text modes (video memory at B800:0000, modes, pages, the BIOS cursor)
// and the graphics modes pictures are shown in; palette registers and the DAC. Video memory is the
// truth that every writer writes and every backend reads.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

// Mode numbers as the console layer counts them: the BIOS mode, plus 256 for the 8x8 font.
inline constexpr int kModeFont8x8 = 256;
inline constexpr int kMode40x25 = 1;
inline constexpr int kMode80x25 = 3;
inline constexpr int kMode80x50 = kMode80x25 + kModeFont8x8;
// Graphics modes, numbered as the BIOS and VESA's BIOS extension set them: the EGA's 640x350 in
// 16 colours, the VGA's 320x200 in 256 (mode 13h) and VESA's 640x480 in 256 (4101h: mode 101h
// with its linear frame buffer).
inline constexpr int kMode640x350x16 = 0x10;
inline constexpr int kMode320x200x256 = 0x13;
inline constexpr int kMode640x480x256 = 0x4101;

// Cell positions are 0-based here; the programs' 1-based positions stay in the programs.
struct CursorPos {
  int row = 0;
  int col = 0;
  bool operator==(const CursorPos&) const = default;
};

struct CursorShape {
  std::uint8_t start = 6;  // bit 5 set hides the cursor
  std::uint8_t end = 7;
  bool visible() const { return (start & 0x20) == 0; }
  bool operator==(const CursorShape&) const = default;
};

struct Rgb6 {
  std::uint8_t r = 0, g = 0, b = 0;  // 6-bit DAC values, 0-63
  bool operator==(const Rgb6&) const = default;
};

// The attribute controller's 16 palette registers and the 256-entry DAC, with the port
// interface of 3C7h/3C8h/3C9h.
class Palette {
 public:
  Palette() { Reset(); }
  void Reset();  // the BIOS defaults of a text-mode switch

  std::uint8_t Register(int reg) const { return registers_[reg & 15]; }
  void SetRegister(int reg, std::uint8_t dac_index);
  Rgb6 Dac(int index) const { return dac_[index & 255]; }
  // DAC entry `index` as 0xRRGGBB.
  std::uint32_t DacRgb24(int index) const;
  void SetDac(int index, Rgb6 rgb);

  void WriteIndexPort(std::uint8_t index);  // 3C8h
  void ReadIndexPort(std::uint8_t index);   // 3C7h
  void WriteDataPort(std::uint8_t value);   // 3C9h
  std::uint8_t ReadDataPort();              // 3C9h

  // The colour an attribute colour (0-15) shows, through its register and the DAC, as 0xRRGGBB.
  std::uint32_t Rgb24(int colour) const;
  // Changes whenever any colour may have changed; renderers compare it between frames.
  std::uint64_t generation() const { return generation_; }
  // Counts on from `after`, for a palette put back in place of one that had counted further.
  void Touch(std::uint64_t after) { generation_ = std::max(generation_, after) + 1; }

 private:
  std::array<std::uint8_t, 16> registers_{};
  std::array<Rgb6, 256> dac_{};
  int write_index_ = 0, write_component_ = 0;
  int read_index_ = 0, read_component_ = 0;
  std::uint64_t generation_ = 0;
};

class Video {
 public:
  static constexpr std::size_t kMemoryBytes = 32 * 1024;
  static constexpr int kMaxPages = 8;

  Video() { SetMode(kMode80x25); }

  // The BIOS mode switch: always clears all pages, homes every cursor, resets the cursor shape,
  // the palette, blinking and both page selections. Numbers other than 0-3 and 7 are taken as 3.
  void SetMode(int mode);
  // Mode 3 (or its 50-row form) with `cols` columns, 81 to kMaxWideCols (163 on 50 rows), as
  // many pages as fit: no VGA had such a mode (VESA's 132-column ones are the nearest), but art
  // was drawn for 132 and 160 columns, and a picture of it needs a console that wraps where the
  // artist's did. For pictures only.
  static constexpr int kMaxWideCols = 255;
  void SetWideTextMode(int mode, int cols);
  // The most columns a wide mode of `rows` rows can have: a page fits in half the memory, as
  // scrolling needs.
  static constexpr int MaxWideCols(int rows) {
    return std::min(kMaxWideCols,
                    static_cast<int>(kMemoryBytes / 2 / (2 * static_cast<std::size_t>(rows))));
  }
  // A switch that does nothing when `mode` is already in force.
  void EnsureMode(int mode) {
    if (mode != mode_) SetMode(mode);
  }

  // Graphics modes. Entering one from a text mode keeps that text mode whole (its mode, pages,
  // cursors, palette and blink bit), as a viewer saves it before showing a picture; `LeaveGraphics`
  // puts it back exactly. The frame buffer is one byte a pixel, cleared to 0: in the 16-colour
  // mode a colour 0-15 through the palette registers, in the 256-colour modes a DAC index.
  // Modes other than the three graphics modes are refused (false).
  bool SetGraphicsMode(int mode);
  void LeaveGraphics();
  bool graphics() const { return graphics_width_ > 0; }
  int graphics_width() const { return graphics_width_; }
  int graphics_height() const { return graphics_height_; }
  bool graphics_256() const { return mode_ != kMode640x350x16; }
  const std::uint8_t* GraphicsPixels() const { return graphics_.data(); }
  // Every writer goes through here: it counts as a change of the picture.
  std::uint8_t* GraphicsPixels() {
    ++graphics_generation_;
    return graphics_.data();
  }
  std::uint64_t graphics_generation() const { return graphics_generation_; }

  int mode() const { return mode_; }
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  std::size_t page_bytes() const { return page_bytes_; }
  int page_count() const { return page_count_; }

  int active_page() const { return active_page_; }  // the page displayed
  int write_page() const { return write_page_; }    // the page the console layers write to
  void SetActivePage(int page);
  void SetWritePage(int page);

  // Video memory as every reader and writer sees it: B800:0000, each page's rows in order.
  std::uint8_t* memory() {
    Linearise();
    return memory_.data();
  }
  const std::uint8_t* memory() const {
    Linearise();
    return memory_.data();
  }
  std::uint8_t* Page(int page) { return memory() + page_offset(page); }
  const std::uint8_t* Page(int page) const { return memory() + page_offset(page); }
  void CopyPage(int from, int to);
  // One cell of a page, its character then its attribute; row and column 0-based.
  std::uint8_t* Cell(int page, int row, int col) {
    return Page(page) + (static_cast<std::size_t>(row) * cols_ + col) * 2;
  }
  const std::uint8_t* Cell(int page, int row, int col) const {
    return Page(page) + (static_cast<std::size_t>(row) * cols_ + col) * 2;
  }

  // The console driver's fast path. It writes one page as a ring of rows, so that a line feed
  // at the bottom moves the ring's origin and clears one row instead of moving the page. Row r
  // lies at physical row (origin + r) % rows of RingPage. Any other access to video memory puts
  // the rows back in order first, so nobody else ever sees the ring.
  std::uint8_t* RingPage(int page) {
    if (page != ring_page_) {
      Linearise();
      ring_page_ = page;
    }
    return memory_.data() + page_offset(page);
  }
  int ring_origin() const { return ring_origin_; }
  const std::uint8_t* memory_end() const { return memory_.data() + kMemoryBytes; }
  // ScrollUp(RingPage's page, 1, fill_attr) on the ring; returns the new origin.
  int RingScroll(std::uint8_t fill_attr);

  CursorPos cursor(int page) const { return cursors_[page & (kMaxPages - 1)]; }
  void SetCursor(int page, CursorPos pos) { cursors_[page & (kMaxPages - 1)] = pos; }
  CursorShape cursor_shape() const { return shape_; }
  void SetCursorShape(CursorShape shape) { shape_ = shape; }

  // The BIOS's blink/intensity toggle (10h, AX=1003h): with blink on, the mode switch's
  // default, attribute bit 7 blinks the foreground; off, it gives the bright backgrounds 8-15.
  // Every backend and picture reads it from here.
  bool blink_enabled() const { return blink_enabled_; }
  void SetBlinkEnabled(bool on) { blink_enabled_ = on; }

  // Whole-row helpers on one page, in the geometry of the current mode.
  void ScrollUp(int page, int lines, std::uint8_t fill_attr);
  void FillCells(int page, int row, int col, int count, std::uint8_t ch, std::uint8_t attr);
  void ClearPage(int page, std::uint8_t attr) {
    if (page == ring_page_) ring_origin_ = 0;  // every row is overwritten: no need to reorder
    FillCells(page, 0, 0, cols_ * rows_, ' ', attr);
  }

  // Counts whole-page scrolls of the active page; a renderer may use it as a hint.
  std::uint64_t scroll_count() const { return scroll_count_; }

  Palette& palette() { return palette_; }
  const Palette& palette() const { return palette_; }

 private:
  std::size_t page_offset(int page) const {
    return static_cast<std::size_t>(page & (kMaxPages - 1)) * page_bytes_ % kMemoryBytes;
  }

  void Linearise() const {
    if (ring_origin_ != 0) Unroll();
  }
  void Unroll() const;

  // Mutable: putting the ring's rows back in order changes nothing a reader can see. Reach it
  // through memory() or Page(), which do that, never directly (the ring functions aside).
  mutable std::array<std::uint8_t, kMemoryBytes> memory_{};
  mutable int ring_origin_ = 0;
  int ring_page_ = 0;
  int mode_ = -1;
  int cols_ = 80, rows_ = 25;
  std::size_t page_bytes_ = 4096;
  int page_count_ = 8;
  int active_page_ = 0, write_page_ = 0;
  std::array<CursorPos, kMaxPages> cursors_{};
  CursorShape shape_{};
  bool blink_enabled_ = true;
  std::uint64_t scroll_count_ = 0;
  Palette palette_;

  // The text mode a graphics mode was entered from.
  struct TextState;
  void SaveText(TextState& state) const;
  void RestoreText(const TextState& state);
  void DropGraphics();
  struct TextState {
    std::array<std::uint8_t, kMemoryBytes> memory{};
    int mode = -1, cols = 80, rows = 25;
    std::size_t page_bytes = 4096;
    int page_count = 8, active_page = 0, write_page = 0, ring_page = 0;
    std::array<CursorPos, kMaxPages> cursors{};
    CursorShape shape{};
    bool blink_enabled = true;
    Palette palette;
  };
  TextState saved_text_;
  bool text_saved_ = false;
  int graphics_width_ = 0, graphics_height_ = 0;
  std::vector<std::uint8_t> graphics_;
  std::uint64_t graphics_generation_ = 0;
};

}  // namespace pc
