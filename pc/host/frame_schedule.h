// When a backend that draws the screen as pixels (a window, a browser's canvas) draws, and what:
// the text rows that changed since the last frame, the rows a turned blink phase shows on, and
// when the next phase that the screen shows turns. Pure: the screen and the phase go in, rows
// and a wake-up time come out, so that a still screen costs no frame and no wake-up.
#pragma once

#include <cstdint>
#include <limits>

#include "pc/display_hints.h"
#include "pc/host/shown_screen.h"
#include "pc/raster/raster.h"
#include "pc/video.h"

namespace pc::host {

// Text rows [first, end) to draw again; none when first >= end.
struct FrameRows {
  int first = 0, end = 0;
  // More than cells changed (the mode, the palette, the size, or nothing was drawn yet): every
  // pixel may differ from what the picture shows.
  bool whole = false;
  bool empty() const { return first >= end; }
  bool operator==(const FrameRows&) const = default;
};

class FrameSchedule {
 public:
  static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

  // The rows to draw for the displayed page of `video` at blink phase `phase`; they count as
  // drawn from then on.
  FrameRows Take(const Video& video, raster::Phase phase, const DisplayHints& hints = {});
  // The phase the picture is drawn at: the one given to `Take`, with the parts that nothing on
  // screen shows held on, so that they never ask for a frame.
  raster::Phase shown_phase() const { return shown_phase_; }
  // Machine time at which the next blink phase that the drawn screen shows turns, after
  // `now_us`; kNever when nothing on it blinks.
  std::uint64_t NextWakeUs(std::uint64_t now_us) const;
  // The next `Take` draws everything.
  void Forget() { shown_.Forget(); }

 private:
  // What of the drawn screen depends on a blink phase.
  void TakeBlinking(const Video& video);

  ShownScreen shown_;
  raster::Phase shown_phase_{};
  bool shows_cursor_ = false;            // a cursor is on screen
  int blink_first_ = 0, blink_end_ = 0;  // the rows that hold a blinking character
};

}  // namespace pc::host
