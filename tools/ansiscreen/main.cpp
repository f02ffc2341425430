// ansiscreen: plays a file through the ANSI console driver on a cleared screen and shows the
// result, for checking art by eye and for making cell dumps of it.
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "artshow/artshow.h"
#include "artshow/linereader.h"
#include "artshow/sauce.h"
#include "pc/ansi_console.h"
#include "pc/artfile/artfile.h"
#include "pc/cp437.h"
#include "pc/machine.h"
#include "pc/raster/png.h"
#include "pc/raster/raster.h"
#include "pc/start/program.h"
#include "pc/start/screen_text.h"
#include "pc/video.h"
#include "tools/ansiscreen/batch.h"
#include "tools/ansiscreen/cells_file.h"
#include "tools/ansiscreen/gif_movie.h"
#include "tools/ansiscreen/picture.h"
#include "tools/ansiscreen/picture_file.h"

namespace {

// Turns a command line into one run of an ANSI piece and its outputs. ParseArgs fills an Options
// and rejects combinations that clash; Main then branches to the SAUCE listing, a graphics
// picture, a live show on a machine, a batch of pictures or a single run off the terminal. In the
// live show and the single run, Play draws bytes from a HostFileSource and pushes them into a
// PlaySink, which changes a pc::Video that the output steps read afterwards. The SAUCE record is
// read from the file's tail before playing, because it decides where the content ends, how wide
// the console is and what the blink bit means.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The ranges and defaults told here are enforced separately in ParseArgs, so a limit changed in
// one place has to be changed in the other too.
constexpr const char* kUsage =
    "usage: ansiscreen [--mode 80x25|80x50|40x25] [--raw] [--lines N] [--cells OUT] [--text] "
    "[--show [--baud N] [--window [--aspect=4:3] | --graphics=WHAT]] [--png OUT [--whole\n"
    "       [--rows N]] [--dots 8|9] [--ice] [--scale N | --thumb W | --thumbnail N]]\n"
    "       [--gif OUT [--speed N | --baud N]] FILE\n"
    "       ansiscreen --png-dir DIR [-j N] [--whole [--rows N]] [--dots 8|9] [--ice]\n"
    "       [--scale N | --thumb W] FILE...\n"
    "       ansiscreen --sauce FILE\n"
    "       ansiscreen --help | --version\n"
    "\n"
    "Plays FILE through the ANSI console driver on a freshly cleared screen and prints the\n"
    "final cursor as 'cursor ROW COL' (1-based). A SAUCE record at the file's end is not\n"
    "played; when it asks for iCE colours, the blink bit shows a bright background.\n"
    "A GIF picture (.GIF) or a RIPscrip scene (.RIP) is drawn in the graphics mode artshow\n"
    "--pictures shows it in, for --png or --show --window only. This product uses\n"
    "RIPscrip. RIPscrip, RIPaint, RIPdraw, and RIPterm are trademarks of TeleGrafix\n"
    "Communications, Inc.\n"
    "\n"
    "  --mode M     screen geometry (default 80x25)\n"
    "  --raw        play the file's bytes as they are, up to the first Ctrl-Z; by default it is\n"
    "               played as the viewer does: line by line, each line then CR LF\n"
    "  --lines N    play only the first N lines (not with --raw)\n"
    "  --cells OUT  write the screen to OUT as a cell dump: character then attribute, row by\n"
    "               row (4000 bytes at 80x25, 8000 at 80x50)\n"
    "  --text       print the screen as coloured UTF-8 text (24-bit colour)\n"
    "  --show       show the screen on this terminal until a key is pressed\n"
    "  --baud N     with --show or --gif: play at a modem's pace, N bits a second (300 to\n"
    "               115200; 14400 is a good start), ten bits a byte\n"
    "  --gif OUT    write the piece being played to OUT as an animated GIF: a frame each\n"
    "               time the screen changes, held as long as the pace leaves it, the cursor\n"
    "               shown, the last frame held three seconds\n"
    "  --speed N    with --gif: the viewer's Speed, 1 (a pause of 40 ms after each line) to\n"
    "               10 (none, the default: each line a hundredth of a second)\n"
    "  --window     with --show: in a window of its own instead of the terminal\n"
    "  --aspect=4:3 in the window, the picture stretched to a VGA monitor's 4:3\n"
    "  --graphics=auto|sixel|kitty|off\n"
    "               with --show on the terminal: drawn as the VGA does, as sixel images, by\n"
    "               the kitty graphics protocol, or whichever the terminal offers (auto);\n"
    "               off, the default, in the terminal's own font\n"
    "  --png OUT    write the screen to OUT as a PNG picture, drawn as the VGA draws text:\n"
    "               720x400 in every mode, blinking text shown lit, no cursor\n"
    "  --whole      with --png: the whole piece on a picture as tall as the rows it draws,\n"
    "               every row that scrolled off the screen too (at least as many rows as the\n"
    "               file's SAUCE record gives it); binary text (.BIN, or so by its record)\n"
    "               is always pictured whole, 160 columns or as its record says, and so\n"
    "               are XBin, ArtWorx (.ADF), iCE Draw (.IDF) and TundraDraw (.TND) files,\n"
    "               at their size, in their palette and font, and plain text that its\n"
    "               record says is plain (with --whole); PCBoard (.PCB) and Avatar (.AVT)\n"
    "               codes are played as the ANSI they mean\n"
    "  --rows N     with --whole: at most N rows\n"
    "  --scale N    with --png: every dot N pixels square (1 to 16), for high-density screens\n"
    "  --thumb W    with --png: the picture smoothly shrunk to W pixels across, the height in\n"
    "               proportion (an RGB picture)\n"
    "  --thumbnail N  with --png: a thumbnail as a file manager asks for one: the piece's top\n"
    "               45 rows shrunk to N pixels across, never enlarged\n"
    "  --columns N  with --png: binary or plain text N columns wide, whatever its record\n"
    "               says; an ANSI piece on a console of N columns, 81 to 255 (its record's\n"
    "               width when wider than the mode's 80)\n"
    "  --png-dir DIR  a picture of each FILE as DIR/NAME.png (NAME the file's name), N at a\n"
    "               time (-j N, by default as many as there are cores); a progress bar on a\n"
    "               terminal, then a summary; the exit code 1 when any failed\n"
    "  -j N, --jobs N  with --png-dir: how many pictures are made at once\n"
    "  --dots N     cells 9 dots wide as the VGA draws them or 8 (640x400); by default as the\n"
    "               file's SAUCE record says, else 9. A record that asks for a 4:3 display\n"
    "               gives the picture's pixels that shape\n"
    "  --ice        blink bit as bright background (iCE colours) in the picture, as the\n"
    "               file's SAUCE record may also ask\n"
    "  --sauce      print the fields of FILE's SAUCE record instead of playing it\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n";

// What ParseArgs gathers. For the numbers, 0 mostly stands for an option not given, which is why
// ParseArgs refuses 0 as a value for them. PlayAndPicture works on its own copy, since it
// overwrites some fields with what the file's record asks.
struct Options {
  int mode = pc::kMode80x25;
  bool raw = false;
  bool text = false;
  bool show = false;
  std::uint32_t baud = 0;  // 0: as fast as it goes
  std::string gif_path;
  bool thumbnail = false;   // --thumbnail
  int speed = 0;            // --speed: the viewer's Speed for --gif; 0: not given
  std::uint64_t lines = 0;  // 0: all
  std::string cells_path;
  std::string png_path;
  pc::raster::Options png;
  // Set by the options that shape a picture, so that ParseArgs can refuse them when neither --png
  // nor --png-dir gives them something to act on.
  bool png_options = false;
  // Keeps an explicit --dots apart from the default cell width: only when this is false may the
  // SAUCE record choose the dots.
  bool dots_given = false;
  bool whole = false;
  std::string png_dir;
  ansiscreen::Sizing sizing;
  int columns = 0;                 // 0: as the file says
  int jobs = 0;                    // 0: one a core
  std::vector<std::string> files;  // with --png-dir
  // hardware_concurrency may return 0 when the count is unknown; the max turns that into one
  // thread.
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::uint64_t max_rows = 0;  // 0: all
  bool four_three = false;     // the record asks for a 4:3 display
  bool sauce = false;
  bool play_options = false;  // any option that plays the file
  // The first name given. `files` holds it as well, along with the further names of a batch.
  std::string file;
  pc::start::WindowRequest window;
};

// Returns the exit code, so a caller can report a problem and leave in one statement. The problem
// goes above the long usage text, both on standard error.
int Usage(const std::string& problem) {
  std::cerr << "ansiscreen: " << problem << "\n" << kUsage;
  return kExitUsage;
}

// A name as the terminal may show it: bytes outside printable ASCII as \xNN.
std::string Shown(std::string_view name) {
  std::string out;
  for (unsigned char c : name) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// kExitOk to go on; -1 to end at once with success; anything else to exit with it.
int ParseArgs(int argc, char** argv, Options& opt) {
  bool have_file = false;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument as the option's value, whatever it looks like, and advances `i` so
    // the loop does not read it again. With none left it returns false and leaves `out` as it was;
    // callers with a fresh string then find it empty.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string window_error;
    // Window options are tried first. A true result means the argument was one of them, even if
    // its value was bad, so the error text has to be looked at before going on.
    if (!options_done && pc::start::TakeWindowOption(arg, opt.window, window_error)) {
      if (!window_error.empty()) return Usage(window_error);
      continue;
    }
    // A lone "-" is shorter than two characters and so counts as a file name. After "--" every
    // argument does, which lets names begin with a dash.
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      // A second name is accepted only once --png-dir has been seen, so that option has to stand
      // before the second FILE.
      if (have_file && opt.png_dir.empty()) return Usage("give exactly one FILE");
      if (!have_file) opt.file = argv[i];
      opt.files.push_back(argv[i]);
      have_file = true;
    } else if (arg == "--thumbnail") {
      // As a file manager asks: the top of the piece, about square for 80 columns, shrunk to
      // the size given but never enlarged.
      std::string n;
      char* end = nullptr;
      long v = 0;
      if (value(n)) v = std::strtol(n.c_str(), &end, 10);
      // The order of the tests matters: without a value `end` is still null, and the empty string
      // stops the expression before it is dereferenced. A tail as in "12px" leaves `end` on the
      // "p" and is refused. A number too big for a long comes back as the largest long and fails
      // the range test.
      if (n.empty() || *end != '\0' || v < 1 || v > 100000)
        return Usage("--thumbnail needs a size in pixels");
      opt.sizing.thumb_width = static_cast<int>(v);
      // Together with the 45 rows below this makes --thumbnail a shorthand for --whole, --rows 45
      // and --thumb, with the one difference that a small piece keeps its size.
      opt.sizing.never_enlarge = true;
      opt.whole = true;
      opt.max_rows = 45;
      opt.thumbnail = true;
      opt.png_options = true;
    } else if (arg == "--scale" || arg == "--thumb") {
      std::string n;
      char* end = nullptr;
      long v = 0;
      if (value(n)) v = std::strtol(n.c_str(), &end, 10);
      const bool scale = arg == "--scale";
      if (n.empty() || *end != '\0' || v < 1 || v > (scale ? 16 : 100000))
        return Usage(scale ? "--scale needs a number from 1 to 16"
                           : "--thumb needs a width in pixels");
      (scale ? opt.sizing.scale : opt.sizing.thumb_width) = static_cast<int>(v);
      opt.png_options = true;
    } else if (arg == "--columns") {
      std::string n;
      char* end = nullptr;
      long v = 0;
      if (value(n)) v = std::strtol(n.c_str(), &end, 10);
      if (n.empty() || *end != '\0' || v < 1 || v > 4096)
        return Usage("--columns needs a number from 1 to 4096");
      opt.columns = static_cast<int>(v);
      opt.png_options = true;
    } else if (arg == "--png-dir") {
      if (!value(opt.png_dir) || opt.png_dir.empty()) return Usage("--png-dir needs a folder");
    } else if (arg == "-j" || arg == "--jobs") {
      std::string n;
      char* end = nullptr;
      long jobs = 0;
      if (value(n)) jobs = std::strtol(n.c_str(), &end, 10);
      if (n.empty() || *end != '\0' || jobs < 1 || jobs > 1024)
        return Usage("-j needs a number from 1 to 1024");
      opt.jobs = static_cast<int>(jobs);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return -1;
    } else if (arg == "--version") {
      std::cout << "ansiscreen " SD_PROGRAM_VERSION "\n";
      return -1;
    } else if (arg == "--sauce") {
      opt.sauce = true;
    } else if (arg == "--raw") {
      opt.raw = true;
      opt.play_options = true;
    } else if (arg == "--text") {
      opt.text = true;
      opt.play_options = true;
    } else if (arg == "--show") {
      opt.show = true;
      opt.play_options = true;
    } else if (arg == "--lines") {
      opt.play_options = true;
      std::string n;
      if (!value(n)) return Usage("--lines needs a number");
      char* end = nullptr;
      // strtoull reports overflow only through errno and does not clear it on success, so a value
      // left by an earlier call would make a good number look bad.
      errno = 0;
      opt.lines = std::strtoull(n.c_str(), &end, 10);
      // strtoull accepts a minus sign and wraps the value round, so "-1" would become the largest
      // count; the look at the first character refuses it.
      if (n.empty() || *end != '\0' || errno != 0 || opt.lines == 0 || n[0] == '-') {
        return Usage("--lines needs a number above 0");
      }
    } else if (arg == "--gif") {
      if (!value(opt.gif_path)) return Usage("--gif needs a file name");
      opt.play_options = true;
    } else if (arg == "--speed") {
      std::string n;
      // Length and digits are checked before std::stoi runs, so it can neither throw on text nor
      // overflow. "10" passes, "0" and "11" fail the range, and "007" is refused for its length.
      if (!value(n) || n.empty() || n.size() > 2 || n.find_first_not_of("0123456789") != n.npos ||
          std::stoi(n) < 1 || std::stoi(n) > 10)
        return Usage("--speed needs a Speed from 1 to 10");
      opt.speed = std::stoi(n);
    } else if (arg == "--baud") {
      std::string n;
      if (!value(n)) return Usage("--baud needs bits a second");
      char* end = nullptr;
      errno = 0;
      const unsigned long baud = std::strtoul(n.c_str(), &end, 10);
      // The first character must be a digit because strtoul would also take leading blanks or a
      // sign. The limits are inclusive: 300 and 115200 both pass.
      if (n.empty() || n[0] < '0' || n[0] > '9' || *end != '\0' || errno != 0 || baud < 300 ||
          baud > 115200)
        return Usage("--baud needs bits a second from 300 to 115200");
      opt.baud = static_cast<std::uint32_t>(baud);
    } else if (arg == "--cells") {
      if (!value(opt.cells_path)) return Usage("--cells needs a file name");
      opt.play_options = true;
    } else if (arg == "--png") {
      if (!value(opt.png_path)) return Usage("--png needs a file name");
      opt.play_options = true;
    } else if (arg == "--dots") {
      std::string n;
      if (!value(n) || (n != "8" && n != "9")) return Usage("--dots needs 8 or 9");
      opt.png.cell_dots = n == "8" ? 8 : 9;
      opt.png_options = true;
      opt.dots_given = true;
    } else if (arg == "--whole") {
      opt.whole = true;
      opt.png_options = true;
    } else if (arg == "--rows") {
      std::string n;
      char* end = nullptr;
      errno = 0;
      if (value(n)) opt.max_rows = std::strtoull(n.c_str(), &end, 10);
      if (n.empty() || *end != '\0' || errno != 0 || opt.max_rows == 0 || n[0] == '-')
        return Usage("--rows needs a number above 0");
      opt.png_options = true;
    } else if (arg == "--ice") {
      opt.png.bright_backgrounds = true;
      opt.png_options = true;
    } else if (arg == "--mode") {
      opt.play_options = true;
      std::string m;
      if (!value(m)) return Usage("--mode needs a value");
      if (m == "80x25") {
        opt.mode = pc::kMode80x25;
      } else if (m == "80x50") {
        opt.mode = pc::kMode80x50;
      } else if (m == "40x25") {
        opt.mode = pc::kMode40x25;
      } else {
        return Usage("unknown mode '" + Shown(m) + "'");
      }
    } else {
      return Usage("unknown option '" + Shown(arg) + "'");
    }
  }
  if (!have_file) return Usage("no FILE given");
  if (opt.raw && opt.lines != 0) return Usage("--lines does not go with --raw");
  // A scale of 1 changes nothing and counts as not given, so --scale 1 with --thumb 300 passes
  // while --scale 2 with --thumb 300 is refused.
  if (opt.sizing.scale != 1 && opt.sizing.thumb_width != 0)
    return Usage("--scale and --thumb do not go together");
  if (opt.thumbnail && opt.png_path.empty()) return Usage("--thumbnail goes with --png");
  if (!opt.png_dir.empty()) {
    // A batch makes PNG files and nothing else, so whatever plays to another output is refused.
    // --png is among these because each job's path is built from the folder and the file's name.
    if (!opt.png_path.empty() || opt.play_options || opt.sauce || opt.window.window)
      return Usage(
          "--png-dir goes only with --whole, --rows, --dots, --ice, --scale, --thumb, --columns "
          "and -j");
  } else if (opt.jobs != 0) {
    return Usage("-j goes with --png-dir");
  } else if (opt.files.size() > 1) {
    return Usage("give exactly one FILE");
  }
  // Options that only shape a picture are refused when no picture is made, instead of being
  // ignored without a word.
  if (opt.png_options && opt.png_path.empty() && opt.png_dir.empty())
    return Usage("--dots, --ice, --whole, --scale, --thumb and --columns go with --png");
  if (opt.max_rows != 0 && !opt.whole) return Usage("--rows goes with --whole");
  if (std::string error; !pc::start::CheckWindowRequest(opt.window, error)) return Usage(error);
  if (opt.window.window && !opt.show) return Usage("--window goes with --show");
  if (opt.window.graphics_chosen && !opt.show) return Usage("--graphics goes with --show");
  if (opt.baud != 0 && !opt.show && opt.gif_path.empty())
    return Usage("--baud goes with --show or --gif");
  if (opt.speed != 0 && opt.gif_path.empty()) return Usage("--speed goes with --gif");
  if (opt.speed != 0 && opt.baud != 0) return Usage("--speed and --baud do not go together");
  // PlayAndPicture plays the piece once into a single sink, either the whole picture or the movie,
  // so only one of them could receive the bytes.
  if (!opt.gif_path.empty() && opt.whole) return Usage("--gif does not go with --whole");
  if (opt.sauce && (opt.play_options || opt.png_options)) return Usage("--sauce goes alone");
  return kExitOk;
}

