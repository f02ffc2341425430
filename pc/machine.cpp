#include "pc/machine.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <limits>

#include "pc/printer.h"

namespace pc {
namespace {

Machine* g_machine = nullptr;

constexpr std::uint64_t kForeverUs = std::numeric_limits<std::uint64_t>::max() / 2;

}  // namespace

Machine::Machine(Backend& backend)
    : backend_(backend),
      ansi_(video_),
      console_(video_, keyboard_, *this),
      dos_(keyboard_, ansi_, *this) {
  ansi_.SetBell([this] { Bell(); });
  backend_.Attach(*this);
}

void Machine::WaitUs(std::uint64_t us) {
  const std::uint64_t deadline = NowUs() + us;
  while (NowUs() < deadline) {
    backend_.Idle(deadline, false);
    ActOnExitRequest();
  }
}

void Machine::Poll() {
  backend_.Idle(NowUs() + kKeyTestPauseUs, true);
  ActOnExitRequest();
}

void Machine::PollNow() {
  backend_.Idle(NowUs(), true);
  ActOnExitRequest();
}

void Machine::WaitForKey() {
  while (keyboard_.Empty()) {
    backend_.Idle(NowUs() + kForeverUs, true);
    ActOnExitRequest();
  }
}

void Machine::WaitForKeyUntil(std::uint64_t deadline_us) {
  // At least a key test's pause, so that a deadline already past cannot make a loop spin.
  backend_.Idle(std::max(deadline_us, NowUs() + kKeyTestPauseUs), true);
  ActOnExitRequest();
}

void Machine::TakeInput() {
  backend_.TakeInput();
  ActOnExitRequest();
}

void Machine::RequestExit(int code) {
  if (!exit_request_) exit_request_ = code;
}

void Machine::ActOnExitRequest() {
  if (exit_request_) Exit(*exit_request_);
}

void Machine::Sound(std::uint32_t hz, std::uint32_t ticks) {
  if (NowUs() < speaker_busy_until_us_) WaitUs(speaker_busy_until_us_ - NowUs());
  Tone tone{hz, NowUs(), ticks * kTickUs};
  speaker_busy_until_us_ = tone.start_us + tone.length_us;
  backend_.Sound(tone);
}

void Machine::Bell() {
  if (NowUs() >= speaker_busy_until_us_) Sound(896, 9);
}

std::uint8_t Machine::In(std::uint16_t port) {
  switch (port) {
    case 0x3C9: return video_.palette().ReadDataPort();
    case 0x3DA: {
      // A polling loop sees each state of the retrace bit once; reading the state it saw last
      // lets time run on to the next edge and gives the state that edge leads to, so the loop
      // waits without spinning, and a host that wakes late still sees every pulse.
      bool retrace = InRetrace(NowUs());
      if (last_retrace_ == retrace) {
        WaitUs(NextRetraceEdge(NowUs()) - NowUs());
        retrace = !retrace;
      }
      last_retrace_ = retrace;
      return retrace ? 0x09 : 0x00;
    }
    default: return 0xFF;
  }
}

// Frame k starts at k/70 s with the retrace pulse.
static std::uint64_t FrameStart(std::uint64_t frame) {
  return (frame * 1000000 + Machine::kRetraceHz - 1) / Machine::kRetraceHz;
}

bool Machine::InRetrace(std::uint64_t now_us) const {
  return now_us < FrameStart(now_us * kRetraceHz / 1000000) + kRetraceUs;
}

std::uint64_t Machine::NextRetraceEdge(std::uint64_t now_us) const {
  const std::uint64_t frame = now_us * kRetraceHz / 1000000;
  const std::uint64_t pulse_end = FrameStart(frame) + kRetraceUs;
  return now_us < pulse_end ? pulse_end : FrameStart(frame + 1);
}

void Machine::Out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x3C7: video_.palette().ReadIndexPort(value); break;
    case 0x3C8: video_.palette().WriteIndexPort(value); break;
    case 0x3C9: video_.palette().WriteDataPort(value); break;
    default: break;
  }
}

void Machine::Break() {
  keyboard_.Flush();
  keyboard_.Push(Key{0, 0});
  break_pending_ = true;
}

void Machine::CheckBreak() {
  if (!break_pending_) return;
  break_pending_ = false;
  keyboard_.Flush();
  console_.EchoBreak();
  Exit(255);
}

void Machine::Exit(int code) {
  dos_.printer().Flush();
  throw ProgramExit{code};
}

Machine& TheMachine() {
  assert(g_machine != nullptr);
  return *g_machine;
}

bool MachineInstalled() { return g_machine != nullptr; }

MachineInstall::MachineInstall(Machine& machine) {
  assert(g_machine == nullptr);
  g_machine = &machine;
}

MachineInstall::~MachineInstall() { g_machine = nullptr; }

int RunProgram(Machine& machine, const std::function<void(Machine&)>& body, std::string& error) {
  MachineInstall install(machine);
  try {
    machine.console().Init();
    body(machine);
  } catch (const ProgramExit& e) {
    return e.code;
  } catch (const std::exception& e) {
    error = e.what();
    return 1;
  } catch (...) {
    error = "unexpected error";
    return 1;
  }
  return 0;
}

}  // namespace pc
