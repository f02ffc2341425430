/*
 * Checks the emulated PC's timing, ports, keyboard, speaker and way of ending a program. Most
 * tests drive a machine on a scripted backend whose clock is virtual, so times can be compared
 * exactly or within a microsecond and nothing really waits. Keys are queued on the backend first
 * and arrive when the program asks for them. The last test uses a backend of its own that requests
 * the exit from inside the machine's waits.
 */
#include "pc/machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "support/harness.h"

namespace {

TEST(Speaker, ATonesDoesNotWaitButTheNextWaitsForIt) {
  test::HeadlessMachine hm;
  hm.machine.Sound(1500, 1);
  EXPECT_EQ(hm.machine.NowUs(), 0u);
  hm.machine.Sound(3000, 2);
  // The second call waits out the first tone's one tick but not its own two, so the clock stands
  // at one tick, where the second tone starts.
  EXPECT_EQ(hm.machine.NowUs(), pc::kTickUs);
  ASSERT_EQ(hm.backend.tones().size(), 2u);
  EXPECT_EQ(hm.backend.tones()[1].hz, 3000u);
  EXPECT_EQ(hm.backend.tones()[1].start_us, pc::kTickUs);
  EXPECT_EQ(hm.backend.tones()[1].length_us, 2 * pc::kTickUs);
}

// The loop a palette fade uses: wait while the retrace bit is set, then while it is clear.
void WaitForRetraceStart(pc::Machine& m) {
  // Skips a retrace already under way; otherwise a second call could return within the same one.
  // Both loops rely on reading the port to move the virtual clock.
  while (m.In(0x3DA) & 0x08) {
  }
  while (!(m.In(0x3DA) & 0x08)) {
  }
}

TEST(Retrace, SeventyTimesASecondOnTheVirtualClock) {
  test::HeadlessMachine hm;
  hm.machine.WaitUs(5000);
  WaitForRetraceStart(hm.machine);
  const std::uint64_t first = hm.machine.NowUs();
  // The wait of 5000 us ends inside the first frame, so the next retrace starts at 1000000 / 70,
  // about 14286 us.
  EXPECT_NEAR(static_cast<double>(first), 1e6 / 70, 1.0);
  for (int i = 0; i < 69; ++i) WaitForRetraceStart(hm.machine);
  // The tolerance stays at 1 us over 69 frames, so rounding each frame to whole microseconds must
  // not add up.
  EXPECT_NEAR(static_cast<double>(hm.machine.NowUs() - first), 69 * 1e6 / 70, 1.0);
  // 127 fade steps last about 1.8 s.
  const std::uint64_t start = hm.machine.NowUs();
  for (int i = 0; i < 127; ++i) WaitForRetraceStart(hm.machine);
  EXPECT_NEAR((hm.machine.NowUs() - start) / 1e6, 1.814, 0.001);
}

TEST(Ports, DacThroughThePorts) {
  test::HeadlessMachine hm;
  hm.machine.Out(0x3C8, 3);
  hm.machine.Out(0x3C9, 10);
  hm.machine.Out(0x3C9, 20);
  hm.machine.Out(0x3C9, 30);
  EXPECT_EQ(hm.machine.video().palette().Dac(3), (pc::Rgb6{10, 20, 30}));
  // Reading has its own index port; the first read then gives red, the 10 written above.
  hm.machine.Out(0x3C7, 3);
  EXPECT_EQ(hm.machine.In(0x3C9), 10);
}

TEST(Break, EmptiesTheBufferAndLeavesAZeroKey) {
  test::HeadlessMachine hm;
  hm.machine.keyboard().Push(pc::CharKey('a'));
  hm.machine.Break();
  EXPECT_TRUE(hm.machine.break_pending());
  ASSERT_EQ(hm.machine.keyboard().size(), 1u);
  EXPECT_EQ(hm.machine.keyboard().Peek(), (pc::Key{0, 0}));
}

TEST(Headless, ScriptedKeysArriveWhenTheProgramWaitsAndPausesDelayThem) {
  test::HeadlessMachine hm;
  hm.backend.Type("a");
  hm.backend.Pause(300);
  hm.backend.Press(pc::kScanF1);
  bool checked = false;
  hm.backend.Then([&] { checked = true; });
  auto& con = hm.console();
  EXPECT_EQ(con.ReadKey(), 'a');
  EXPECT_EQ(hm.machine.NowUs(), 0u);
  // A function key takes two reads, a 0 and then its scan code. The 300 ms pause passes in the
  // first of them.
  EXPECT_EQ(con.ReadKey(), 0);
  EXPECT_EQ(con.ReadKey(), pc::kScanF1);
  EXPECT_EQ(hm.machine.NowUs(), 300'000u);
  // This read finds no key left: the scripted callback runs, and then the run ends for want of
  // input.
  auto r = test::RunProgram([&] { con.ReadKey(); });
  EXPECT_TRUE(checked);
  EXPECT_TRUE(r.out_of_input);
}

TEST(Headless, PollingAfterTheScriptEndsStopsTheRun) {
  test::HeadlessMachine hm;
  auto r = test::RunProgram([&] {
    for (;;) hm.console().KeyPressed();
  });
  EXPECT_TRUE(r.out_of_input);
}

TEST(Machine, ExitThrowsTheCode) {
  test::HeadlessMachine hm;
  auto r = test::RunProgram([&] { hm.machine.Exit(7); });
  EXPECT_EQ(r.exit_code, 7);
}

}  // namespace

namespace {

TEST(Speaker, BellsWhileTheSpeakerSoundsAreDroppedNotQueued) {
  test::HeadlessMachine hm;
  int h = 0;
  ASSERT_EQ(hm.machine.dos().Open("CON", pc::OpenMode::kWrite, h), 0);
  const std::string bells(1000, '\a');
  hm.machine.dos().Write(h, bells.data(), bells.size());
  hm.console().Write("\a\a");
  // The first bell starts the one tone. The other 1001, from the device and the console alike, are
  // dropped, and the clock does not move.
  EXPECT_EQ(hm.backend.tones().size(), 1u);
  EXPECT_EQ(hm.machine.NowUs(), 0u);
}

}  // namespace

// A host that wants the program ended: every call the machine makes into the backend asks for it.
class LeavingBackend : public pc::Backend {
 public:
  void Attach(pc::Host& host) override { host_ = &host; }
  std::uint64_t NowUs() override { return now_us_; }
  void Idle(std::uint64_t deadline_us, bool) override {
    // The clock jumps to the deadline, so a wait would be over at once if the exit request did not
    // end it.
    now_us_ = deadline_us;
    Leave();
  }
  void TakeInput() override { Leave(); }

