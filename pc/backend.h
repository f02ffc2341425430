// The seam between the machine and whatever shows it to a person (a terminal, a window) or to a
// test (headless). The machine calls these few functions; nothing else in pc/ touches the host's
// screen, keyboard or clock. A backend sees the machine only through `Host`, so it can be
// written against this header, video.h and keyboard.h alone.
#pragma once

#include <cstdint>

#include "pc/display_hints.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace pc {

struct Tone {
  std::uint32_t hz = 0;
  std::uint64_t start_us = 0;
  std::uint64_t length_us = 0;
};

// The machine as a backend sees it.
class Host {
 public:
  // What to show: the displayed page (`active_page()`), its cursor and shape, the mode, the
  // palette registers and the DAC.
  virtual const Video& video() const = 0;
  // How the program asks for the picture to be shown.
  virtual const DisplayHints& display_hints() const = 0;
  // Where the host's keys go.
  virtual Keyboard& keyboard() = 0;
  // Ctrl-Break on the host keyboard.
  virtual void RequestBreak() = 0;
  // The host wants the program ended with `code` (a signal, a closed window). The machine acts
  // on it when the backend returns from its current call; no program code runs before that.
  virtual void RequestExit(int code) = 0;

 protected:
  ~Host() = default;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Called once by the machine's constructor.
  virtual void Attach(Host& host) = 0;

  // Microseconds since the machine started: the host's clock, or a virtual one.
  virtual std::uint64_t NowUs() = 0;

  // The program is waiting. Present a frame when one is due, take the host's input into the
  // keyboard buffer, and return no later than `deadline_us` (a virtual clock jumps there). With
  // `wake_on_input`, return as soon as a key has arrived; after a `RequestExit`, return at once.
  // A deadline already reached asks for the same without waiting at all.
  virtual void Idle(std::uint64_t deadline_us, bool wake_on_input) = 0;

  // Moves the keys the host has already received into the keyboard buffer, without waiting, so
  // that emptying the buffer drops them as a PC would have.
  virtual void TakeInput() {}

  // The speaker starts a tone (it does not wait for it).
  virtual void Sound(const Tone& tone) { (void)tone; }
};

}  // namespace pc
