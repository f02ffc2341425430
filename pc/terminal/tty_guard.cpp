#include "pc/terminal/tty_guard.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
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
volatile std::sig_atomic_t g_alternate = 0;
volatile std::sig_atomic_t g_stopped = 0;
volatile std::sig_atomic_t g_continued = 0;
int g_tty_in = -1, g_tty_out = -1;
int g_wake_pipe[2] = {-1, -1};
// The extra modes' bytes (SetModes), and whether the terminal is in them.
char g_modes_enter[TtyGuard::kMaxModeBytes + 1] = {};
char g_modes_leave[TtyGuard::kMaxModeBytes + 1] = {};
volatile std::sig_atomic_t g_modes_on = 0;
termios g_saved_termios{};
termios g_raw_termios{};

// Signals whose default ends the process, in two kinds. These ask the program to end: it does
// at its next wait, with 128 + the signal, or at once on a second one.
constexpr int kExitSignals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGPIPE, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
// These mean the program cannot go on: restored from the handler, then ended by the signal.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

void WriteAll(const char* bytes, std::size_t size) {
  ssize_t ignored = write(g_tty_out, bytes, size);
  (void)ignored;
}

void LeaveModes() {
  if (!g_modes_on) return;
  g_modes_on = 0;
  WriteAll(g_modes_leave, std::strlen(g_modes_leave));
}

void EnterModes() {
  WriteAll(g_modes_enter, std::strlen(g_modes_enter));
  g_modes_on = g_modes_enter[0] != '\0' || g_modes_leave[0] != '\0';
}

// A terminal that is not the controlling one has no foreground to lose.
bool InForeground() {
  const pid_t foreground = tcgetpgrp(g_tty_in);
  return foreground < 0 || foreground == getpgrp();
}

// Async-signal-safe: write() and tcsetattr() only.
void EmergencyRestore() {
  if (!g_raw_active) return;
  g_raw_active = 0;
  LeaveModes();
  WriteAll(kRestoreBytes, sizeof kRestoreBytes - 1);
  if (g_alternate) {
    WriteAll(kLeaveAlternateBytes, sizeof kLeaveAlternateBytes - 1);
    g_alternate = 0;
  } else {
    WriteAll("\r\n", 2);
  }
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

struct sigaction Action(void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  return sa;
}

void OnStopSignal(int sig);

struct sigaction StopAction(int sig) {
  // A terminal read or write that met SIGTTIN or SIGTTOU must not be restarted when the
  // process is continued: the terminal is to be taken back first. The other stops wait while
  // one is handled; the handler may write from the background, which a held SIGTTOU allows.
  struct sigaction sa = Action(OnStopSignal, sig == SIGTSTP ? SA_RESTART : 0);
  for (int s : kStopSignals) sigaddset(&sa.sa_mask, s);
  return sa;
}

void OnStopSignal(int sig) {
  const int saved_errno = errno;
  // The shell's screen as we found it; its settings too, unless the shell has the terminal
  // already (a stop of the whole job reaches the shell as soon as it reaches us) and has set
  // them as it likes.
  if (g_raw_active) {
    LeaveModes();
    WriteAll(kRestoreBytes, sizeof kRestoreBytes - 1);
    if (g_alternate) WriteAll(kLeaveAlternateBytes, sizeof kLeaveAlternateBytes - 1);
    if (InForeground()) tcsetattr(g_tty_in, TCSANOW, &g_saved_termios);
  }
  g_raw_active = 0;
  g_stopped = 1;
  // Stopped by the default action, here, once the signal is let through.
  struct sigaction dfl = Action(SIG_DFL, 0);
  sigaction(sig, &dfl, nullptr);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, sig);
  std::raise(sig);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  // Continued (SIGCONT's handler has run by now), or never stopped: a process group that no
  // shell watches over ignores a stop. In the foreground the terminal is to be taken again.
  struct sigaction again = StopAction(sig);
  sigaction(sig, &again, nullptr);
  if (!g_continued && InForeground()) {
    g_continued = 1;
    Wake();
  }
  errno = saved_errno;
}

void OnContinue(int) {
  g_continued = 1;
  Wake();
}

void OnTerminate() {
  EmergencyRestore();
  std::abort();
}

