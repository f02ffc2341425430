// The terminal while a program owns it: raw mode on the alternate screen, the signal handlers,
// a self-pipe that wakes a wait when a signal comes, and an undo stack that gives everything
// back in reverse order. Every way out restores: Restore (also from the destructor), exit(),
// std::terminate and every signal that ends a process, which the fatal ones do straight from
// the handler. A stop (SIGTSTP, SIGTTIN, SIGTTOU) gives the terminal back before the process
// stops; after SIGCONT, Resume takes it again.
#pragma once

#include <signal.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pc::terminal {

// The program's screen: the alternate one, so that nothing it draws reaches the scrollback,
// with autowrap off so that the bottom-right cell never scrolls.
inline constexpr char kEnterBytes[] = "\x1b[?1049h\x1b[?7l";
inline constexpr char kLeaveAlternateBytes[] = "\x1b[?1049l";
// What every way out writes: default colours, autowrap back on, the cursor shown.
inline constexpr char kRestoreBytes[] = "\x1b[0m\x1b[?7h\x1b[?25h";

class TtyGuard {
 public:
  TtyGuard(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}
  ~TtyGuard() { Restore(); }
  TtyGuard(const TtyGuard&) = delete;
  TtyGuard& operator=(const TtyGuard&) = delete;

  // Raw mode, the program's screen and the handlers. Returns false with `error` set when the
  // terminal cannot be set up; nothing is changed then.
  bool Start(std::string& error);
  // Adds a step that Restore undoes first.
  void OnRestore(std::function<void()> undo) { undo_.push_back(std::move(undo)); }
  // Modes of the terminal the program's screen needs besides the usual ones (an image mode, a
  // keyboard protocol): `enter` is written now and again whenever the screen is taken back,
  // `leave` before every way out gives the terminal back. Each at most kMaxModeBytes.
  static constexpr std::size_t kMaxModeBytes = 63;
  void SetModes(std::string_view enter, std::string_view leave);
  // Back to the normal screen, still raw, for the last frame that stays there.
  void LeaveAlternateScreen();
  // Undoes everything Start and OnRestore did, last first. Safe to call twice.
  void Restore();

  // A signal that asked the program to end (SIGTERM and the like), 0 when none has.
  int pending_signal() const;
  // Whether the window changed size since the last ClearResized.
  bool resized() const;
  void ClearResized();
  // Readable when a signal has come; Drain empties it.
  int wake_fd() const;
  void DrainWake() const;

  // Whether the process was stopped and continued since the terminal was last taken.
  bool continued() const;
  // While stopped and until Resume, the terminal is the shell's: nothing may be written.
  bool suspended() const;
  // Whether output may go to the terminal now; in the background it may not, and the process
  // stops (once stops are let through) as a job that wants its terminal does.
  bool Writable();
  // After a continue: raw mode and the program's screen again, when this process is in the
  // foreground; in the background it stops again, as a job that wants its terminal does.
  // True when the terminal is ours again and the caller must repaint everything.
  bool Resume();

  // Holds stops off while a frame is written, so that a stop never cuts one in two.
  class HoldStops {
   public:
    HoldStops();
    ~HoldStops();
    HoldStops(const HoldStops&) = delete;
    HoldStops& operator=(const HoldStops&) = delete;

   private:
    sigset_t saved_;
  };

 private:
  static void StopForTerminal();

  int in_fd_, out_fd_;
  std::vector<std::function<void()>> undo_;
};

}  // namespace pc::terminal
