#include "pc/window/window_backend.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <utility>

#include "pc/host/display.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "pc/window/sdl_keys.h"

namespace pc::window {
namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The signal handler's only way out: a byte down this pipe to the watching thread.
int g_signal_fd = -1;

void OnSignal(int sig) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(sig);
  if (g_signal_fd >= 0) (void)!write(g_signal_fd, &byte, 1);
  errno = saved;
}

struct sigaction g_old_actions[NSIG];

// What ends the program when the display goes away; Xlib's own way would exit with its message.
const std::function<void()>* g_on_display_lost = nullptr;
const char* g_program = "";
XIOErrorHandler g_old_io_handler = nullptr;

int EndOnLostDisplay(Display*) {
  // Xlib exits if this returns, and the connection is unusable: the end comes from here.
  if (g_on_display_lost != nullptr && *g_on_display_lost) {
    (*g_on_display_lost)();
  } else {
    std::fprintf(stderr, "%s: lost the connection to the display\n", g_program);
  }
  std::fflush(nullptr);
  _exit(1);
}

// Code points of a UTF-8 text as SDL gives it; malformed bytes are skipped.
std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > text.size()) {
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      ok = ok && (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (ok) out.push_back(cp);
    i += ok ? static_cast<std::size_t>(len) : 1;
  }
  return out;
}

// Standard error sent nowhere while it lives. The sound libraries tell of a missing card there
// line after line; without a card there is silence, and nothing the user needs to read.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0) dup2(null, STDERR_FILENO);
    close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

WindowBackend::WindowBackend(WindowOptions options) : options_(std::move(options)) {}

WindowBackend::~WindowBackend() { Shutdown(); }

bool WindowBackend::Start(std::string& error) {
  // Signals are this backend's to handle, as on the terminal; SDL would make them a quit.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The window's own pixels, sent to the display by the part that changed; not a texture that
  // a renderer would redraw whole, which on a machine without a GPU costs a core's share.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Without a display SDL would fall back on drivers that draw nowhere a person looks (or take
  // over the console); whoever wants one of those names it in SDL_VIDEODRIVER.
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if ((driver == nullptr || *driver == '\0') && !host::HasDisplay()) {
    error = "cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  // The start size: the largest whole multiple that fits the screen's usable part.
  const raster::FrameSize pic{720, 400};
  const Aspect aspect = options_.aspect;
  int k = 1;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
    k = ScaleToFit(usable.w, usable.h * 9 / 10, pic.width, pic.height, aspect);
  const Rect size = ScaledSize(pic.width, pic.height, aspect, k);
  window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             size.w, size.h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr || SDL_GetWindowSurface(window_) == nullptr) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    Shutdown();
    return false;
  }
  SDL_StartTextInput();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    display_fd_ = ConnectionNumber(info.info.x11.display);
    x_display_ = info.info.x11.display;
    x_window_ = info.info.x11.window;
    g_on_display_lost = &display_lost_;
    g_program = options_.title.c_str();
    g_old_io_handler = XSetIOErrorHandler(EndOnLostDisplay);
  }
  StartSignalWatch();
  active_ = true;
  return true;
}

void WindowBackend::Shutdown() {
  if (active_ && host_ != nullptr && !ended_by_signal_) {
    Present();
    // Let what the speaker was told to play be heard, but never for long.
    if (audio_ != 0) {
      const std::uint64_t until = HostUs() + 3'000'000;
      while (SDL_GetQueuedAudioSize(audio_) > 0 && HostUs() < until) SDL_Delay(10);
      SDL_Delay(60);  // the device's own buffer
    }
  }
  active_ = false;
  StopSignalWatch();
  if (g_on_display_lost == &display_lost_) {
    XSetIOErrorHandler(g_old_io_handler);
    g_on_display_lost = nullptr;
  }
  if (audio_ != 0) SDL_CloseAudioDevice(audio_);
  audio_ = 0;
  if (canvas_ != nullptr) SDL_FreeSurface(canvas_);
  canvas_ = nullptr;
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (window_ != nullptr || SDL_WasInit(0) != 0) SDL_Quit();
  window_ = nullptr;
}