void OnProcessExit() { EmergencyRestore(); }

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
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_saved_termios = saved;
  g_raw_termios = raw;
  g_tty_in = in_fd_;
  g_tty_out = out_fd_;
  g_signal = 0;
  g_modes_on = 0;
  g_modes_enter[0] = g_modes_leave[0] = '\0';
  g_resized = 0;
  g_stopped = 0;
  g_continued = 0;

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
  auto install = [&saved_actions](int sig, const struct sigaction& sa) {
    Saved s{sig, {}};
    sigaction(sig, &sa, &s.old);
    saved_actions->push_back(s);
  };
  // Restarted, so that a file read in progress is not failed by the signal; the program ends
  // at its next wait (the self-pipe wakes that), or on a second signal if it never waits.
  for (int sig : kExitSignals) install(sig, Action(OnExitSignal, SA_RESTART));
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, Action(OnExitSignal, SA_RESTART));
  for (int sig : kFatalSignals) install(sig, Action(OnFatalSignal, SA_RESETHAND | SA_NODEFER));
  // A file-size limit then fails the write, which the program reports as the error it is.
  install(SIGXFSZ, Action(SIG_IGN, 0));
  install(SIGWINCH, Action(OnResize, SA_RESTART));
  for (int sig : kStopSignals) install(sig, StopAction(sig));
  install(SIGCONT, Action(OnContinue, SA_RESTART));
  undo_.push_back([saved_actions] {
    for (auto it = saved_actions->rbegin(); it != saved_actions->rend(); ++it)
      sigaction(it->sig, &it->old, nullptr);
  });

  g_raw_active = 1;
  undo_.push_back([this] {
    HoldStops hold;
    // A stop gave the terminal back already; in the background it is someone else's.
    if (g_stopped || !InForeground()) {
      g_raw_active = 0;
      return;
    }
    g_raw_active = 0;
    LeaveModes();
    const std::string bytes =
        std::string(kRestoreBytes) + (g_alternate ? kLeaveAlternateBytes : "");
    g_alternate = 0;
    WriteAll(bytes.data(), bytes.size());
    tcsetattr(in_fd_, TCSADRAIN, &g_saved_termios);
  });
  // Raw first: started in the background, the process stops here until it is in the
  // foreground, before it writes anything.
  if (tcsetattr(in_fd_, TCSANOW, &raw) != 0) {
    error = std::string("cannot set the terminal's raw mode: ") + std::strerror(errno);
    Restore();
    return false;
  }
  g_alternate = 1;
  WriteAll(kEnterBytes, sizeof kEnterBytes - 1);
  return true;
}

void TtyGuard::SetModes(std::string_view enter, std::string_view leave) {
  HoldStops hold;
  LeaveModes();
  const auto keep = [](std::string_view from, char* to) {
    const std::size_t n = std::min(from.size(), kMaxModeBytes);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
  };
  keep(enter, g_modes_enter);
  keep(leave, g_modes_leave);
  if (g_raw_active && !g_stopped) EnterModes();
}

void TtyGuard::LeaveAlternateScreen() {
  HoldStops hold;
  if (!g_alternate || g_stopped) return;
  LeaveModes();
  g_alternate = 0;
  WriteAll(kLeaveAlternateBytes, sizeof kLeaveAlternateBytes - 1);
}

void TtyGuard::Restore() {
  while (!undo_.empty()) {
    auto undo = std::move(undo_.back());
    undo_.pop_back();
    undo();
  }
}

bool TtyGuard::Writable() {
  if (g_stopped) return false;
  if (InForeground()) return true;
  StopForTerminal();
  return false;
}

void TtyGuard::StopForTerminal() {
  // The shell has the terminal (its job was stopped, or this one continued in the background)
  // and has set it as it likes: not ours to set nor to write to. Stop as a job that wants its
  // terminal does, until the shell brings it to the foreground; the stop comes once the caller
  // lets stops through again, and its handler gives the screen back.
  g_stopped = 1;
  kill(0 - getpgrp(), SIGTTOU);
}

bool TtyGuard::Resume() {
  HoldStops hold;
  g_continued = 0;
  if (!InForeground()) {
    StopForTerminal();
    return false;
  }
  g_stopped = 0;
  g_raw_active = 1;
  tcsetattr(in_fd_, TCSANOW, &g_raw_termios);
  g_alternate = 1;
  WriteAll(kEnterBytes, sizeof kEnterBytes - 1);
  EnterModes();
  return true;
}

int TtyGuard::pending_signal() const { return g_signal; }
bool TtyGuard::resized() const { return g_resized != 0; }
void TtyGuard::ClearResized() { g_resized = 0; }
int TtyGuard::wake_fd() const { return g_wake_pipe[0]; }
bool TtyGuard::continued() const { return g_continued != 0; }
bool TtyGuard::suspended() const { return g_stopped != 0; }

void TtyGuard::DrainWake() const {
  char drain[64];
  while (read(g_wake_pipe[0], drain, sizeof drain) > 0) {
  }
}

TtyGuard::HoldStops::HoldStops() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int s : kStopSignals) sigaddset(&stops, s);
  sigprocmask(SIG_BLOCK, &stops, &saved_);
}

TtyGuard::HoldStops::~HoldStops() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace pc::terminal
