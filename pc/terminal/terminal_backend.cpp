#include "pc/terminal/terminal_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>

#include "pc/keyboard.h"
#include "pc/video.h"

namespace pc::terminal {
namespace {

// What every way out writes: default colours, autowrap back on, the cursor shown.
constexpr char kRestoreBytes[] = "\x1b[0m\x1b[?7h\x1b[?25h";

// The signal handlers' view of the session. Signal handlers can reach nothing else, so this
// is the one piece of state outside the machine; it is written only while no handler can run.
volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_raw_active = 0;
int g_tty_in = -1, g_tty_out = -1;
int g_wake_pipe[2] = {-1, -1};
termios g_saved_termios{};

constexpr int kExitSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Async-signal-safe: write() and tcsetattr() only.
void EmergencyRestore() {
  if (!g_raw_active) return;
  g_raw_active = 0;
  ssize_t ignored = write(g_tty_out, kRestoreBytes, sizeof kRestoreBytes - 1);
  ignored = write(g_tty_out, "\r\n", 2);
  (void)ignored;
  tcsetattr(g_tty_in, TCSANOW, &g_saved_termios);
}

void Wake() {
  const int saved_errno = errno;
  if (g_wake_pipe[1] >= 0) {
    const char b = 0;
    ssize_t ignored = write(g_wake_pipe[1], &b, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

void OnExitSignal(int sig) {
  if (g_signal != 0) {
    // Asked twice: the program did not get round to it; end now.
    EmergencyRestore();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  g_signal = sig;
  Wake();
}

void OnResize(int) {
  g_resized = 1;
  Wake();
}

void OnFatalSignal(int sig) {
  // SA_RESETHAND has put the default action back; raising again ends the process with it.
  EmergencyRestore();
  std::raise(sig);
}

void OnTerminate() {
  EmergencyRestore();
  std::abort();
}

void OnProcessExit() { EmergencyRestore(); }

struct sigaction Action(void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  return sa;
}

std::uint64_t UsToNs(std::uint64_t us) {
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
    : in_fd_(in_fd), out_fd_(out_fd), renderer_(depth) {}

TerminalBackend::~TerminalBackend() { Restore(); }

bool TerminalBackend::Start(std::string& error) {
  termios saved{};
  if (tcgetattr(in_fd_, &saved) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return false;
  }
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  for (int fd : pipe_fds) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  g_wake_pipe[0] = pipe_fds[0];
  g_wake_pipe[1] = pipe_fds[1];
  undo_.push_back([] {
    close(g_wake_pipe[0]);
    close(g_wake_pipe[1]);
    g_wake_pipe[0] = g_wake_pipe[1] = -1;
  });

  // The emergency path must know the settings before any handler can need them.
  g_saved_termios = saved;
  g_tty_in = in_fd_;
  g_tty_out = out_fd_;
  g_signal = 0;
  g_resized = 0;

  static bool exit_hook = false;
  if (!exit_hook) {
    std::atexit(OnProcessExit);
    exit_hook = true;
  }
  const std::terminate_handler old_terminate = std::set_terminate(OnTerminate);
  undo_.push_back([old_terminate] { std::set_terminate(old_terminate); });

  struct Saved {
    int sig;
    struct sigaction old;
  };
  auto saved_actions = std::make_shared<std::vector<Saved>>();
  auto install = [&saved_actions](int sig, void (*handler)(int), int flags) {
    struct sigaction sa = Action(handler, flags);
    Saved s{sig, {}};
    sigaction(sig, &sa, &s.old);
    saved_actions->push_back(s);
  };
  // Restarted, so that a file read in progress is not failed by the signal; the program ends
  // at its next wait (the self-pipe wakes that), or on a second signal if it never waits.
  for (int sig : kExitSignals) install(sig, OnExitSignal, SA_RESTART);
  install(SIGWINCH, OnResize, SA_RESTART);
  for (int sig : kFatalSignals) install(sig, OnFatalSignal, SA_RESETHAND | SA_NODEFER);
  undo_.push_back([saved_actions] {
    for (auto it = saved_actions->rbegin(); it != saved_actions->rend(); ++it)
      sigaction(it->sig, &it->old, nullptr);
  });

  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_raw_active = 1;
  undo_.push_back([this] {
    g_raw_active = 0;
    tcsetattr(in_fd_, TCSADRAIN, &g_saved_termios);
  });
  if (tcsetattr(in_fd_, TCSANOW, &raw) != 0) {
    error = std::string("cannot set the terminal's raw mode: ") + std::strerror(errno);
    Restore();
    return false;
  }

  undo_.push_back([this] { Write(kRestoreBytes); });
  Write("\x1b[?7l");  // so that the bottom-right cell never scrolls
  active_ = true;
  QuerySize();
  return true;
}

void TerminalBackend::Restore() {
  active_ = false;
  while (!undo_.empty()) {
    auto undo = std::move(undo_.back());
    undo_.pop_back();
    undo();
  }
}

void TerminalBackend::Shutdown() {
  if (!active_) {
    Restore();
    return;
  }
  if (!ended_by_signal_) Present();
  if (!hung_up_ && host_ != nullptr) {
    out_.clear();
    BuildFrame(host_->video(), renderer_.depth(), frame_);
    renderer_.RenderFinish(frame_, out_);
    Write(out_);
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
  if (hung_up_) return;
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
  } else {
    renderer_.SetTerminalSize(std::numeric_limits<short>::max(), std::numeric_limits<short>::max());
  }
}

void TerminalBackend::Present() {
  if (!active_ || host_ == nullptr) return;
  if (g_resized) {
    g_resized = 0;
    QuerySize();
    renderer_.Invalidate();
    shown_mode_ = -1;
  }
  last_present_us_ = HostUs();
  presented_ = true;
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

bool TerminalBackend::ScreenChanged() {
  const Video& v = host_->video();
  const std::uint8_t* page = v.Page(v.active_page());
  const std::size_t bytes = static_cast<std::size_t>(v.cols()) * v.rows() * 2;
  const CursorPos cursor = v.cursor(v.active_page());
  if (v.mode() == shown_mode_ && v.active_page() == shown_page_ &&
      v.palette().generation() == shown_generation_ && cursor == shown_cursor_ &&
      v.cursor_shape() == shown_shape_ && shown_cells_.size() == bytes &&
      std::memcmp(shown_cells_.data(), page, bytes) == 0)
    return false;
  shown_mode_ = v.mode();
  shown_page_ = v.active_page();
  shown_generation_ = v.palette().generation();
  shown_cursor_ = cursor;
  shown_shape_ = v.cursor_shape();
  shown_cells_.assign(page, page + bytes);
  return true;
}

void TerminalBackend::Sound(const Tone& tone) {
  if (tone.hz > 0 && tone.length_us > 0) bell_pending_ = true;
}

int TerminalBackend::pending_signal() const { return g_signal; }

void TerminalBackend::CheckSignals() {
  if (g_signal != 0) EndBySignal(g_signal);
}

void TerminalBackend::EndBySignal(int signal_number) {
  // Even after a hangup the restore is tried: a failed write costs nothing.
  ended_by_signal_ = true;
  Shutdown();
  host_->RequestExit(128 + signal_number);
}

void TerminalBackend::Deliver() {
  for (const KeyEvent& e : events_) {
    if (e.kind == KeyEvent::Kind::kBreak) {
      host_->RequestBreak();
    } else {
      host_->keyboard().Push(e.key);
    }
  }
  events_.clear();
}

void TerminalBackend::ReadInput(std::uint64_t now_us) {
  // A little at a time, so that what the keyboard buffer has no room for waits in the
  // terminal's own queue instead of being dropped.
  char buf[32];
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
  while (active_ && host_->keyboard().size() + kRoomNeeded <= Keyboard::kCapacity) {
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
  if (!presented_ || g_resized || host - last_present_us_ >= kFrameIntervalUs ||
      wait_left_us > kFrameIntervalUs)
    Present();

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

    std::uint64_t wait_us = deadline_us - now;
    if (decoder_.pending())
      wait_us =
          std::min(wait_us, decoder_.deadline_us() > host ? decoder_.deadline_us() - host : 0);
    const std::uint64_t wait_ns = UsToNs(wait_us);
    timespec timeout{};
    const std::uint64_t max_s = std::numeric_limits<time_t>::max() / 2;
    timeout.tv_sec = static_cast<time_t>(std::min<std::uint64_t>(wait_ns / 1'000'000'000, max_s));
    timeout.tv_nsec = static_cast<long>(wait_ns % 1'000'000'000);

    pollfd fds[2] = {{g_wake_pipe[0], POLLIN, 0}, {in_fd_, POLLIN, 0}};
    const bool room = host_->keyboard().size() + kRoomNeeded <= Keyboard::kCapacity;
    const int nfds = room ? 2 : 1;
    const int ready = ppoll(fds, static_cast<nfds_t>(nfds), &timeout, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents & POLLIN) {
      char drain[64];
      while (read(g_wake_pipe[0], drain, sizeof drain) > 0) {
      }
      CheckSignals();
      if (!active_) return;
      if (g_resized) Present();
    }
    if (nfds == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      ReadInput(HostUs());
      if (!active_) return;
    }
  }
}

}  // namespace pc::terminal