// The file by its host name, read without blocking, so that a FIFO or a device with nothing to
// give waits through `wait` and a machine on the terminal stays live meanwhile.
class HostFileSource : public artshow::ByteSource {
 public:
  HostFileSource(const std::string& path, std::function<void(int fd)> wait)
      : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), wait_(std::move(wait)) {
    struct stat st;
    // `st` is looked at only after fstat has filled it; the short-circuit also keeps a failed open
    // away from fstat.
    fifo_ = fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISFIFO(st.st_mode);
  }
  ~HostFileSource() override {
    if (fd_ >= 0) close(fd_);
  }
  // Not copyable, since the destructor closes the descriptor and a second owner would close it
  // again.
  HostFileSource(const HostFileSource&) = delete;
  HostFileSource& operator=(const HostFileSource&) = delete;

  bool ok() const { return fd_ >= 0; }
  // A regular file's last `count` bytes and size; a FIFO or a device has no end to look at.
  bool ReadTail(std::size_t count, std::string& bytes, std::uint64_t& size) const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    bytes.assign(static_cast<std::size_t>(std::min<std::uint64_t>(count, size)), '\0');
    const ssize_t n =
        pread(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size - bytes.size()));
    if (n < 0) return false;
    // A file that shrank after fstat gives fewer bytes; the string is cut to what really came.
    bytes.resize(static_cast<std::size_t>(n));
    return true;
  }
  // Lends ReadTail to the parser, which asks for as much of the end as it needs. `comments` is
  // handed on. For an unopened file, a FIFO or a device ReadTail gives nothing.
  std::optional<artshow::SauceRecord> Sauce(bool comments) const {
    return artshow::ReadSauce([this](std::size_t count, std::string& bytes,
                                     std::uint64_t& size) { return ReadTail(count, bytes, size); },
                              comments);
  }
  // True with `got` 0 is the end of the input, and false is a read error with errno set by read.
  // Nothing to read yet is neither: the call goes to `wait_` and tries again, so it returns only
  // with bytes, the end or an error, unless `wait_` throws.
  bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) override {
    got = 0;
    for (;;) {
      const ssize_t n = read(fd_, buffer, count);
      if (n > 0 || (n == 0 && !WaitingForAWriter())) {
        got = static_cast<std::size_t>(n);
        return true;
      }
      // An interrupted read is retried like one that found no data.
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
      wait_(fd_);
    }
  }

 private:
  // A FIFO opened without blocking reads as ended until its writer comes; after that the end
  // is real.
  bool WaitingForAWriter() const {
    if (!fifo_) return false;
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
  }

  int fd_;
  bool fifo_ = false;
  std::function<void(int)> wait_;
};

