// What the terminal is asked and what its answers make of the backend: images where it draws
// them, text where it says nothing, and the kitty keyboard where it offers it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "pc/machine.h"
#include "pc/terminal/graphics_probe.h"
#include "pc/terminal/terminal_backend.h"
#include "pc/video.h"

namespace pc::terminal {
namespace {

TEST(GraphicsProbe, RepliesAreReadAndKeysAmongThemKept) {
  struct Case {
    const char* bytes;
    bool answered, sixel, kitty_graphics, kitty_keyboard;
    int cell_w, cell_h, area_w, area_h;
    const char* other;
    const char* rest;
  };
  const Case cases[] = {
      // xterm as a VT340: sixel among its features
      {"\x1b[?63;1;2;4;6;9;15;16;22;28c", true, true, false, false, 0, 0, 0, 0, "", ""},
      // features that only contain a 4 are not sixel
      {"\x1b[?62;14;44c", true, false, false, false, 0, 0, 0, 0, "", ""},
      {"\x1b[?64;4c", true, true, false, false, 0, 0, 0, 0, "", ""},
      // kitty: its graphics and keyboard, the cell and the text area
      {"\x1b[4;800;1200t\x1b[6;20;10t\x1b_Gi=31;OK\x1b\\\x1b[?0u\x1b[?62;22c", true, false, true,
       true, 10, 20, 1200, 800, "", ""},
      // a graphics reply that is an error says no
      {"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62c", true, false, false, false, 0, 0, 0, 0, "", ""},
      // keys typed meanwhile, an arrow too, stay keys, in order
      {"q\x1b[A\x1b[?62;4cz", true, true, false, false, 0, 0, 0, 0, "q\x1b[Az", ""},
      // the reply not yet whole
      {"\x1b[6;20;10t\x1b[?62;4", false, false, false, false, 10, 20, 0, 0, "", "\x1b[?62;4"},
      {"x\x1b", false, false, false, false, 0, 0, 0, 0, "x", "\x1b"},
      {"\x1b_Gi=31;O", false, false, false, false, 0, 0, 0, 0, "", "\x1b_Gi=31;O"},
      // nonsense sizes are no sizes
      {"\x1b[6;0;10t\x1b[6;99999999999;1", false, false, false, false, 0, 0, 0, 0, "",
       "\x1b[6;99999999999;1"},
  };
  for (const Case& c : cases) {
    std::string other, rest;
    const TerminalAbilities a = ReadReplies(c.bytes, other, rest);
    const std::string shown = std::string(c.bytes).substr(1);
    EXPECT_EQ(a.answered, c.answered) << shown;
    EXPECT_EQ(a.sixel, c.sixel) << shown;
    EXPECT_EQ(a.kitty_graphics, c.kitty_graphics) << shown;
    EXPECT_EQ(a.kitty_keyboard, c.kitty_keyboard) << shown;
    EXPECT_EQ(a.cell_w, c.cell_w) << shown;
    EXPECT_EQ(a.cell_h, c.cell_h) << shown;
    EXPECT_EQ(a.area_w, c.area_w) << shown;
    EXPECT_EQ(a.area_h, c.area_h) << shown;
    EXPECT_EQ(other, c.other) << shown;
    EXPECT_EQ(rest, c.rest) << shown;
  }
}

TEST(GraphicsProbe, TheChoiceOfProtocol) {
  TerminalAbilities none, sixel, kitty, both;
  sixel.sixel = both.sixel = true;
  kitty.kitty_graphics = both.kitty_graphics = true;
  using C = GraphicsChoice;
  using P = GraphicsProtocol;
  const struct {
    C choice;
    const TerminalAbilities& abilities;
    bool multiplexer;
    P want;
  } cases[] = {
      {C::kOff, both, false, P::kText},    {C::kAuto, none, false, P::kText},
      {C::kAuto, sixel, false, P::kSixel}, {C::kAuto, kitty, false, P::kKitty},
      {C::kAuto, both, false, P::kKitty},  {C::kAuto, both, true, P::kText},
      {C::kSixel, none, false, P::kSixel}, {C::kKitty, none, true, P::kKitty},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseProtocol(c.choice, c.abilities, c.multiplexer), c.want)
        << static_cast<int>(c.choice) << " " << c.multiplexer;
}

// A pseudo-terminal that answers the device attributes query with `answer` (none: silent),
// keeping everything it was sent.
class AnsweringPty {
 public:
  AnsweringPty(std::string answer, int xpixel = 0, int ypixel = 0) : answer_(std::move(answer)) {
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 30;
    size.ws_xpixel = static_cast<unsigned short>(xpixel);
    size.ws_ypixel = static_cast<unsigned short>(ypixel);
    ok_ = openpty(&master_, &slave_, nullptr, nullptr, &size) == 0;
    if (ok_) thread_ = std::thread([this] { Serve(); });
  }
  ~AnsweringPty() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (ok_) {
      close(slave_);
      close(master_);
    }
  }
  bool ok() const { return ok_; }
  int slave() const { return slave_; }
  std::string sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  void Type(const std::string& keys) const {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Waits until the terminal has read everything written to it.
  std::string SentWhenStill() {
    std::string before = sent();
    for (int i = 0; i < 100; ++i) {
      usleep(10'000);
      std::string now = sent();
      if (now == before) return now;
      before = std::move(now);
    }
    return before;
  }
  // Waits until what was sent holds `text`.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 500; ++i) {
      if (sent().find(text) != std::string::npos) return true;
      usleep(2000);
    }
    return false;
  }

