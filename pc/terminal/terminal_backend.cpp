#include "pc/terminal/terminal_backend.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "pc/keyboard.h"
#include "pc/raster/raster.h"
#include "pc/video.h"

namespace pc::terminal {
namespace {

std::uint64_t UsToNs(std::uint64_t us) {
  // Saturates instead of wrapping, so that an endless wait does not turn into a short one.
  return us > std::numeric_limits<std::uint64_t>::max() / 1000
             ? std::numeric_limits<std::uint64_t>::max()
             : us * 1000;
}

}  // namespace

ColourDepth DetectColourDepth() {
  const char* colorterm = std::getenv("COLORTERM");
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    return ColourDepth::kTrueColour;
  return ColourDepth::k16;
}

TerminalBackend::TerminalBackend(int in_fd, int out_fd, ColourDepth depth)
    : in_fd_(in_fd), out_fd_(out_fd), tty_(in_fd, out_fd), renderer_(depth) {}

TerminalBackend::~TerminalBackend() { Restore(); }

bool TerminalBackend::Start(std::string& error) {
  if (!tty_.Start(error)) return false;
  active_ = true;
  QuerySize();
  if (graphics_choice_ != GraphicsChoice::kOff) SetUpGraphics();
  return true;
}

void TerminalBackend::SetUpGraphics() {
  const bool multiplexer = InsideMultiplexer();
  // A multiplexer keeps images to itself (tmux passes them on only when told to, and then
  // loses them at its next redraw): no question is asked there, so none costs a wait.
  if (graphics_choice_ == GraphicsChoice::kAuto && multiplexer) return;
  std::string typed;
  const TerminalAbilities abilities = ProbeTerminal(in_fd_, out_fd_, kProbeTimeoutUs, typed);
  if (!typed.empty()) decoder_.Feed(typed, HostUs(), events_);
  cell_w_ = abilities.cell_w;
  cell_h_ = abilities.cell_h;
  if ((cell_w_ <= 0 || cell_h_ <= 0) && abilities.area_w > 0 && cols_ > 0 && rows_ > 0) {
    cell_w_ = abilities.area_w / cols_;
    cell_h_ = abilities.area_h / rows_;
  }
  protocol_ = ChooseProtocol(graphics_choice_, abilities, multiplexer);
  // A sixel terminal where libsixel is not installed: the text it can always show.
  if (protocol_ == GraphicsProtocol::kSixel && !CanEncodeSixel())
    protocol_ = GraphicsProtocol::kText;
  QuerySize();
  if (protocol_ != GraphicsProtocol::kText && layout_.cell_w <= 0) {
    // A terminal that says nothing of its pixels: the VGA's own cell, when asked for by name.
    if (graphics_choice_ == GraphicsChoice::kAuto) {
      protocol_ = GraphicsProtocol::kText;
    } else {
      cell_w_ = 8;
      cell_h_ = 16;
      QuerySize();
    }
  }
  kitty_keyboard_ = abilities.kitty_keyboard;
  std::string enter, leave;
  // Esc then comes as a sequence of its own, so that a lone Esc needs no wait.
  if (kitty_keyboard_) {
    enter += "\x1b[>1u";
    leave += "\x1b[<u";
  }
  if (protocol_ == GraphicsProtocol::kSixel) {
    // The cursor is left beside an image rather than below it, never past the screen's end.
    enter += "\x1b[?8452h";
    leave += "\x1b[?8452l";
  } else if (protocol_ == GraphicsProtocol::kKitty) {
    leave += kKittyDeleteAll;
  }
  if (protocol_ != GraphicsProtocol::kText) enter += "\x1b[?25l\x1b[2J";
  tty_.SetModes(enter, leave);
}

void TerminalBackend::Restore() {
  active_ = false;
  tty_.Restore();
}

void TerminalBackend::Shutdown() {
  if (!active_) {
    Restore();
    return;
  }
  if (!hung_up_ && host_ != nullptr && !tty_.suspended()) {
    // The last frame stays on the normal screen, with the prompt below it.
    tty_.LeaveAlternateScreen();
    renderer_.Invalidate();
    out_.clear();
    BuildFrame(host_->video(), renderer_.depth(), frame_);
    // Drawn as images, the screen needed no room in cells: one that has none for it as text is
    // left to the caller to print, rather than a notice about a size nobody asked for.
    if (protocol_ == GraphicsProtocol::kText || renderer_.FitsTerminal(frame_)) {
      renderer_.Render(frame_, 0, out_);
      renderer_.RenderFinish(frame_, out_);
      Write(out_);
      left_last_screen_ = true;
    }
  }
  Restore();
}

std::uint64_t TerminalBackend::NowUs() { return clock_.Now(HostUs()); }

std::uint64_t TerminalBackend::HostUs() const {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - start_)
                                        .count());
}

