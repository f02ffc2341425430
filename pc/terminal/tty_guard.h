// The terminal while a program owns it: raw mode, the signal handlers, a self-pipe that wakes a
// wait when a signal comes, and an undo stack that gives everything back in reverse order. Every
// way out restores: Restore (also from the destructor), exit(), std::terminate and the fatal
// signals, which write the restore bytes and the saved settings straight from the handler.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pc::terminal {

// What every way out writes: default colours, autowrap back on, the cursor shown.
inline constexpr char kRestoreBytes[] = "\x1b[0m\x1b[?7h\x1b[?25h";

class TtyGuard {
 public:
  TtyGuard(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}
  ~TtyGuard() { Restore(); }
  TtyGuard(const TtyGuard&) = delete;
  TtyGuard& operator=(const TtyGuard&) = delete;

  // Raw mode and the handlers. Returns false with `error` set when the terminal cannot be set
  // up; nothing is changed then.
  bool Start(std::string& error);
  // Adds a step that Restore undoes first.
  void OnRestore(std::function<void()> undo) { undo_.push_back(std::move(undo)); }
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

 private:
  int in_fd_, out_fd_;
  std::vector<std::function<void()>> undo_;
};

}  // namespace pc::terminal