 private:
  void Leave() {
    host_->RequestExit(143);
    host_->RequestExit(129);  // a later request does not change how it ends
  }
  pc::Host* host_ = nullptr;
  std::uint64_t now_us_ = 0;
};

TEST(ExitRequest, EveryWaitEndsTheProgramWithTheFirstCode) {
  const std::vector<std::pair<const char*, std::function<void(pc::Machine&)>>> waits = {
      {"delay", [](pc::Machine& m) { m.console().Delay(5); }},
      {"key test", [](pc::Machine& m) { m.console().KeyPressed(); }},
      {"key read", [](pc::Machine& m) { m.console().ReadKey(); }},
      {"keyboard flush", [](pc::Machine& m) { m.dos().FlushKeyboard(); }},
      {"retrace", [](pc::Machine& m) { WaitForRetraceStart(m); }},
  };
  for (const auto& [name, wait] : waits) {
    LeavingBackend backend;
    pc::Machine machine(backend);
    machine.dos().printer().Capture();
    // The job is left open, so the one job counted below exists only if the exit itself ended it.
    machine.dos().printer().Write("half a job");
    // Stays -1 if the wait returns normally, which fails the check for 143.
    int code = -1;
    try {
      wait(machine);
    } catch (const pc::ProgramExit& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 143) << name;
    EXPECT_EQ(machine.dos().printer().jobs().size(), 1u) << name << ": the job was not ended";
  }
}
