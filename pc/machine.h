// The PC the programs run on: one of each part, and the one global that `main` or a test
// installs. Every wait goes through the backend, so a test's clock is virtual and a terminal's
// waits sleep instead of spinning.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "pc/ansi_console.h"
#include "pc/backend.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/services.h"
#include "pc/video.h"

namespace pc {

// Thrown to end the program with an exit code; `main` catches it after every part has unwound.
struct ProgramExit {
  int code = 0;
};

inline constexpr std::uint64_t kTickUs = 54925;         // one BIOS timer tick, 1/18.2 s
inline constexpr std::uint64_t kKeyTestPauseUs = 1000;  // what a key test that finds nothing costs

class Machine final : public Host, public MachineServices {
 public:
  explicit Machine(Backend& backend);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Video& video() { return video_; }
  const Video& video() const override { return video_; }
  Keyboard& keyboard() override { return keyboard_; }
  AnsiConsole& ansi() { return ansi_; }
  Console& console() { return console_; }
  Dos& dos() { return dos_; }

  const DisplayHints& display_hints() const override { return hints_; }
  void SetDisplayHints(const DisplayHints& hints) { hints_ = hints; }

  std::uint64_t NowUs() { return backend_.NowUs(); }
  void WaitUs(std::uint64_t us) override;
  // The pause of a key test that found nothing: lets the backend present and read input.
  void Poll() override;
  void PollNow() override;
  // Sleeps until a key is in the buffer.
  void WaitForKey() override;
  void WaitForKeyUntil(std::uint64_t deadline_us) override;
  void TakeInput() override;

  // The speaker: a tone of `hz` for `ticks` timer ticks. It does not wait for the tone, but a
  // tone started while another still sounds waits for that one to end.
  void Sound(std::uint32_t hz, std::uint32_t ticks);
  // The BEL of console output: about 900 Hz for half a second, but never a wait. A BEL while the
  // speaker still sounds is dropped, so a file full of BEL bytes cannot stall a program for hours.
  void Bell() override;

  // I/O ports: 3C7h-3C9h the DAC, 3DAh the input status register. A read of 3DAh lets time run
  // on to the next change of the retrace bit, so a loop that polls it waits without spinning.
  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);
  static constexpr std::uint64_t kRetraceHz = 70;
  static constexpr std::uint64_t kRetraceUs = 64;  // two scan lines of the 449

  // Ctrl-Break on the host keyboard: the buffer is emptied and a 0000h key put in, as the BIOS
  // does; the break is acted on at the next key read or console output.
  void Break();
  bool break_pending() const { return break_pending_; }
  // Acts on a pending break: "^C", a line break, exit code 255.
  void CheckBreak() override;

  // The backend's requests; an exit is acted on as soon as the backend returns.
  void RequestBreak() override { Break(); }
  void RequestExit(int code) override;

  [[noreturn]] void Exit(int code);

 private:
  // Ends the program when the backend asked for it during the call that just returned.
  void ActOnExitRequest();
  bool InRetrace(std::uint64_t now_us) const;
  std::uint64_t NextRetraceEdge(std::uint64_t now_us) const;

  Backend& backend_;
  Video video_;
  Keyboard keyboard_;
  AnsiConsole ansi_;
  Console console_;
  Dos dos_;
  DisplayHints hints_{};
  std::uint64_t speaker_busy_until_us_ = 0;
  std::optional<bool> last_retrace_;
  bool break_pending_ = false;
  std::optional<int> exit_request_;
};

// The installed machine. Installing a second one while one is installed is a fault.
Machine& TheMachine();
bool MachineInstalled();

class MachineInstall {
 public:
  explicit MachineInstall(Machine& machine);
  ~MachineInstall();
  MachineInstall(const MachineInstall&) = delete;
  MachineInstall& operator=(const MachineInstall&) = delete;
};

// Runs a program on `machine`, installed for the while: the console set up, then `body`. Gives
// the code it ended with: its `ProgramExit`, or 1 with `error` set when anything else was thrown.
int RunProgram(Machine& machine, const std::function<void(Machine&)>& body, std::string& error);

}  // namespace pc
