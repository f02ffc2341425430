#include "pc/start/window_module.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "pc/raster/png.h"
#include "pc/start/screen_text.h"
#include "pc/start/session.h"
#include "pc/window/window_backend.h"

namespace pc::start {
namespace {

// Writes `path` whole or not at all, so that a reader never sees half a file.
bool WriteWhole(const std::string& path, std::string_view data) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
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
  WriteWhole(prefix + ".cells", CellDump(video));
}

class WindowSession : public Session {
 public:
  explicit WindowSession(window::WindowOptions options) : backend_(std::move(options)) {
    if (const char* prefix = std::getenv("SD_WINDOW_SNAPSHOT"); prefix != nullptr && *prefix) {
      backend_.OnSnapshot([p = std::string(prefix)](
                              const Video& video, const std::vector<std::uint32_t>& pixels,
                              raster::FrameSize size) { TakeSnapshot(p, video, pixels, size); });
    }
  }
  Backend& backend() override { return backend_; }
  bool Start(std::string& error) override { return backend_.Start(error); }
  void Shutdown() override { backend_.Shutdown(); }
  int pending_signal() const override { return backend_.pending_signal(); }
  bool leaves_last_screen() const override { return true; }
  // Xlib cannot be unwound through once its connection is gone: the backend ends the process
  // from its error handler, after this has left the last screen and said why.
  void MachineMade(const char* name, const std::function<std::string()>& last_screen) override {
    backend_.OnDisplayLost([name, last_screen] {
      if (isatty(STDOUT_FILENO)) std::fputs(last_screen().c_str(), stdout);
      std::fflush(stdout);
      std::fprintf(stderr, "%s: lost the connection to the display\n", name);
    });
  }

 private:
  window::WindowBackend backend_;
};

}  // namespace
}  // namespace pc::start

extern "C" pc::start::Session* sd_open_window(const char* build,
                                              const pc::start::WindowRequest* request,
                                              const char* title, std::string* error) {
  if (std::strcmp(build, SD_MODULE_BUILD) != 0) {
    *error = std::string("cannot open a window: the window module is of build ") + SD_MODULE_BUILD +
             ", not " + build;
    return nullptr;
  }
  pc::window::WindowOptions options;
  options.title = title;
  options.aspect = request->aspect;
  options.aspect_chosen = request->aspect_chosen;
  return new pc::start::WindowSession(std::move(options));
}
