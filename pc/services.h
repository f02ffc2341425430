// What the console layer and DOS need of the machine around them: its waits, its break check,
// its bell and the host's input. A narrow view, so that neither depends on the whole machine.
#pragma once

#include <cstdint>

namespace pc {

class MachineServices {
 public:
  // The pause of a key test that found nothing: lets the backend present and read input.
  virtual void Poll() = 0;
  // The same without the pause, for a loop that is busy anyway: present when a frame is due,
  // take the host's input, return at once.
  virtual void PollNow() = 0;
  // Sleeps until a key is in the keyboard buffer.
  virtual void WaitForKey() = 0;
  // Sleeps until a key is in the keyboard buffer or the clock reaches `deadline_us`.
  virtual void WaitForKeyUntil(std::uint64_t deadline_us) = 0;
  virtual void WaitUs(std::uint64_t us) = 0;
  // Acts on a pending Ctrl-Break (which ends the program); does nothing when none is pending.
  virtual void CheckBreak() = 0;
  virtual void Bell() = 0;
  // Moves the keys the host has already received into the keyboard buffer, without waiting.
  virtual void TakeInput() = 0;

 protected:
  ~MachineServices() = default;
};

}  // namespace pc
