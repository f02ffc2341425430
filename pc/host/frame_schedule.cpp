/*
 * Compares the displayed page with the copy kept in shown_, gathers the differing rows into one
 * span, then adds the rows whose blink phase turned. Take renews that copy and, through
 * TakeBlinking, the record of what blinks. NextWakeUs works from that record, so it answers for
 * the screen last taken.
 */
#include "pc/host/frame_schedule.h"

#include <algorithm>

namespace pc::host {
namespace {

// Microseconds of machine time at which frame `frame` of the VGA's 70 Hz starts.
std::uint64_t FrameStartUs(std::uint64_t frame) {
  // Rounded up, so that dividing the time back into frames gives this frame: frame 1 starts at
  // 14286 us, while 14285 would still count as frame 0.
  return (frame * 1'000'000 + raster::kFramesPerSecond - 1) / raster::kFramesPerSecond;
}

}  // namespace

FrameRows FrameSchedule::Take(const Video& v, raster::Phase phase, const DisplayHints& hints) {
  FrameRows d{v.rows(), 0, false};
  // There is one span, so changes in rows 2 and 20 redraw everything between them; a cursor row
  // off the screen is clipped away.
  auto mark = [&d, &v](int first, int end) {
    first = std::max(first, 0);
    end = std::min(end, v.rows());
    if (first >= end) return;
    d.first = std::min(d.first, first);
    d.end = std::max(d.end, end);
  };
  if (shown_.WholeChanged(v, hints)) {
    d = FrameRows{0, v.rows(), true};
  } else {
    for (int row = 0; row < v.rows(); ++row)
      if (shown_.RowChanged(v, row)) mark(row, row + 1);
    const CursorPos was = shown_.cursor();
    const CursorPos cursor = v.cursor(v.active_page());
    if (cursor != was) {
      mark(was.row, was.row + 1);
      mark(cursor.row, cursor.row + 1);
    }
  }
  if (!d.empty()) {
    shown_.Take(v, hints);
    TakeBlinking(v);
  }
  // The phase as far as this screen shows it: a still screen stays one frame.
  raster::Phase seen = phase;
  // This must follow TakeBlinking, as the new screen decides which phases are held on.
  if (!shows_cursor_) seen.cursor_on = true;
  if (blink_first_ >= blink_end_) seen.chars_on = true;
  if (seen.cursor_on != shown_phase_.cursor_on) mark(shown_.cursor().row, shown_.cursor().row + 1);
  if (seen.chars_on != shown_phase_.chars_on) mark(blink_first_, blink_end_);
  shown_phase_ = seen;
  return d;
}

void FrameSchedule::TakeBlinking(const Video& v) {
  const std::uint8_t* page = v.Page(v.active_page());
  const int row_bytes = v.cols() * 2;
  blink_first_ = v.rows();
  blink_end_ = 0;
  if (v.graphics()) {  // nothing blinks, no cursor
    shows_cursor_ = false;
    return;
  }
  if (v.blink_enabled()) {
    for (int row = 0; row < v.rows(); ++row) {
      const std::uint8_t* cells = page + static_cast<std::size_t>(row) * row_bytes;
      for (int i = 1; i < row_bytes; i += 2) {
        if ((cells[i] & 0x80) == 0) continue;
        blink_first_ = std::min(blink_first_, row);
        blink_end_ = row + 1;
        break;
      }
    }
  }
  const CursorPos cursor = v.cursor(v.active_page());
  const raster::CursorLines lines =
      raster::CursorLinesFor(v.cursor_shape(), (v.mode() & kModeFont8x8) ? 8 : 16);
  shows_cursor_ = lines.first <= lines.last && cursor.row >= 0 && cursor.row < v.rows() &&
                  cursor.col >= 0 && cursor.col < v.cols();
}

std::uint64_t FrameSchedule::NextWakeUs(std::uint64_t now_us) const {
  std::uint64_t period = 0;
  if (shows_cursor_)
    period = raster::kCursorBlinkFrames;
  else if (blink_first_ < blink_end_)
    period = raster::kCharBlinkFrames;
  if (period == 0) return kNever;
  const std::uint64_t frame = now_us * raster::kFramesPerSecond / 1'000'000;
  // The next multiple of the period strictly after this frame: with a period of 8, frame 20 gives
  // 24, at 342858 us.
  return FrameStartUs((frame / period + 1) * period);
}

}  // namespace pc::host
