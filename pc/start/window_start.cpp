#include <dlfcn.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "pc/start/session.h"
#include "pc/start/starts.h"
#include "pc/start/window_module.h"

namespace pc::start {
namespace {

// The module's place relative to the running program's folder: beside it in the build, in the
// package's library folder once installed. Never from the environment: that would let anyone
// who sets a variable choose the code a program runs.
std::string ModulePath(std::string& error) {
  std::string exe(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= exe.size()) {
    error = "cannot open a window: the program's own place is unknown";
    return {};
  }
  exe.resize(static_cast<std::size_t>(n));
  return exe.substr(0, exe.rfind('/') + 1) + SD_WINDOW_MODULE;
}

}  // namespace

int RunMachineInWindow(const char* name, const WindowRequest& request,
                       const std::function<void(Machine&)>& body) {
  std::string error;
  const std::string path = ModulePath(error);
  if (path.empty()) {
    ReportError(name, error);
    return 2;
  }
  // Kept loaded to the end: SDL's threads and exit handlers may still run its code.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    ReportError(name, std::string("cannot open a window: ") + dlerror());
    return 2;
  }
  const auto open = reinterpret_cast<OpenWindowFunction>(dlsym(module, kOpenWindowSymbol));
  if (open == nullptr) {
    ReportError(name, "cannot open a window: " + path + " is not the window module");
    return 2;
  }
  const std::unique_ptr<Session> session(open(SD_MODULE_BUILD, &request, name, &error));
  if (!session) {
    ReportError(name, error);
    return 2;
  }
  return RunSession(*session, name, body);
}

}  // namespace pc::start