 private:
  void Serve() {
    char buf[4096];
    bool answered = false;
    while (!stop_) {
      pollfd fd = {master_, POLLIN, 0};
      if (poll(&fd, 1, 5) != 1) continue;
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;
      std::lock_guard<std::mutex> lock(mutex_);
      sent_.append(buf, static_cast<std::size_t>(n));
      if (!answered && !answer_.empty() && sent_.find("\x1b[c") != std::string::npos) {
        answered = true;
        ssize_t ignored = write(master_, answer_.data(), answer_.size());
        (void)ignored;
      }
    }
  }
  std::string answer_;
  int master_ = -1, slave_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string sent_;
  std::thread thread_;
};

TEST(GraphicsProbe, ATerminalThatSaysNothingIsGivenUpOnAfterTheTimeout) {
  AnsweringPty pty("");
  ASSERT_TRUE(pty.ok());
  TerminalBackend backend(pty.slave(), pty.slave(), ColourDepth::k16);
  backend.SetGraphics(GraphicsChoice::kAuto);
  std::string error;
  // The wait is bounded by the probe's own timeout, well inside the 200 ms a user would notice;
  // here only that it gives up rather than hanging (the figure is the benchmark's).
  static_assert(TerminalBackend::kProbeTimeoutUs <= 200'000);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(backend.Start(error)) << error;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(backend.protocol(), GraphicsProtocol::kText);
  EXPECT_FALSE(backend.kitty_keyboard());
  {
    Machine machine(backend);
    machine.video().Cell(0, 0, 0)[0] = 'T';
    machine.WaitUs(50'000);
    ASSERT_TRUE(pty.WaitFor("T"));
    backend.Shutdown();
  }
  // The queries, then text as always: no image, no keyboard mode.
  const std::string sent = pty.SentWhenStill();
  EXPECT_NE(sent.find(kProbeQueries), std::string::npos);
  EXPECT_EQ(sent.find("\x1bP"), std::string::npos);
  EXPECT_EQ(sent.find("\x1b[>1u"), std::string::npos);
}

TEST(GraphicsProbe, InsideAMultiplexerNothingIsAsked) {
  AnsweringPty pty("\x1b[?62;4c");
  ASSERT_TRUE(pty.ok());
  const char* had = std::getenv("TMUX");
  const std::string saved = had != nullptr ? had : "";
  setenv("TMUX", "/tmp/tmux-0/default,1,0", 1);
  TerminalBackend backend(pty.slave(), pty.slave(), ColourDepth::k16);
  backend.SetGraphics(GraphicsChoice::kAuto);
  std::string error;
  ASSERT_TRUE(backend.Start(error)) << error;
  if (had != nullptr) {
    setenv("TMUX", saved.c_str(), 1);
  } else {
    unsetenv("TMUX");
  }
  EXPECT_EQ(backend.protocol(), GraphicsProtocol::kText);
  backend.Shutdown();
  EXPECT_EQ(pty.SentWhenStill().find("\x1b[c"), std::string::npos);
}

TEST(GraphicsBackend, SixelFramesTheKittyKeyboardAndAllUndoneAtTheEnd) {
  // xterm's answer with the kitty keyboard's added; the cells from the terminal's size.
  AnsweringPty pty("\x1b[?1u\x1b[?63;1;4c", 1000, 600);
  ASSERT_TRUE(pty.ok());
  TerminalBackend backend(pty.slave(), pty.slave(), ColourDepth::k16);
  backend.SetGraphics(GraphicsChoice::kAuto);
  std::string error;
  ASSERT_TRUE(backend.Start(error)) << error;
  EXPECT_EQ(backend.protocol(), GraphicsProtocol::kSixel);
  EXPECT_TRUE(backend.kitty_keyboard());
  {
    Machine machine(backend);
    machine.video().Cell(0, 0, 0)[0] = 'S';
    machine.WaitUs(50'000);
    // The whole picture at first, placed at the top left.
    ASSERT_TRUE(pty.WaitFor("\x1b[1;1H\x1bP0;1;0q\"1;1;1000;580"));
    // Esc in the kitty keyboard's form: a key at once, no wait for more.
    pty.Type("\x1b[27u");
    usleep(20'000);
    const auto start = machine.NowUs();
    EXPECT_EQ(machine.console().ReadKey(), 27);
    EXPECT_LT(machine.NowUs() - start, KeyDecoder::kEscTimeoutUs);
    backend.Shutdown();
  }
  const std::string sent = pty.SentWhenStill();
  const std::size_t push = sent.find("\x1b[>1u"), pop = sent.find("\x1b[<u");
  ASSERT_NE(push, std::string::npos);
  ASSERT_NE(pop, std::string::npos);
  EXPECT_LT(push, pop);
  EXPECT_EQ(sent.find("\x1b[<u", pop + 1), std::string::npos) << "popped twice";
  // the image mode off before the alternate screen is left, the last screen as text after it
  const std::size_t leave = sent.rfind("\x1b[?1049l");
  EXPECT_LT(sent.find("\x1b[?8452l"), leave);
  EXPECT_NE(sent.find('S', leave), std::string::npos);
  EXPECT_TRUE(backend.left_last_screen());
}

TEST(GraphicsBackend, AContinueTakesTheModesAgainAndRedrawsThePicture) {
  AnsweringPty pty("\x1b[?63;4c", 1000, 600);
  ASSERT_TRUE(pty.ok());
  TerminalBackend backend(pty.slave(), pty.slave(), ColourDepth::k16);
  backend.SetGraphics(GraphicsChoice::kAuto);
  std::string error;
  ASSERT_TRUE(backend.Start(error)) << error;
  const std::string whole = "\x1b[1;1H\x1bP0;1;0q";
  {
    Machine machine(backend);
    machine.WaitUs(50'000);
    ASSERT_TRUE(pty.WaitFor(whole));
    const std::size_t before = pty.SentWhenStill().size();
    // What the shell's fg sends; the terminal was the shell's meanwhile.
    std::raise(SIGCONT);
    machine.WaitUs(50'000);
    const std::string after = pty.SentWhenStill().substr(before);
    EXPECT_NE(after.find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(after.find("\x1b[?8452h"), std::string::npos);
    EXPECT_NE(after.find(whole), std::string::npos) << "the picture was not drawn again";
    backend.Shutdown();
  }
}

TEST(GraphicsBackend, KittyImagesAndTheirDeleteAtTheEnd) {
  // A terminal that says its cell (CSI 16 t) but not its size in pixels.
  AnsweringPty pty("\x1b[6;16;8t\x1b_Gi=31;OK\x1b\\\x1b[?62c");
  ASSERT_TRUE(pty.ok());
  TerminalBackend backend(pty.slave(), pty.slave(), ColourDepth::k16);
  backend.SetGraphics(GraphicsChoice::kAuto);
  std::string error;
  ASSERT_TRUE(backend.Start(error)) << error;
  EXPECT_EQ(backend.protocol(), GraphicsProtocol::kKitty);
  EXPECT_FALSE(backend.kitty_keyboard());
  {
    Machine machine(backend);
    machine.WaitUs(50'000);
    // 100x30 cells of 8x16: the last row's image, 800 wide.
    ASSERT_TRUE(pty.WaitFor("\x1b[30;1H\x1b_Ga=T,f=24,s=800,v=16,i=30,p=1"));
    // 80x50 needs no 50 rows of cells as images; at the end, as text, it does not fit.
    machine.video().SetMode(kMode80x50);
    machine.WaitUs(50'000);
    backend.Shutdown();
  }
  const std::string sent = pty.SentWhenStill();
  EXPECT_LT(sent.rfind(kKittyDeleteAll), sent.rfind("\x1b[?1049l"));
  EXPECT_EQ(sent.find("Please make this terminal"), std::string::npos);
  EXPECT_FALSE(backend.left_last_screen()) << "the caller prints it";
}

// A picture's graphics mode goes out as images too (320x200 is 640x400 dots), and the text
// mode comes back as it was after it.
TEST(GraphicsBackend, AGraphicsModeIsSentAsItsPicture) {
  AnsweringPty pty("\x1b[6;16;8t\x1b_Gi=31;OK\x1b\\\x1b[?62c");
  ASSERT_TRUE(pty.ok());
  TerminalBackend backend(pty.slave(), pty.slave(), ColourDepth::k16);
  backend.SetGraphics(GraphicsChoice::kKitty);
  std::string error;
  ASSERT_TRUE(backend.Start(error)) << error;
  {
    Machine machine(backend);
    machine.WaitUs(50'000);
    const std::size_t text_frames = pty.SentWhenStill().size();
    ASSERT_TRUE(machine.video().SetGraphicsMode(kMode320x200x256));
    machine.video().palette().SetDac(1, Rgb6{63, 0, 0});
    std::fill_n(machine.video().GraphicsPixels(), 320 * 200, 1);
    machine.WaitUs(50'000);
    // The frame's size changed (720x400 to 640x400): the pictures go and all rows come again.
    const std::string sent = pty.SentWhenStill();
    const std::size_t cleared = sent.find("\x1b_Ga=d,d=A", text_frames);
    ASSERT_NE(cleared, std::string::npos);
    EXPECT_NE(sent.find("\x1b[30;1H\x1b_Ga=T,f=24,s=800,v=16,i=30,p=1", cleared),
              std::string::npos);
    machine.video().LeaveGraphics();
    EXPECT_EQ(machine.video().mode(), kMode80x25);
    machine.WaitUs(50'000);
    backend.Shutdown();
  }
}

}  // namespace
}  // namespace pc::terminal