void WindowBackend::StartSignalWatch() {
  if (pipe2(signal_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    signal_pipe_[0] = signal_pipe_[1] = -1;
    return;
  }
  g_signal_fd = signal_pipe_[1];
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : kEndSignals) sigaction(sig, &sa, &g_old_actions[sig]);
  if (snapshot_) sigaction(SIGUSR1, &sa, &g_old_actions[SIGUSR1]);
  // A file-size limit is then a failed write the program reports, not a death by signal.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &g_old_actions[SIGXFSZ]);
}

void WindowBackend::StopSignalWatch() {
  if (signal_pipe_[1] < 0) return;
  for (int sig : kEndSignals) sigaction(sig, &g_old_actions[sig], nullptr);
  if (snapshot_) sigaction(SIGUSR1, &g_old_actions[SIGUSR1], nullptr);
  sigaction(SIGXFSZ, &g_old_actions[SIGXFSZ], nullptr);
  g_signal_fd = -1;
  close(signal_pipe_[0]);
  close(signal_pipe_[1]);
  signal_pipe_[0] = signal_pipe_[1] = -1;
}

void WindowBackend::DrainSignals() {
  if (signal_pipe_[0] < 0) return;
  unsigned char sigs[16];
  ssize_t n;
  while ((n = read(signal_pipe_[0], sigs, sizeof sigs)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      if (sigs[i] == SIGUSR1) {
        snapshot_wanted_ = true;
      } else if (signal_ == 0) {
        signal_ = sigs[i];
      }
    }
  }
}

std::uint64_t WindowBackend::HostUs() const {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - start_)
                                        .count());
}

std::uint64_t WindowBackend::NowUs() { return clock_.Now(HostUs()); }

Aspect WindowBackend::EffectiveAspect() const {
  if (options_.aspect_chosen || host_ == nullptr) return options_.aspect;
  switch (host_->display_hints().aspect) {
    case DisplayHints::Aspect::kFourThree: return Aspect::kFourThree;
    case DisplayHints::Aspect::kSquare: return Aspect::kSquare;
    case DisplayHints::Aspect::kAny: break;
  }
  return options_.aspect;
}

raster::Options WindowBackend::RasterOptions() const {
  raster::Options o;
  if (host_ != nullptr && host_->display_hints().cell_dots == 8) o.cell_dots = 8;
  return o;
}

void WindowBackend::Present() {
  if (!active_ || host_ == nullptr) return;
  const Video& v = host_->video();
  const host::FrameRows d = schedule_.Take(v, raster::PhaseAt(NowUs()), host_->display_hints());
  if (d.empty()) return;
  const raster::Phase phase = schedule_.shown_phase();
  last_present_us_ = HostUs();
  presented_ = true;
  const raster::Options opts = RasterOptions();
  const raster::FrameSize size = raster::SizeOf(v, opts);
  if (size.width != pic_size_.width || size.height != pic_size_.height ||
      pixels_.size() != size.pixels()) {
    raster::RenderFrame(v, phase, opts, pixels_);
    pic_size_ = size;
    shown_pixels_ = pixels_;
    Redraw();
    return;
  }
  raster::RenderRows(v, phase, opts, d.first, d.end - d.first, pixels_.data());
  // The lines and columns that differ from what the window shows.
  const raster::Rect r =
      raster::TakeChanged(pixels_.data(), shown_pixels_.data(), size, d.first, d.end, v.rows());
  if (!r.empty()) Show(r.y0, r.y1, r.x0, r.x1, false);
}

void WindowBackend::Redraw() {
  if (pic_size_.width == 0) return;
  Show(0, pic_size_.height, 0, pic_size_.width, true);
}

void WindowBackend::LearnWindowSize() {
  if (x_display_ == nullptr) return;
  XWindowAttributes a;
  if (XGetWindowAttributes(static_cast<Display*>(x_display_), x_window_, &a) != 0) {
    window_w_ = a.width;
    window_h_ = a.height;
  }
}

