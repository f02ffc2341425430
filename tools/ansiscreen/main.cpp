// ansiscreen: plays a file through the ANSI console driver on a cleared screen and shows the
// result, for checking art by eye and for making cell dumps of it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "artshow/linereader.h"
#include "pc/ansi_console.h"
#include "pc/cp437.h"
#include "pc/machine.h"
#include "pc/terminal/run.h"
#include "pc/video.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: ansiscreen [--mode 80x25|80x50|40x25] [--raw] [--lines N] [--cells OUT] [--text] "
    "[--show] FILE\n"
    "       ansiscreen --help | --version\n"
    "\n"
    "Plays FILE through the ANSI console driver on a freshly cleared screen and prints the\n"
    "final cursor as 'cursor ROW COL' (1-based).\n"
    "\n"
    "  --mode M     screen geometry (default 80x25)\n"
    "  --raw        play the file's bytes as they are, up to the first Ctrl-Z; by default it is\n"
    "               played as the viewer does: line by line, each line then CR LF\n"
    "  --lines N    play only the first N lines (not with --raw)\n"
    "  --cells OUT  write the screen to OUT as a cell dump: character then attribute, row by\n"
    "               row (4000 bytes at 80x25, 8000 at 80x50)\n"
    "  --text       print the screen as coloured UTF-8 text (24-bit colour)\n"
    "  --show       show the screen on this terminal until a key is pressed\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n";

struct Options {
  int mode = pc::kMode80x25;
  bool raw = false;
  bool text = false;
  bool show = false;
  std::uint64_t lines = 0;  // 0: all
  std::string cells_path;
  std::string file;
};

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
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      if (have_file) return Usage("give exactly one FILE");
      opt.file = argv[i];
      have_file = true;
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return -1;
    } else if (arg == "--version") {
      std::cout << "ansiscreen " SD_PROGRAM_VERSION "\n";
      return -1;
    } else if (arg == "--raw") {
      opt.raw = true;
    } else if (arg == "--text") {
      opt.text = true;
    } else if (arg == "--show") {
      opt.show = true;
    } else if (arg == "--lines") {
      std::string n;
      if (!value(n)) return Usage("--lines needs a number");
      char* end = nullptr;
      errno = 0;
      opt.lines = std::strtoull(n.c_str(), &end, 10);
      if (n.empty() || *end != '\0' || errno != 0 || opt.lines == 0 || n[0] == '-') {
        return Usage("--lines needs a number above 0");
      }
    } else if (arg == "--cells") {
      if (!value(opt.cells_path)) return Usage("--cells needs a file name");
    } else if (arg == "--mode") {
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
  return kExitOk;
}

// False when the file could not be read to its end.
bool Play(const Options& opt, pc::AnsiConsole& console) {
  std::ifstream in(opt.file, std::ios::binary);
  if (!in) return false;
  if (opt.raw) {
    char block[4096];
    while (in) {
      in.read(block, sizeof block);
      const std::size_t got = static_cast<std::size_t>(in.gcount());
      const void* z = std::memchr(block, 0x1A, got);
      const std::size_t n = z ? static_cast<std::size_t>(static_cast<const char*>(z) - block) : got;
      console.Write(reinterpret_cast<const std::uint8_t*>(block), n);
      if (z) return true;
    }
    return !in.bad();
  }
  artshow::StreamSource source(in);
  artshow::LineReader reader(source);
  artshow::PlayLines(
      reader, [&](const std::uint8_t* bytes, std::size_t count) { console.Write(bytes, count); },
      opt.lines);
  return !reader.failed();
}

void AppendColour(std::string& out, std::uint32_t rgb) {
  out += std::to_string((rgb >> 16) & 0xFF) + ';' + std::to_string((rgb >> 8) & 0xFF) + ';' +
         std::to_string(rgb & 0xFF);
}

// Every cell as its glyph; attributes as 24-bit colours of the palette in force.
std::string ScreenText(const pc::Video& video) {
  std::string out;
  const std::uint8_t* page = video.Page(video.active_page());
  for (int row = 0; row < video.rows(); ++row) {
    int last_attr = -1;
    for (int col = 0; col < video.cols(); ++col) {
      const std::uint8_t* cell = page + (static_cast<std::size_t>(row) * video.cols() + col) * 2;
      const int attr = cell[1];
      if (attr != last_attr) {
        out += "\x1b[0;38;2;";
        AppendColour(out, video.palette().Rgb24(attr & 0x0F));
        out += ";48;2;";
        AppendColour(out, video.palette().Rgb24((attr >> 4) & 0x07));
        if (attr & 0x80) out += ";5";
        out += 'm';
        last_attr = attr;
      }
      pc::AppendUtf8(out, pc::Cp437ToUnicode(cell[0]));
    }
    out += "\x1b[0m\n";
  }
  return out;
}

bool WriteCells(const std::string& path, const pc::Video& video) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::size_t bytes = static_cast<std::size_t>(video.cols()) * video.rows() * 2;
  out.write(reinterpret_cast<const char*>(video.Page(video.active_page())),
            static_cast<std::streamsize>(bytes));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (const int rc = ParseArgs(argc, argv, opt); rc != kExitOk) return rc < 0 ? kExitOk : rc;

  if (opt.show) {
    return pc::terminal::RunMachineOnTerminal("ansiscreen", [&opt](pc::Machine& machine) {
      machine.video().SetMode(opt.mode);
      if (!Play(opt, machine.ansi())) {
        throw std::runtime_error("cannot read " + Shown(opt.file) + ": " + std::strerror(errno));
      }
      machine.WaitForKey();
      machine.CheckBreak();  // Ctrl-C ends as a DOS program does, with 255
    });
  }

  pc::Video video;
  video.SetMode(opt.mode);
  pc::AnsiConsole console(video);
  if (!Play(opt, console)) {
    std::cerr << "ansiscreen: cannot read " << Shown(opt.file) << ": " << std::strerror(errno)
              << "\n";
    return kExitFailed;
  }

  // The screen's outputs; a live view on a terminal belongs here too.
  if (!opt.cells_path.empty() && !WriteCells(opt.cells_path, video)) {
    std::cerr << "ansiscreen: cannot write " << Shown(opt.cells_path) << ": "
              << std::strerror(errno) << "\n";
    return kExitFailed;
  }
  if (opt.text) std::cout << ScreenText(video);
  const pc::CursorPos cursor = video.cursor(video.write_page());
  std::cout << "cursor " << cursor.row + 1 << ' ' << cursor.col + 1 << "\n";
  return kExitOk;
}
