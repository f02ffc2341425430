// What a backend last showed of the machine's screen, so that a screen that did not change
// costs no frame, and one that changed in a few rows redraws only those.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "pc/display_hints.h"
#include "pc/video.h"

namespace pc {

class ShownScreen {
 public:
  // Something other than cells and cursor position differs (or nothing was shown yet): the
  // whole screen is to be drawn again. The hints are the program's, for a backend that
  // follows them.
  bool WholeChanged(const Video& v, const DisplayHints& hints = {}) const {
    return v.mode() != mode_ || v.active_page() != page_ ||
           v.palette().generation() != generation_ || v.cursor_shape() != shape_ ||
           v.blink_enabled() != blink_enabled_ || hints != hints_ || cells_.size() != Bytes(v) ||
           v.graphics_generation() != graphics_generation_;
  }
  // Only valid while `WholeChanged` is false.
  bool RowChanged(const Video& v, int row) const {
    if (v.graphics()) return false;  // a picture's change is a whole change
    const std::size_t row_bytes = static_cast<std::size_t>(v.cols()) * 2;
    const std::size_t at = static_cast<std::size_t>(row) * row_bytes;
    return std::memcmp(cells_.data() + at, v.Page(v.active_page()) + at, row_bytes) != 0;
  }
  bool Changed(const Video& v, const DisplayHints& hints = {}) const {
    if (v.graphics()) return WholeChanged(v, hints);
    return WholeChanged(v, hints) || v.cursor(v.active_page()) != cursor_ ||
           std::memcmp(cells_.data(), v.Page(v.active_page()), cells_.size()) != 0;
  }
  CursorPos cursor() const { return cursor_; }

  void Take(const Video& v, const DisplayHints& hints = {}) {
    mode_ = v.mode();
    page_ = v.active_page();
    generation_ = v.palette().generation();
    cursor_ = v.cursor(v.active_page());
    shape_ = v.cursor_shape();
    blink_enabled_ = v.blink_enabled();
    hints_ = hints;
    graphics_generation_ = v.graphics_generation();
    const std::uint8_t* cells = v.Page(v.active_page());
    cells_.assign(cells, cells + Bytes(v));
  }
  // The next frame is drawn whole, whatever changed.
  void Forget() { mode_ = -1; }

 private:
  static std::size_t Bytes(const Video& v) {
    return static_cast<std::size_t>(v.cols()) * v.rows() * 2;
  }

  std::vector<std::uint8_t> cells_;
  std::uint64_t generation_ = 0;
  std::uint64_t graphics_generation_ = 0;
  int mode_ = -1, page_ = -1;
  CursorPos cursor_{};
  CursorShape shape_{};
  bool blink_enabled_ = true;
  DisplayHints hints_{};
};

}  // namespace pc
