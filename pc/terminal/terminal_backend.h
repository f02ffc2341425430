// The machine on a real terminal: raw input decoded into DOS keys, the displayed page drawn as
// frames of changed cells, waits that sleep on the input, and a terminal that is always given
// back as it was found, however the program ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/backend.h"
#include "pc/host/frame_schedule.h"
#include "pc/host/machine_clock.h"
#include "pc/host/shown_screen.h"
#include "pc/terminal/graphics_probe.h"
#include "pc/terminal/key_decoder.h"
#include "pc/terminal/picture.h"
#include "pc/terminal/renderer.h"
#include "pc/terminal/tty_guard.h"

namespace pc::terminal {

// What the environment says of the terminal's colours.
ColourDepth DetectColourDepth();

class TerminalBackend : public Backend {
 public:
  // At most this often a frame is drawn while the program keeps testing for keys.
  static constexpr std::uint64_t kFrameIntervalUs = 16'667;
  // At most this many reads of the terminal's input (4 KiB each) between two looks of the
  // program at its keys.
  static constexpr int kMaxReadsAtOnce = 16;

  TerminalBackend(int in_fd, int out_fd, ColourDepth depth);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  // Raw mode, the alternate screen with autowrap off, the signal handlers. Returns false with
  // `error` set when the terminal cannot be set up; nothing is changed then.
  bool Start(std::string& error);
  // Draws the last frame on the normal screen, puts the host cursor where the shell's prompt
  // belongs and restores everything Start changed. Safe to call twice.
  void Shutdown();
  // A signal that asked the program to end (SIGTERM and the like), 0 when none has.
  int pending_signal() const;
  // Whether Shutdown left the last screen on the terminal (not when it was drawn as images on
  // a terminal with too few cells for it as text).
  bool left_last_screen() const { return left_last_screen_; }
  // A display is there: the too-small notice mentions --window.
  void OfferWindow() { renderer_.SetOfferWindow(true); }
  // Before Start: whether to draw the VGA's pixels as images, and with what (kAuto: asks the
  // terminal). The answer is waited for at most this long.
  static constexpr std::uint64_t kProbeTimeoutUs = 150'000;
  void SetGraphics(GraphicsChoice choice) { graphics_choice_ = choice; }
  GraphicsProtocol protocol() const { return protocol_; }
  bool kitty_keyboard() const { return kitty_keyboard_; }

  void Attach(Host& host) override { host_ = &host; }
  std::uint64_t NowUs() override;
  void Idle(std::uint64_t deadline_us, bool wake_on_input) override;
  void Sound(const Tone& tone) override;
  void TakeInput() override;

 private:
  std::uint64_t HostUs() const;
  void Present();
  // Whether the displayed page, its colours or the cursor changed since the last frame.
  bool ScreenChanged();
  void Write(const std::string& bytes);
  void ReadInput(std::uint64_t now_us);
  void Deliver();
  void QuerySize();
  // Asks the terminal what it can draw and sets it up for that.
  void SetUpGraphics();
  void PresentPicture();
  raster::Options PictureOptions() const;
  // Everything the terminal shows is drawn again at the next frame.
  void ForgetShown();
  void CheckSignals();
  // Restores the terminal and asks the machine to end; the caller returns at once.
  void EndBySignal(int signal_number);
  void Restore();

  int in_fd_, out_fd_;
  TtyGuard tty_;
  Host* host_ = nullptr;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  MachineClock clock_;
  Renderer renderer_;
  KeyDecoder decoder_;
  Frame frame_;
  std::string out_;
  std::vector<KeyEvent> events_;
  std::uint64_t last_present_us_ = 0;
  bool presented_ = false;
  std::uint64_t last_scroll_count_ = 0;
  ShownScreen shown_;  // what the last frame was made of
  bool bell_pending_ = false;
  bool left_last_screen_ = false;
  // Drawn as images: the terminal's pixels, the picture on them, what it last showed.
  GraphicsChoice graphics_choice_ = GraphicsChoice::kOff;
  GraphicsProtocol protocol_ = GraphicsProtocol::kText;
  bool kitty_keyboard_ = false;
  int cell_w_ = 0, cell_h_ = 0;  // from the terminal's replies, when its size does not say
  int cols_ = 0, rows_ = 0;
  PictureLayout layout_{};
  raster::FrameSize picture_size_{};
  host::FrameSchedule schedule_;
  std::vector<std::uint32_t> frame_pixels_, shown_pixels_;
  bool redraw_all_ = true;
  std::uint64_t next_blink_us_ = host::FrameSchedule::kNever;
  bool active_ = false;
  bool hung_up_ = false;
};

}  // namespace pc::terminal
