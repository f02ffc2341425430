// The backend on a pseudo-terminal: what only a real terminal device shows.
#include "pc/terminal/terminal_backend.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "pc/machine.h"

namespace {

// A pseudo-terminal whose output side is read away, so that the backend never blocks on it.
class Pty {
 public:
  Pty() {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ok_ = openpty(&master_, &slave_, nullptr, nullptr, &size) == 0;
    if (ok_) drain_ = std::thread([this] { Drain(); });
  }
  ~Pty() {
    stop_ = true;
    if (drain_.joinable()) drain_.join();
    if (ok_) {
      close(slave_);
      if (master_ >= 0) close(master_);
    }
  }
  bool ok() const { return ok_; }
  // The terminal goes away, as when its window is closed.
  void HangUp() {
    stop_ = true;
    if (drain_.joinable()) drain_.join();
    close(master_);
    master_ = -1;
  }
  int slave() const { return slave_; }
  // Types `keys`, waiting while the terminal's input is full.
  void TypeBlocking(const std::string& keys) const {
    std::size_t done = 0;
    while (done < keys.size()) {
      const ssize_t n = write(master_, keys.data() + done, keys.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  // How many bytes the terminal has been sent so far.
  std::size_t sent() const { return sent_; }
  // Types `keys` and waits until the terminal side can read them.
  void Type(const char* keys) const {
    ASSERT_EQ(write(master_, keys, std::strlen(keys)), static_cast<ssize_t>(std::strlen(keys)));
    pollfd fd = {slave_, POLLIN, 0};
    ASSERT_EQ(poll(&fd, 1, 2000), 1);
  }

 private:
  void Drain() {
    char buf[4096];
    while (!stop_) {
      pollfd fd = {master_, POLLIN, 0};
      if (poll(&fd, 1, 10) != 1) continue;
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;
      sent_ += static_cast<std::size_t>(n);
    }
  }
  int master_ = -1, slave_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> sent_{0};
  std::thread drain_;
};

TEST(TerminalBackend, TheDosFlushDropsKeysStillWaitingInTheTerminal) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  pc::terminal::TerminalBackend backend(pty.slave(), pty.slave(), pc::terminal::ColourDepth::k16);
  std::string error;
  ASSERT_TRUE(backend.Start(error)) << error;
  {
    pc::Machine machine(backend);
    pty.Type("typed ahead");
    machine.dos().FlushKeyboard();
    EXPECT_TRUE(machine.keyboard().Empty());
    pty.Type("k");
    EXPECT_EQ(machine.console().ReadKey(), 'k');
    backend.Shutdown();
  }
}

// Keys typed ahead far beyond the buffer's room are read and dropped, so that a Ctrl-C typed
// after ten thousand of them ends a program that takes its keys slowly after a few hundred, not
// after it has read them all.
TEST(TerminalBackend, CtrlCActsAtOnceBehindTenThousandTypedAheadKeys) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  pc::terminal::TerminalBackend backend(pty.slave(), pty.slave(), pc::terminal::ColourDepth::k16);
  std::string error;
  ASSERT_TRUE(backend.Start(error)) << error;
  {
    pc::Machine machine(backend);
    // The terminal holds only a few KiB of input; the rest is written as the backend reads.
    std::thread typist([&pty] {
      for (int i = 0; i < 10; ++i) pty.TypeBlocking(std::string(1000, 'x'));
      pty.TypeBlocking("\x03");
    });
    int keys = 0, code = -1;
    try {
      for (;;) {
        machine.console().ReadKey();
        ++keys;
        machine.WaitUs(2000);
      }
    } catch (const pc::ProgramExit& e) {
      code = e.code;
    }
    typist.join();
    EXPECT_EQ(code, 255);
    EXPECT_LT(keys, 2 * static_cast<int>(pc::Keyboard::kCapacity));
    backend.Shutdown();
  }
}

// Turning blinking off changes what bit 7 shows, though no cell changed: the terminal must be
// sent the bright backgrounds.
TEST(TerminalBackend, TheBlinkBitAloneRedrawsTheScreen) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  pc::terminal::TerminalBackend backend(pty.slave(), pty.slave(), pc::terminal::ColourDepth::k16);
  std::string error;
  ASSERT_TRUE(backend.Start(error)) << error;
  {
    pc::Machine machine(backend);
    std::uint8_t* cell = machine.video().Cell(0, 0, 0);
    cell[0] = 'X';
    cell[1] = 0x9F;
    auto settle = [&] {
      machine.WaitUs(50000);
      const std::size_t before = pty.sent();
      for (int i = 0; i < 50 && pty.sent() == before; ++i) usleep(2000);
      usleep(20000);
      return pty.sent();
    };
    const std::size_t drawn = settle();
    machine.video().SetBlinkEnabled(false);
    EXPECT_GT(settle(), drawn) << "nothing was sent for the bright background";
    backend.Shutdown();
  }
}

// The backend asks the machine to end; the machine ends the program at the wait, with the
// terminal already given back.
TEST(TerminalBackend, ASignalOrAHangUpEndsTheProgramAtItsWait) {
  const struct {
    const char* what;
    void (*end)(Pty&);
    int code;
  } cases[] = {
      {"SIGTERM", [](Pty&) { std::raise(SIGTERM); }, 128 + SIGTERM},
      {"hang-up", [](Pty& pty) { pty.HangUp(); }, 128 + SIGHUP},
  };
  for (const auto& c : cases) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    pc::terminal::TerminalBackend backend(pty.slave(), pty.slave(), pc::terminal::ColourDepth::k16);
    std::string error;
    ASSERT_TRUE(backend.Start(error)) << error;
    pc::Machine machine(backend);
    c.end(pty);
    int code = -1;
    try {
      machine.console().ReadKey();
    } catch (const pc::ProgramExit& e) {
      code = e.code;
    }
    EXPECT_EQ(code, c.code) << c.what;
    termios now{};
    if (tcgetattr(pty.slave(), &now) == 0) {
      EXPECT_NE(now.c_lflag & ICANON, 0u) << c.what << ": still in raw mode";
    }
    backend.Shutdown();
  }
}

// A program busy outside its waits is asked once by a signal and ended by the second, with
// the terminal restored on the way out.
TEST(TerminalBackend, TheSecondExitSignalEndsAProgramThatNeverWaits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Pty pty;
        if (!pty.ok()) std::_Exit(3);
        pc::terminal::TerminalBackend backend(pty.slave(), pty.slave(),
                                              pc::terminal::ColourDepth::k16);
        std::string error;
        if (!backend.Start(error)) std::_Exit(4);
        std::raise(SIGTERM);
        std::fprintf(stderr, "asked once\n");
        std::raise(SIGTERM);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "asked once");
}

}  // namespace
