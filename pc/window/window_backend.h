// The machine in a window of its own (SDL2): the displayed page drawn by the VGA raster in its
// own font, scaled by whole numbers, keys as a PC keyboard gives them, the speaker as a square
// wave. It draws only when the screen changed or a blink phase turned, and sleeps otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/backend.h"
#include "pc/host/frame_schedule.h"
#include "pc/host/keymap.h"
#include "pc/host/machine_clock.h"
#include "pc/raster/raster.h"
#include "pc/window/compose.h"
#include "pc/window/layout.h"
#include "pc/window/tone_synth.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace pc::window {

struct WindowOptions {
  std::string title;  // the program's name
  Aspect aspect = Aspect::kSquare;
  bool aspect_chosen = false;  // the user's choice outweighs the file's hint
};

class WindowBackend : public Backend {
 public:
  // At most this often a frame is drawn while the screen keeps changing: the VGA's 70 Hz.
  static constexpr std::uint64_t kFrameIntervalUs = 1'000'000 / 70;
  static constexpr int kSampleRate = 44'100;
  // A fifth of full scale: the speaker's square wave is harsh, and it should not startle.
  static constexpr std::int16_t kAmplitude = 32767 / 5;

  explicit WindowBackend(WindowOptions options);
  ~WindowBackend() override;
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;

  // Opens the window. Returns false with `error` set when there is no display to open it on.
  bool Start(std::string& error);
  // Draws the last frame (unless a signal ended the session), lets the tones already queued
  // play out, and closes the window. Safe to call twice.
  void Shutdown();
  // A signal that asked the program to end (SIGTERM and the like), 0 when none has.
  int pending_signal() const { return signal_; }

  // Called on SIGUSR1 with the screen as the raster draws it now (for tests and bug reports).
  using Snapshot = std::function<void(const Video& video, const std::vector<std::uint32_t>& pixels,
                                      raster::FrameSize size)>;
  void OnSnapshot(Snapshot snapshot) { snapshot_ = std::move(snapshot); }
  // Called when the connection to the display is lost, to end the run as any error ends it;
  // the process then exits with 1 (nothing can be drawn or read any more).
  void OnDisplayLost(std::function<void()> end) { display_lost_ = std::move(end); }

  void Attach(Host& host) override { host_ = &host; }
  std::uint64_t NowUs() override;
  void Idle(std::uint64_t deadline_us, bool wake_on_input) override;
  void TakeInput() override;
  void Sound(const Tone& tone) override;

 private:
  std::uint64_t HostUs() const;
  // Renders and shows a frame when the screen or the blink phase changed.
  void Present();
  // Shows the picture already rendered again, the whole window (after a resize or an exposure).
  void Redraw();
  // Asks the X server how large the window is.
  void LearnWindowSize();
  // Copies source rows [row0, row1) and columns [col0, col1) of the picture to the window.
  void Show(int row0, int row1, int col0, int col1, bool whole_window);
  raster::Options RasterOptions() const;
  Aspect EffectiveAspect() const;
  void Handle(const SDL_Event& event);
  // Takes SDL's events; `look` first asks the display's socket whether there are any.
  void PumpEvents(bool look);
  void OpenAudio();
  void CheckSignals();
  void StartSignalWatch();
  void StopSignalWatch();
  void DrainSignals();
  // Sleeps up to `wait_us` or until the display or a signal has something.
  void Wait(std::uint64_t wait_us);

  WindowOptions options_;
  Host* host_ = nullptr;
  SDL_Window* window_ = nullptr;
  // Drawn into directly, and only the part that changed is sent: a blinking cursor costs a cell.
  SDL_Surface* canvas_ = nullptr;  // when the window's pixels are not 32-bit RGB: converted
  Compositor compositor_;
  raster::FrameSize pic_size_{};
  std::vector<std::uint32_t> shown_pixels_;  // the picture the window shows
  bool active_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  MachineClock clock_;

  std::vector<std::uint32_t> pixels_;
  bool presented_ = false;
  std::uint64_t last_present_us_ = 0;
  host::FrameSchedule schedule_;  // what the last frame was made of, and when the next is due

  host::PcKey text_key_ = host::PcKey::kNone;  // the key whose text is expected next
  int closes_ = 0;

  std::uint32_t audio_ = 0;  // SDL audio device, 0 when none
  bool audio_tried_ = false;
  SquareWave wave_{kSampleRate, kAmplitude};
  std::vector<std::int16_t> samples_;

  Snapshot snapshot_;
  std::function<void()> display_lost_;
  int signal_ = 0;
  bool snapshot_wanted_ = false;
  int signal_pipe_[2] = {-1, -1};  // the signal handler's bytes
  int display_fd_ = -1;            // the X server's socket, when the window is on X11
  void* x_display_ = nullptr;      // the X connection and window, when on X11
  unsigned long x_window_ = 0;
  int window_w_ = 0, window_h_ = 0;  // the window's size as the X server has it; 0 unknown
  bool pump_due_ = true;             // SDL may hold events that the socket no longer shows
  bool ended_by_signal_ = false;
};

}  // namespace pc::window
