#include "pc/terminal/tty_guard.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

namespace pc::terminal {
namespace {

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

}  // namespace

bool TtyGuard::Start(std::string& error) {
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

  return true;
}

void TtyGuard::Restore() {
  while (!undo_.empty()) {
    auto undo = std::move(undo_.back());
    undo_.pop_back();
    undo();
  }
}

int TtyGuard::pending_signal() const { return g_signal; }
bool TtyGuard::resized() const { return g_resized != 0; }
void TtyGuard::ClearResized() { g_resized = 0; }
int TtyGuard::wake_fd() const { return g_wake_pipe[0]; }

void TtyGuard::DrainWake() const {
  char drain[64];
  while (read(g_wake_pipe[0], drain, sizeof drain) > 0) {
  }
}

}  // namespace pc::terminal