void TerminalBackend::Write(const std::string& bytes) {
  TtyGuard::HoldStops hold;
  if (hung_up_ || !tty_.Writable()) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(out_fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone made the terminal non-blocking: wait until it takes more.
      pollfd out{out_fd_, POLLOUT, 0};
      if (poll(&out, 1, 1000) > 0) continue;
    }
    if (n <= 0) {
      hung_up_ = true;  // nobody is reading any more
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void TerminalBackend::QuerySize() {
  winsize ws{};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    renderer_.SetTerminalSize(ws.ws_col, ws.ws_row);
    cols_ = ws.ws_col;
    rows_ = ws.ws_row;
  } else {
    renderer_.SetTerminalSize(std::numeric_limits<short>::max(), std::numeric_limits<short>::max());
    cols_ = rows_ = 0;
  }
  if (protocol_ == GraphicsProtocol::kText) return;
  int cell_w = cell_w_, cell_h = cell_h_;
  if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0 && cols_ > 0 && rows_ > 0) {
    cell_w = ws.ws_xpixel / cols_;
    cell_h = ws.ws_ypixel / rows_;
  }
  const raster::FrameSize size = host_ != nullptr ? raster::SizeOf(host_->video(), PictureOptions())
                                                  : raster::FrameSize{720, 400};
  // A sixel image that reaches the last row scrolls the screen in some terminals (xterm among
  // them), however its cursor is left: the last row stays black.
  const int rows = protocol_ == GraphicsProtocol::kSixel ? std::max(0, rows_ - 1) : rows_;
  layout_ = LayoutPicture(cols_, rows, cell_w, cell_h, size.width, size.height);
}

void TerminalBackend::ForgetShown() {
  renderer_.Invalidate();
  shown_.Forget();
  schedule_.Forget();
  redraw_all_ = true;
}

void TerminalBackend::Present() {
  if (!active_ || host_ == nullptr) return;
  if (tty_.resized()) {
    tty_.ClearResized();
    QuerySize();
    ForgetShown();
  }
  last_present_us_ = HostUs();
  presented_ = true;
  if (protocol_ != GraphicsProtocol::kText) {
    PresentPicture();
    return;
  }
  if (!ScreenChanged() && !bell_pending_) return;
  BuildFrame(host_->video(), renderer_.depth(), frame_);
  const std::uint64_t scrolls = host_->video().scroll_count();
  const std::uint64_t scrolled = scrolls - last_scroll_count_;
  last_scroll_count_ = scrolls;
  out_.clear();
  if (bell_pending_) out_ += '\a';
  bell_pending_ = false;
  renderer_.Render(frame_, scrolled > 1000 ? 0 : static_cast<int>(scrolled), out_);
  if (!out_.empty()) Write(out_);
}

raster::Options TerminalBackend::PictureOptions() const {
  raster::Options options;
  // A piece that asks for 8-dot letters gets them, as in a window.
  if (host_ != nullptr && host_->display_hints().cell_dots == 8) options.cell_dots = 8;
  return options;
}

void TerminalBackend::PresentPicture() {
  const Video& video = host_->video();
  const raster::Options options = PictureOptions();
  const raster::FrameSize size = raster::SizeOf(video, options);
  if (size.width != picture_size_.width || size.height != picture_size_.height) {
    picture_size_ = size;
    frame_pixels_.assign(size.pixels(), 0);
    shown_pixels_.assign(size.pixels(), 0);
    QuerySize();
    ForgetShown();
  }
  const std::uint64_t now = NowUs();
  const host::FrameRows rows = schedule_.Take(video, raster::PhaseAt(now), host_->display_hints());
  next_blink_us_ = schedule_.NextWakeUs(now);
  out_.clear();
  if (bell_pending_) out_ += '\a';
  bell_pending_ = false;
  if (redraw_all_) {
    // A new screen or size: the old picture and whatever the terminal put around it go.
    out_ += protocol_ == GraphicsProtocol::kKitty ? kKittyDeleteAll : "";
    out_ += "\x1b[2J";
  }
  if (!rows.empty()) {
    raster::RenderRows(video, schedule_.shown_phase(), options, rows.first, rows.end - rows.first,
                       frame_pixels_.data());
    const raster::Rect changed =
        raster::TakeChanged(frame_pixels_.data(), shown_pixels_.data(), size, rows.first, rows.end,
                            video.rows(), rows.whole || redraw_all_);
    DrawChanged(
        protocol_ == GraphicsProtocol::kKitty ? ImageProtocol::kKitty : ImageProtocol::kSixel,
        shown_pixels_.data(), size, layout_, changed, redraw_all_, out_);
  }
  redraw_all_ = false;
  if (!out_.empty()) Write(out_);
}

bool TerminalBackend::ScreenChanged() {
  if (!shown_.Changed(host_->video())) return false;
  shown_.Take(host_->video());
  return true;
}