// The wait for runs without a machine: it blocks without limit. The result of poll is not needed,
// because Read tries again whatever woke it.
void WaitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  poll(&p, 1, -1);
}

// On the terminal: inside a long line or a long run of NULs the host gets its turn, Ctrl-C and
// signals end the program, and a key ends the playing (and then the show), so that an endless
// device such as /dev/zero can be left.
class ShowSink : public artshow::ConsolePlaySink {
 public:
  ShowSink(pc::Machine& machine, std::uint64_t max_lines, std::uint32_t baud)
      : ConsolePlaySink(machine.ansi(), max_lines), machine_(machine), pacer_(baud) {
    // The pace is counted from the machine's clock at this moment, so the sink is best built just
    // before the playing starts.
    if (baud != 0) pacer_.Restart(machine.NowUs());
    paced_ = baud != 0;
  }
  // At a modem's pace each step waits until its bytes would have come.
  void Write(const std::uint8_t* bytes, std::size_t count) override {
    if (paced_) {
      const std::uint64_t due = pacer_.Due(count);
      // The wait comes before the bytes are written, so they appear when they would have arrived.
      // When the drawing has fallen behind, `due` is already past and there is no wait, which also
      // keeps the unsigned difference from wrapping.
      if (const std::uint64_t now = machine_.NowUs(); due > now) machine_.WaitUs(due - now);
    }
    ConsolePlaySink::Write(bytes, count);
  }
  // Main hands this to Play as the step, so that a paced show gets its bytes in portions of the
  // pacer's size and not in whole blocks.
  std::size_t StepBytes() const {
    return paced_ ? pacer_.StepBytes() : artshow::LineReader::kDefaultBlockBytes;
  }
  // Called between portions; false ends the playing. The clock is read every time, but the machine
  // is polled at most once in 16 ms, so short lines do not pay for a poll each. The key is only
  // noticed here and stays in the buffer.
  bool Breathe() override {
    const std::uint64_t now = machine_.NowUs();
    if (now - last_poll_us_ >= kPollUs) {
      last_poll_us_ = now;
      machine_.PollNow();
      machine_.CheckBreak();
    }
    return machine_.keyboard().Empty();
  }

