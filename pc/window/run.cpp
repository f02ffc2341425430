/*
 * Runs a program's body on a machine whose screen is a window, then reports the outcome on the
 * starting terminal. The backend is configured first, started next, and only then handed to the
 * machine. After the run it is shut down while the machine still exists, so that the last screen
 * can be read from the machine's video. The screen goes to stdout, messages go to stderr, and a
 * signal overrides the body's exit code.
 */
#include "pc/window/run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "pc/cp437.h"
#include "pc/machine.h"
#include "pc/raster/png.h"
#include "pc/terminal/renderer.h"
#include "pc/terminal/terminal_backend.h"
#include "pc/window/window_backend.h"

namespace pc::window {
namespace {

void AppendSgrColour(std::string& out, std::uint32_t colour, bool background,
                     terminal::ColourDepth depth) {
  if (depth == terminal::ColourDepth::kTrueColour) {
    out += background ? ";48;2;" : ";38;2;";
    out += std::to_string((colour >> 16) & 0xFF) + ';' + std::to_string((colour >> 8) & 0xFF) +
           ';' + std::to_string(colour & 0xFF);
  } else {
    // Colours 0 to 7 map to 30-37 or 40-47, and 8 to 15 to the bright 90-97 or 100-107: foreground
    // 12 gives 30 + 60 + 4 = 94.
    const int base = (background ? 40 : 30) + (colour >= 8 ? 60 : 0);
    out += ';' + std::to_string(base + static_cast<int>(colour & 7));
  }
}

// The program's last screen, left on the terminal it was started from as the terminal backend
// leaves it; blank rows at the bottom and blanks at line ends are left out.
std::string LastScreenText(const Video& video) {
  const terminal::ColourDepth depth = terminal::DetectColourDepth();
  terminal::Frame frame;
  terminal::BuildFrame(video, depth, frame);
  const terminal::Cell blank{U' ', 0, 0, false};
  auto is_blank = [&](const terminal::Cell& c) {
    return terminal::IsBlank(c.glyph) && c.bg == blank.bg;
  };
  int rows = frame.rows;
  auto row_blank = [&](int r) {
    for (int c = 0; c < frame.cols; ++c)
      if (!is_blank(frame.at(r, c))) return false;
    return true;
  };
  while (rows > 0 && row_blank(rows - 1)) --rows;
  std::string out;
  for (int r = 0; r < rows; ++r) {
    int cols = frame.cols;
    while (cols > 0 && is_blank(frame.at(r, cols - 1))) --cols;
    const terminal::Cell* pen = nullptr;
    for (int c = 0; c < cols; ++c) {
      const terminal::Cell& cell = frame.at(r, c);
      // An escape goes out only where the colours change; pen starts null on each row because the
      // row before ended with a reset.
      if (pen == nullptr || pen->fg != cell.fg || pen->bg != cell.bg) {
        out += "\x1b[0";
        AppendSgrColour(out, cell.fg, false, depth);
        AppendSgrColour(out, cell.bg, true, depth);
        out += 'm';
        pen = &cell;
      }
      AppendUtf8(out, cell.glyph);
    }
    out += "\x1b[0m\n";
  }
  return out;
}

// Writes `path` whole or not at all, so that a reader never sees half a file.
bool WriteWhole(const std::string& path, const void* data, std::size_t size) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!f) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// With SD_WINDOW_SNAPSHOT=PREFIX, SIGUSR1 writes PREFIX.png, the screen as the raster draws
// it, and PREFIX.cells, the displayed page's cells: what tests compare the window with.
void TakeSnapshot(const std::string& prefix, const Video& video,
                  const std::vector<std::uint32_t>& pixels, raster::FrameSize size) {
  std::string error;
  const std::string png = prefix + ".png";
  if (raster::WritePng(png + ".tmp", size.width, size.height, pixels.data(), error))
    std::rename((png + ".tmp").c_str(), png.c_str());
  // A cell is two bytes, so an 80x25 page makes 4000. The cells are written after the PNG, so a
  // new .cells file means the PNG's turn is over.
  const std::size_t bytes = static_cast<std::size_t>(video.cols()) * video.rows() * 2;
  WriteWhole(prefix + ".cells", video.Page(video.active_page()), bytes);
}

}  // namespace

bool DisplayAvailable() { return HasDisplay(); }

int RunMachineInWindow(const char* name, const WindowChoice& choice,
                       const std::function<void(Machine&)>& body) {
  WindowOptions options;
  options.title = name;
  options.aspect = choice.aspect;
  options.aspect_chosen = choice.aspect_chosen;
  WindowBackend backend(options);
  if (const char* prefix = std::getenv("SD_WINDOW_SNAPSHOT"); prefix != nullptr && *prefix) {
    // Must be set before Start, which hooks SIGUSR1 only if there is a snapshot callback.
    backend.OnSnapshot([p = std::string(prefix)](
                           const Video& video, const std::vector<std::uint32_t>& pixels,
                           raster::FrameSize size) { TakeSnapshot(p, video, pixels, size); });
  }
  std::string error;
  if (!backend.Start(error)) {
    std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    return 2;
  }
  int code = 0;
  std::string last_screen;
  {
    Machine machine(backend);
    // The process exits right after this callback, so the printing further down is never reached
    // and has to happen here.
    backend.OnDisplayLost([name, &machine] {
      if (isatty(STDOUT_FILENO)) std::fputs(LastScreenText(machine.video()).c_str(), stdout);
      std::fflush(stdout);
      std::fprintf(stderr, "%s: lost the connection to the display\n", name);
    });
    code = RunProgram(machine, body, error);
    // If the run ended with another code than the signal's, the signal wins: SIGINT (2) gives 130,
    // and the error text goes with the code it belonged to.
    const int sig = backend.pending_signal();
    if (sig != 0 && code != 128 + sig) {
      code = 128 + sig;
      error.clear();
    }
    // Unhooks the lost-display callback, which refers to machine, before machine is destroyed, and
    // closes the window before the text is printed.
    backend.Shutdown();
    if (sig == 0 && isatty(STDOUT_FILENO)) last_screen = LastScreenText(machine.video());
  }
  std::fputs(last_screen.c_str(), stdout);
  std::fflush(stdout);
  if (code == 1 && !error.empty()) {
    std::string shown;
    // Read as unsigned, so that bytes from 0x80 up, as in UTF-8, compare above 0x20 and pass
    // through.
    for (unsigned char c : error)
      shown.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
    std::fprintf(stderr, "%s: %s\n", name, shown.c_str());
  }
  return code;
}

}  // namespace pc::window
