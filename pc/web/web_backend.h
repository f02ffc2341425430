// The backend in a web browser: the VGA raster into the page's canvas, the page's keys, the
// speaker through Web Audio, the page's monotonic clock. Every wait gives control back to the
// page until its deadline or a key, so the page stays responsive and a waiting program costs
// nothing; frames are sent only when the picture changes, and only the rectangle that changed,
// since the browser repaints what it is given.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "pc/backend.h"
#include "pc/host/frame_schedule.h"
#include "pc/raster/raster.h"
#include "pc/video.h"
#include "pc/web/web_keys.h"

namespace pc::web {

class WebBackend : public Backend {
 public:
  // With `steady_phase`, blinking characters and the cursor are always drawn on, so that a
  // picture can be compared with another taken at any time.
  explicit WebBackend(bool steady_phase = false);

  void Attach(Host& host) override { host_ = &host; }
  std::uint64_t NowUs() override;
  void Idle(std::uint64_t deadline_us, bool wake_on_input) override;
  void TakeInput() override;
  void Sound(const Tone& tone) override;

  // A key from the page, kept until the program next looks (dropped then if the keyboard
  // buffer is full). True when it asks for full screen, which only the page can give.
  bool Receive(const WebKeyEvent& e);
  // Draws the screen now if it differs from what the canvas shows.
  void Present();

 private:
  void Deliver();

  Host* host_ = nullptr;
  bool steady_phase_;
  double start_ms_;
  std::deque<WebKey> pending_;
  std::uint64_t last_present_us_ = 0;
  std::uint64_t last_wake_us_ = 0;  // when the last wait ended
  bool presented_ = false;
  // What the canvas shows.
  host::FrameSchedule schedule_;  // what the canvas was drawn from, and when the next is due
  raster::FrameSize shown_size_{};
  std::vector<std::uint32_t> argb_;        // the frame drawn now
  std::vector<std::uint32_t> shown_argb_;  // the frame the canvas holds
  std::vector<std::uint8_t> rgba_;
};

}  // namespace pc::web