 private:
  static constexpr std::uint64_t kPollUs = 16000;
  pc::Machine& machine_;
  artshow::BytePacer pacer_;
  bool paced_ = false;
  std::uint64_t last_poll_us_ = 0;
};

// False when the file could not be read to its end.
bool Play(const Options& opt, HostFileSource& file,
          const std::optional<artshow::SauceRecord>& sauce, artshow::PlaySink& sink,
          std::size_t step = artshow::LineReader::kDefaultBlockBytes) {
  // Cuts the input at the content length the record gives, so that the record itself is not
  // played; without a record the limit is the largest number and so none.
  artshow::LimitedSource source(file, sauce ? sauce->content_bytes : UINT64_MAX);
  // This test comes before the raw one, so a file whose codes need translating is translated with
  // --raw too.
  if (auto codes = pc::artfile::TranslatorOf(ansiscreen::KindOfFile(opt.file, sauce))) {
    // The translation ends where the file's own bytes do; its lines are the console's.
    artshow::TranslatedSource ansi(source, std::move(codes));
    artshow::LineRules rules = artshow::DisplayRules(sauce);
    // The record's length counts the file's bytes, and a translation can be longer or shorter than
    // they are. `source` already applies that limit, so it is lifted for the reader.
    rules.content_bytes = UINT64_MAX;
    artshow::LineReader reader(ansi, rules);
    artshow::PlayLines(reader, sink, step);
    return !reader.failed();
  }
  if (opt.raw) {
    std::uint8_t block[4096];
    for (;;) {
      std::size_t got = 0;
      if (!source.Read(block, std::min(sizeof block, step), got)) return false;
      if (got == 0) return true;
      const void* z = std::memchr(block, 0x1A, got);
      // With a Ctrl-Z at index 40 of a 100-byte block, 40 bytes are written and the playing ends;
      // the Ctrl-Z itself is not sent.
      const std::size_t n =
          z ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - block) : got;
      sink.Write(block, n);
      if (z || !sink.Breathe()) return true;
    }
  }
  // Here the reader takes the file directly, as the display rules made from the record carry the
  // content length. Nothing has been read through `source` on this path, so no bytes are lost.
  artshow::LineReader reader(file, artshow::DisplayRules(sauce));
  artshow::PlayLines(reader, sink, step);
  return !reader.failed();
}