void TerminalBackend::Sound(const Tone& tone) {
  // Only a flag, so several tones before the next Present ring one bell; a silent or empty tone
  // rings none.
  if (tone.hz > 0 && tone.length_us > 0) bell_pending_ = true;
}

int TerminalBackend::pending_signal() const { return tty_.pending_signal(); }

void TerminalBackend::CheckSignals() {
  // An end asked for while stopped ends without taking the terminal back first.
  if (const int sig = tty_.pending_signal(); sig != 0) {
    EndBySignal(sig);
    return;
  }
  while (tty_.continued()) {
    if (!tty_.Resume()) continue;
    // The terminal was the shell's meanwhile: nothing on it is ours.
    QuerySize();
    ForgetShown();
    Present();
  }
}

void TerminalBackend::EndBySignal(int signal_number) {
  // Even after a hangup the restore is tried: a failed write costs nothing.
  Shutdown();
  host_->RequestExit(128 + signal_number);
}

void TerminalBackend::Deliver() {
  for (const KeyEvent& e : events_) {
    if (e.kind == KeyEvent::Kind::kBreak) {
      host_->RequestBreak();
    } else if (e.kind == KeyEvent::Kind::kStop) {
      // What the terminal itself does with Ctrl-Z outside raw mode: the foreground job stops.
      // The stop's handler gives the terminal back; continued, the wait takes it again.
      kill(0, SIGTSTP);
    } else if (renderer_.notice_shown()) {
      // The program cannot be seen: a key typed now would act unseen.
    } else {
      // A full buffer drops the key, as a PC's does: what is typed after it, Ctrl-C above all,
      // must not wait behind keys the program has not read.
      host_->keyboard().Push(e.key);
    }
  }
  events_.clear();
}

void TerminalBackend::ReadInput(std::uint64_t now_us) {
  char buf[4096];
  const ssize_t n = read(in_fd_, buf, sizeof buf);
  if (n > 0) {
    decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), now_us, events_);
    Deliver();
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    EndBySignal(SIGHUP);  // the terminal went away
  }
}

void TerminalBackend::TakeInput() {
  if (!active_ || host_ == nullptr) return;
  // Bounded, so that a terminal that never stops sending cannot keep the program from running.
  for (int reads = 0; active_ && reads < kMaxReadsAtOnce; ++reads) {
    pollfd fd = {in_fd_, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0 || (fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
    ReadInput(HostUs());
  }
}

void TerminalBackend::Idle(std::uint64_t deadline_us, bool wake_on_input) {
  if (!active_ || host_ == nullptr) return;
  CheckSignals();
  if (!active_) return;
  // Pacing and key timing go by the host's clock; the deadline is the machine's.
  std::uint64_t host = HostUs();
  const std::uint64_t wait_left_us = deadline_us - std::min(deadline_us, clock_.Now(host));
  // Drawn at most every frame interval, but always before a wait that outlasts one.
  if (!presented_ || tty_.resized() || host - last_present_us_ >= kFrameIntervalUs ||
      wait_left_us > kFrameIntervalUs)
    Present();
  // Nothing to wait for: what the terminal has sent already, and back.
  if (wait_left_us == 0) TakeInput();

  for (;;) {
    host = HostUs();
    const std::uint64_t now = clock_.Now(host);
    decoder_.Tick(host, events_);
    Deliver();
    if (wake_on_input && !host_->keyboard().Empty()) return;
    if (now >= deadline_us) {
      clock_.WokeAt(host, deadline_us);
      return;
    }

    // A blinking character or cursor on the picture turns its phase on time.
    if (next_blink_us_ != host::FrameSchedule::kNever && now >= next_blink_us_) {
      Present();
      continue;
    }
    std::uint64_t wait_us = deadline_us - now;
    if (next_blink_us_ != host::FrameSchedule::kNever)
      wait_us = std::min(wait_us, next_blink_us_ - now);
    if (decoder_.pending())
      wait_us =
          std::min(wait_us, decoder_.deadline_us() > host ? decoder_.deadline_us() - host : 0);
    const std::uint64_t wait_ns = UsToNs(wait_us);
    timespec timeout{};
    const std::uint64_t max_s = std::numeric_limits<time_t>::max() / 2;
    timeout.tv_sec = static_cast<time_t>(std::min<std::uint64_t>(wait_ns / 1'000'000'000, max_s));
    timeout.tv_nsec = static_cast<long>(wait_ns % 1'000'000'000);

    pollfd fds[2] = {{tty_.wake_fd(), POLLIN, 0}, {in_fd_, POLLIN, 0}};
    const int ready = ppoll(fds, 2, &timeout, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Input first: keys typed before a resize are taken as the screen was when they were typed.
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ReadInput(HostUs());
      if (!active_) return;
    }
    if (fds[0].revents & POLLIN) {
      tty_.DrainWake();
      CheckSignals();
      if (!active_) return;
      if (tty_.resized()) Present();
    }
  }
}

}  // namespace pc::terminal
