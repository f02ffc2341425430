#include "pc/machine.h"

#include "pc/printer.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace pc {
namespace {

Machine* g_machine = nullptr;

constexpr std::uint64_t kForeverUs = std::numeric_limits<std::uint64_t>::max() / 2;

}  // namespace

Machine::Machine(Backend& backend)
    : backend_(backend), ansi_(video_), console_(*this), dos_(*this) {
  // DOS's driver beeps through the BIOS teletype: about 900 Hz for half a second.
  ansi_.SetBell([this] { Sound(896, 9); });
  backend_.Attach(*this);
}

void Machine::WaitUs(std::uint64_t us) {
  const std::uint64_t deadline = NowUs() + us;
  while (NowUs() < deadline) backend_.Idle(deadline, false);
}

void Machine::Poll() { backend_.Idle(NowUs() + kKeyTestPauseUs, true); }

void Machine::WaitForKey() {
  while (keyboard_.Empty()) backend_.Idle(NowUs() + kForeverUs, true);
}

void Machine::Sound(std::uint32_t hz, std::uint32_t ticks) {
  if (NowUs() < speaker_busy_until_us_) WaitUs(speaker_busy_until_us_ - NowUs());
  Tone tone{hz, NowUs(), ticks * kTickUs};
  speaker_busy_until_us_ = tone.start_us + tone.length_us;
  tones_.push_back(tone);
  backend_.Sound(tone);
}

std::uint8_t Machine::In(std::uint16_t port) {
  switch (port) {
    case 0x3C9: return video_.palette().ReadDataPort();
    case 0x3DA: {
      // Frame k starts at k/70 s with the retrace pulse; bit 3 is set during the pulse.
      const std::uint64_t now = NowUs();
      const std::uint64_t frame = now * kRetraceHz / 1000000;
      const std::uint64_t frame_start = (frame * 1000000 + kRetraceHz - 1) / kRetraceHz;
      const std::uint64_t pulse_end = frame_start + kRetraceUs;
      const bool retrace = now >= frame_start && now < pulse_end;
      const std::uint64_t next_frame = ((frame + 1) * 1000000 + kRetraceHz - 1) / kRetraceHz;
      const std::uint64_t next_edge = retrace ? pulse_end : (now < frame_start ? frame_start : next_frame);
      WaitUs(next_edge - now);
      return retrace ? 0x09 : 0x00;
    }
    default: return 0xFF;
  }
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
  if (!break_pending_ || in_break_) return;
  in_break_ = true;
  break_pending_ = false;
  keyboard_.Flush();
  console_.ForgetHeldScan();
  console_.Write("^C\r\n");
  in_break_ = false;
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

}  // namespace pc