bool WriteCells(const std::string& path, const pc::Video& video) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string_view cells = pc::start::CellDump(video);
  out.write(cells.data(), static_cast<std::streamsize>(cells.size()));
  // Closing before the test matters: buffered bytes reach the disk only here, and a full disk
  // would otherwise go unseen until the destructor, which reports nothing.
  out.close();
  return static_cast<bool>(out);
}

// A video in a graphics mode is rendered to pixels here, while a text screen goes to
// WriteScreenPicture, which also handles scaling and thumbnails. Both end in the same error
// message.
bool WritePicture(const Options& opt, const pc::Video& video) {
  std::string error;
  if (video.graphics()) {
    // A picture or a scene: the graphics mode's frame, at the shape the monitor gave it.
    pc::raster::Options options = opt.png;
    options.cursor = false;
    std::vector<std::uint32_t> pixels;
    pc::raster::RenderFrame(video, pc::raster::Phase{}, options, pixels);
    const pc::raster::FrameSize size = pc::raster::SizeOf(video, options);
    // The pixel shape leaves the dots as they are and only tells a viewer how to stretch them to
    // 4:3.
    const pc::raster::PixelShape shape = opt.four_three
                                             ? pc::raster::FourThreeShape(size.width, size.height)
                                             : pc::raster::PixelShape{};
    if (pc::raster::WritePng(opt.png_path, size.width, size.height, pixels.data(), error, shape))
      return true;
  } else if (ansiscreen::WriteScreenPicture(opt.png_path, video, opt.png, opt.four_three,
                                            opt.sizing, opt.threads, error))
    return true;
  std::cerr << "ansiscreen: cannot write " << Shown(opt.png_path) << ": " << error << "\n";
  return false;
}