void WindowBackend::Show(int row0, int row1, int col0, int col1, bool whole_window) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  const SDL_PixelFormat* f = surface->format;
  const bool direct =
      f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF;
  SDL_Surface* target = surface;
  if (!direct) {
    if (canvas_ == nullptr || canvas_->w != surface->w || canvas_->h != surface->h) {
      if (canvas_ != nullptr) SDL_FreeSurface(canvas_);
      canvas_ =
          SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (canvas_ == nullptr) return;
      whole_window = true;
    }
    target = canvas_;
  }
  // The picture goes where the window really is: SDL's surface keeps a full screen's size when
  // nothing (no window manager) made the window that large.
  int out_w = target->w, out_h = target->h;
  if (window_w_ > 0 && window_h_ > 0) {
    out_w = std::min(out_w, window_w_);
    out_h = std::min(out_h, window_h_);
  }
  const Rect dst = PictureRect(out_w, out_h, pic_size_.width, pic_size_.height, EffectiveAspect());
  if (!(dst == compositor_.dst())) {
    compositor_.Layout(pic_size_.width, pic_size_.height, dst);
    whole_window = true;
  }
  if (whole_window) {
    row0 = col0 = 0;
    row1 = pic_size_.height;
    col1 = pic_size_.width;
  }
  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  if (whole_window) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  const Rect r = compositor_.Draw(shown_pixels_.data(), row0, row1, col0, col1,
                                  static_cast<std::uint32_t*>(target->pixels), target->pitch / 4);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  SDL_Rect changed =
      whole_window ? SDL_Rect{0, 0, target->w, target->h} : SDL_Rect{r.x, r.y, r.w, r.h};
  if (changed.w <= 0 || changed.h <= 0) return;
  if (!direct) SDL_BlitSurface(canvas_, &changed, surface, &changed);
  SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
  pump_due_ = true;  // sending may have read events off the socket into the queue
}

void WindowBackend::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      // The window closed: Ctrl-Break, as a DOS program knows it; a second close insists.
      if (++closes_ == 1) {
        host_->RequestBreak();
      } else {
        host_->RequestExit(255);
      }
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_RESTORED) {
        LearnWindowSize();
        Redraw();
      }
      break;
    case SDL_KEYDOWN: {
      const host::PcKey key = PcKeyOf(e.key.keysym.scancode);
      const host::KeyAction a = host::Translate(key, ModifiersOf(e.key.keysym.mod));
      text_key_ = host::PcKey::kNone;
      switch (a.kind) {
        case host::KeyAction::Kind::kKey: host_->keyboard().Push(a.key); break;
        case host::KeyAction::Kind::kText: text_key_ = key; break;
        case host::KeyAction::Kind::kBreak: host_->RequestBreak(); break;
        case host::KeyAction::Kind::kToggleFullScreen:
          if (e.key.repeat == 0) {
            const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
            SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            // SDL may now take the window for another size than it has; a window manager that
            // resizes it later says so with an event of its own.
            LearnWindowSize();
            Redraw();
          }
          break;
        case host::KeyAction::Kind::kNone: break;
      }
      break;
    }
    case SDL_TEXTINPUT:
      // Text typed with Ctrl or Alt held was taken as a key already.
      if ((SDL_GetModState() & (KMOD_CTRL | KMOD_LALT)) == 0) {
        for (char32_t cp : CodePoints(e.text.text)) {
          Key k;
          if (host::TextKey(cp, text_key_, k)) host_->keyboard().Push(k);
        }
      }
      break;
    default: break;
  }
}

void WindowBackend::PumpEvents(bool look) {
  if (display_fd_ >= 0 && !pump_due_) {
    // Asking SDL costs a round of its own work; the display's socket says when to. A wait
    // watches the socket, so between waits it need not be asked again.
    if (!look) return;
    pollfd fd{display_fd_, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) return;
  }
  pump_due_ = false;
  // Taken whatever room the keyboard buffer has: keys beyond it are dropped as a PC drops them,
  // and a close or Ctrl-Break never waits behind them.
  SDL_Event e;
  while (active_ && SDL_PollEvent(&e) != 0) Handle(e);
}