// A record's text as UTF-8, every byte as its glyph.
std::string Glyphs(std::string_view text) {
  // The loop variable is unsigned so that the upper half of the code page maps to its own glyphs
  // and not to negative values.
  std::string out;
  for (unsigned char c : text) pc::AppendUtf8(out, pc::Cp437ToUnicode(c));
  return out;
}

int PrintSauce(const std::string& path) {
  HostFileSource source(path, WaitReadable);
  if (!source.ok()) {
    std::cerr << "ansiscreen: cannot read " << Shown(path) << ": " << std::strerror(errno) << "\n";
    return kExitFailed;
  }
  // No record covers both a file without one and an input that has no end to look at, such as a
  // FIFO.
  const std::optional<artshow::SauceRecord> s = source.Sauce(true);
  if (!s) {
    std::cerr << "ansiscreen: " << Shown(path) << " has no SAUCE record\n";
    return kExitFailed;
  }
  for (const std::string& line : artshow::SauceLines(*s)) std::cout << Glyphs(line) << "\n";
  return kExitOk;
}

// Declared ahead because Main, defined before it, calls it. It takes the options by value, so its
// changes for one file do not reach the next.
int PlayAndPicture(Options opt);

// A GIF picture or a RIPscrip scene, shown or drawn into a PNG as the viewer shows it.
int Picture(Options& opt) {
  // These options need text cells or a stream of bytes to play, and a picture has neither. It is
  // set up in one graphics mode, so a choice of text mode is refused as well.
  if (opt.raw || opt.text || opt.lines != 0 || opt.baud != 0 || !opt.cells_path.empty() ||
      opt.png_options || opt.mode != pc::kMode80x25)
    return Usage("a picture goes with --png or --show only");
  if (!opt.show && opt.png_path.empty()) return Usage("a picture needs --png or --show");
  if (opt.show && !opt.window.window) return Usage("a picture is shown with --show --window");
  if (opt.show) {
    const std::function<void(pc::Machine&)> show = [&opt](pc::Machine& machine) {
      std::string error;
      // The failure is thrown because the function runs inside RunMachine, where a returned code
      // has nowhere to go.
      if (!ansiscreen::ShowPictureFile(opt.file, machine.video(), error))
        throw std::runtime_error("cannot show " + Shown(opt.file) + ": " + error);
      pc::DisplayHints hints;
      hints.aspect = pc::DisplayHints::Aspect::kFourThree;
      machine.SetDisplayHints(hints);
      machine.WaitForKey();
      machine.CheckBreak();
    };
    return pc::start::RunMachine("ansiscreen", opt.window, show);
  }
  pc::Video video;
  std::string error;
  if (!ansiscreen::ShowPictureFile(opt.file, video, error)) {
    std::cerr << "ansiscreen: cannot show " << Shown(opt.file) << ": " << error << "\n";
    return kExitFailed;
  }
  // The monitor showed these modes on a 4:3 screen (640x480 already has square pixels).
  opt.four_three = true;
  return WritePicture(opt, video) ? kExitOk : kExitFailed;
}

int Main(int argc, char** argv) {
  Options opt;
  // ParseArgs gives -1 after --help or --version, which becomes exit code 0 here; a usage error
  // passes through as 2.
  if (const int rc = ParseArgs(argc, argv, opt); rc != kExitOk) return rc < 0 ? kExitOk : rc;
  if (opt.sauce) return PrintSauce(opt.file);
  if (ansiscreen::IsPictureFile(opt.file)) return Picture(opt);

  if (opt.show) {
    // Built once for either backend; runs inside its start, which reports what it throws.
    const std::function<void(pc::Machine&)> show = [&opt](pc::Machine& machine) {
      machine.video().SetMode(opt.mode);
      // Keys that come meanwhile stay in the buffer for the end of the show.
      HostFileSource source(opt.file, [&machine](int fd) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 15);
        machine.PollNow();
        machine.CheckBreak();
      });
      ShowSink sink(machine, opt.lines, opt.baud);
      const std::optional<artshow::SauceRecord> sauce = source.Sauce(true);
      // With blinking off the attribute's top bit gives a bright background, which is what iCE
      // colours ask for. It is set before the first byte is played, so the piece never shows
      // blinking.
      if (sauce && sauce->ice_colours()) machine.video().SetBlinkEnabled(false);
      machine.SetDisplayHints(artshow::DisplayHintsOf(sauce));
      if (!source.ok() || !Play(opt, source, sauce, sink, sink.StepBytes())) {
        throw std::runtime_error("cannot read " + Shown(opt.file) + ": " + std::strerror(errno));
      }
      // A key that stopped the playing early is still in the buffer, so this returns at once;
      // after a full play it holds the finished screen.
      machine.WaitForKey();
      machine.CheckBreak();  // Ctrl-C ends as a DOS program does, with 255
    };
    return pc::start::RunMachine("ansiscreen", opt.window, show);
  }

  if (!opt.png_dir.empty()) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int jobs = opt.jobs != 0 ? opt.jobs : cores;
    std::vector<ansiscreen::BatchJob> list;
    for (const std::string& file : opt.files) {
      // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole name is
      // kept. "art/x.ans" becomes "x.ans" and its picture DIR/x.ans.png; the old ending stays, so
      // x.ans and x.bin do not collide.
      const std::string name = file.substr(file.find_last_of('/') + 1);
      list.push_back({file, opt.png_dir + "/" + name + ".png"});
    }
    return ansiscreen::RunBatch(list, jobs, [&opt](const ansiscreen::BatchJob& job) {
      // Each job gets a copy of its own, since the jobs run at the same time and differ in their
      // input and output paths.
      Options one = opt;
      one.file = job.file;
      one.png_path = job.out;
      // Every picture may use every core: near the end, when only the big files are left,
      // their compression takes the cores the finished ones gave back.
      return PlayAndPicture(one);
    });
  }
  return PlayAndPicture(opt);
}