void WindowBackend::CheckSignals() {
  DrainSignals();
  if (std::exchange(snapshot_wanted_, false) && snapshot_) {
    Present();
    const Video& v = host_->video();
    std::vector<std::uint32_t> pixels;
    const raster::Options opts = RasterOptions();
    raster::RenderFrame(v, schedule_.shown_phase(), opts, pixels);
    snapshot_(v, pixels, raster::SizeOf(v, opts));
  }
  if (const int sig = signal_; sig != 0 && !ended_by_signal_) {
    ended_by_signal_ = true;
    host_->RequestExit(128 + sig);
  }
}

void WindowBackend::TakeInput() {
  if (!active_ || host_ == nullptr) return;
  PumpEvents(true);
  CheckSignals();
}

void WindowBackend::Idle(std::uint64_t deadline_us, bool wake_on_input) {
  if (!active_ || host_ == nullptr) return;
  CheckSignals();
  if (ended_by_signal_) return;
  const std::uint64_t host = HostUs();
  const std::uint64_t wait_left_us = deadline_us - std::min(deadline_us, clock_.Now(host));
  // Drawn at most at the VGA's rate, but always before a wait that outlasts a frame.
  if (!presented_ || host - last_present_us_ >= kFrameIntervalUs || wait_left_us > kFrameIntervalUs)
    Present();

  for (;;) {
    PumpEvents(false);
    CheckSignals();
    if (ended_by_signal_ || closes_ > 1) return;
    if (wake_on_input && !host_->keyboard().Empty()) return;
    const std::uint64_t h = HostUs();
    const std::uint64_t now = clock_.Now(h);
    if (now >= deadline_us) {
      clock_.WokeAt(h, deadline_us);
      return;
    }
    // Wake for the deadline or the next blink phase, whichever comes first.
    const std::uint64_t phase_at = schedule_.NextWakeUs(now);
    const std::uint64_t wake = std::min(deadline_us, phase_at);
    const std::uint64_t wait_us = wake - now;
    Wait(wait_us);
    if (NowUs() >= phase_at && phase_at < deadline_us) Present();
  }
}

void WindowBackend::Wait(std::uint64_t wait_us) {
  if (display_fd_ < 0) {
    // Not X11: SDL's own wait, a little at a time so that signals are seen.
    const auto ms = static_cast<int>(std::min<std::uint64_t>(wait_us / 1000, 50));
    SDL_Event e;
    if (ms > 0 && SDL_WaitEventTimeout(&e, ms) != 0) {
      Handle(e);
      pump_due_ = true;
    } else if (ms == 0) {
      timespec ts{0, static_cast<long>(std::min<std::uint64_t>(wait_us, 10'000) * 1000)};
      nanosleep(&ts, nullptr);
    }
    return;
  }
  pollfd fds[2] = {{signal_pipe_[0], POLLIN, 0}, {display_fd_, POLLIN, 0}};
  const std::uint64_t ns = std::min<std::uint64_t>(wait_us, 3'600'000'000ull) * 1000;
  timespec timeout{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  if (ppoll(fds, 2, &timeout, nullptr) > 0 && (fds[1].revents & POLLIN)) pump_due_ = true;
}

void WindowBackend::OpenAudio() {
  audio_tried_ = true;
  QuietStandardError quiet;
  // Opened at the first tone only, so that a program that never sounds runs no audio thread.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  SDL_AudioSpec have{};
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (audio_ != 0) SDL_PauseAudioDevice(audio_, 0);
}

void WindowBackend::Sound(const Tone& tone) {
  if (!active_ || tone.length_us == 0) return;
  if (!audio_tried_) OpenAudio();
  if (audio_ == 0) return;  // no audio device: silence, never a failure
  samples_.clear();
  wave_.Append(tone.hz, tone.length_us, samples_);
  // The speaker model starts a tone only once the one before it has ended, so queuing them
  // one after the other keeps both their order and their lengths.
  SDL_QueueAudio(audio_, samples_.data(), static_cast<Uint32>(samples_.size() * 2));
}

}  // namespace pc::window