// Plays the file off the terminal and gives the screen's outputs.
int PlayAndPicture(Options opt) {
  // Stands before the console, the sinks, the whole picture and the movie, which work on it;
  // locals are destroyed in reverse order, so it outlives them.
  pc::Video video;
  video.SetMode(opt.mode);
  pc::AnsiConsole console(video);
  HostFileSource source(opt.file, WaitReadable);
  artshow::ConsolePlaySink sink(console, opt.lines);
  const std::optional<artshow::SauceRecord> sauce = source.Sauce(true);
  const bool screen_asked = !opt.cells_path.empty() || opt.text;
  const pc::artfile::Kind kind = ansiscreen::KindOfFile(opt.file, sauce);
  // Plain text is drawn from its cells only as a whole picture; otherwise it plays as before.
  const bool text_as_cells = opt.whole && !opt.png_path.empty() && !screen_asked;
  // Formats that are a grid of cells already are not played at all but drawn directly. Plain text
  // joins them only for --whole with --png, and not when --cells or --text wants the screen, for
  // which it has to be played.
  if (pc::artfile::IsCells(kind) && (kind != pc::artfile::Kind::kAscii || text_as_cells)) {
    return ansiscreen::PictureOfCells(
        kind,
        {opt.file, screen_asked ? std::string() : opt.png_path, opt.png, opt.dots_given,
         opt.four_three, opt.sizing, opt.columns, opt.max_rows, opt.threads},
        source, source.ok(), sauce, Shown);
  }
  // A piece drawn for more columns than the mode's plays on a console as wide as its record
  // says (ANSI, ASCII, ANSImation, PCBoard and Avatar alike), or as --columns says.
  const int most = pc::Video::MaxWideCols(video.rows());
  // The mode's own width is let through, so --columns 80 is fine at 80x25 while 60 is refused. The
  // upper limit depends on the number of rows, so it is asked of the video.
  if (opt.columns != 0 && opt.columns != video.cols() && (opt.columns < 81 || opt.columns > most)) {
    std::cerr << "ansiscreen: " << Shown(opt.file) << " plays on a console of 81 to " << most
              << " columns, or the mode's " << video.cols() << "\n";
    return kExitFailed;
  }
  int columns = opt.columns;
  // In SAUCE, data type 1 is character data, and its file type 3 is RIPscrip, whose first number
  // counts pixels and not columns, so it is left out. A record of 132 columns gives 132; one
  // beyond `most` is cut to it, where the same number from --columns is refused.
  if (columns == 0 && sauce && sauce->data_type == 1 && sauce->file_type <= 5 &&
      sauce->file_type != 3 && sauce->tinfo[0] > 80 && video.cols() == 80)
    columns = std::min<int>(sauce->tinfo[0], most);
  // At 80 columns or fewer the mode set above stays as it is.
  if (columns > 80) video.SetWideTextMode(opt.mode, columns);
  if (sauce) {
    // The picture is drawn as the file's record asks, unless the user said otherwise.
    if (sauce->ice_colours()) video.SetBlinkEnabled(false);
    if (!opt.dots_given && sauce->letter_dots() != 0) opt.png.cell_dots = sauce->letter_dots();
    opt.four_three = sauce->aspect_ratio() == artshow::SauceRecord::kAspectLegacy;
  }
  std::optional<ansiscreen::WholePicture> whole;
  // Nothing is opened for output when the input could not be opened, so a mistyped name does not
  // leave an empty picture; the error comes at the Play step. The movie below follows the same
  // rule.
  if (opt.whole && source.ok()) {
    whole.emplace(
        video, console,
        ansiscreen::WholePicture::Limits{opt.lines, opt.max_rows,
                                         sauce && sauce->data_type == 1 ? sauce->tinfo[1] : 0u},
        opt.sizing);
    if (std::string error;
        !whole->Open(opt.png_path, opt.png, opt.four_three, opt.threads, error)) {
      std::cerr << "ansiscreen: cannot write " << Shown(opt.png_path) << ": " << error << "\n";
      return kExitFailed;
    }
  }
  std::optional<ansiscreen::GifMovie> movie;
  if (!opt.gif_path.empty() && source.ok()) {
    // The viewer's pause after each line at its Speed (10 unless asked), or a modem's pace.
    const int speed = opt.speed != 0 ? opt.speed : 10;
    movie.emplace(
        video, console,
        ansiscreen::GifMovie::Pace{
            static_cast<std::uint64_t>(artshow::kPlaybackDelay[speed]) * artshow::kPlaybackRoundUs,
            opt.baud, opt.lines});
    if (std::string error; !movie->Open(opt.gif_path, opt.png, error)) {
      std::cerr << "ansiscreen: cannot write " << Shown(opt.gif_path) << ": " << error << "\n";
      return kExitFailed;
    }
  }
  // One sink receives the piece. The casts give the branches a common type. ParseArgs keeps
  // --whole and --gif apart, so at most one of the two exists; the line limit was handed to all
  // three, as Play does not count lines.
  artshow::PlaySink& played = whole   ? static_cast<artshow::PlaySink&>(*whole)
                              : movie ? static_cast<artshow::PlaySink&>(*movie)
                                      : sink;
  if (!source.ok() || !Play(opt, source, sauce, played)) {
    std::cerr << "ansiscreen: cannot read " << Shown(opt.file) << ": " << std::strerror(errno)
              << "\n";
    return kExitFailed;
  }
  // Finish is needed after the last byte: it brings out the final frame and tells whether the file
  // could be written.
  if (std::string error; movie && !movie->Finish(error)) {
    std::cerr << "ansiscreen: cannot write " << Shown(opt.gif_path) << ": " << error << "\n";
    return kExitFailed;
  }
  if (std::string error; whole && !whole->Finish(error)) {
    std::cerr << "ansiscreen: cannot write " << Shown(opt.png_path) << ": " << error << "\n";
    return kExitFailed;
  }

  // The screen's outputs; a live view on a terminal belongs here too.
  if (!opt.cells_path.empty() && !WriteCells(opt.cells_path, video)) {
    std::cerr << "ansiscreen: cannot write " << Shown(opt.cells_path) << ": "
              << std::strerror(errno) << "\n";
    return kExitFailed;
  }
  // A whole picture has already been written by its own Finish; otherwise the PNG is drawn from
  // the screen as the playing left it, also alongside a GIF.
  if (!opt.png_path.empty() && !whole && !WritePicture(opt, video)) return kExitFailed;
  if (opt.text) std::cout << pc::start::ScreenText(video, pc::start::TextForm{});
  const pc::CursorPos cursor = video.cursor(video.write_page());
  // The video counts from 0 and the output from 1, so the top left corner prints as "cursor 1 1".
  std::cout << "cursor " << cursor.row + 1 << ' ' << cursor.col + 1 << "\n";
  return kExitOk;
}

}  // namespace

// Whatever escapes (memory running out) ends the run with a message, never an abort.
int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ansiscreen: %s\n", e.what());
    return kExitFailed;
  }
}
