// The programs' start in a web browser: the machine on the page's backend. The page gives the
// arguments (a pack to open) and is told how the program ended.
#include <emscripten.h>
#include <spawn.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>

#include "pc/machine.h"
#include "pc/start/program.h"
#include "pc/web/web_backend.h"

// clang-format off
EM_JS(void, sd_page_exited, (int code, const char* message), {
  Module.sdPage.exited(code, UTF8ToString(message));
});
// clang-format on

namespace {

// The backend of the running program, for the page's calls below; set only while it runs.
pc::web::WebBackend* g_backend = nullptr;

}  // namespace

// A page has no print queue to start (the printer writes to the file PC_LPT1 names instead),
// and the browser's C library no process spawning.
extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*,
                            const posix_spawnattr_t*, char* const[], char* const[]) {
  return ENOSYS;
}

// The page's keyboard events. `typed` is the character the key gave (0 for none); `mods` has
// bit 0 Shift, 1 Ctrl, 2 the left Alt, 3 Caps Lock, 4 Num Lock. Returns 1 when the page is to
// toggle full screen (Alt+Enter).
extern "C" EMSCRIPTEN_KEEPALIVE int sd_web_key(const char* code, int typed, int mods) {
  if (g_backend == nullptr) return 0;
  pc::host::Modifiers m;
  m.shift = (mods & 1) != 0;
  m.ctrl = (mods & 2) != 0;
  m.alt = (mods & 4) != 0;
  m.caps_lock = (mods & 8) != 0;
  m.num_lock = (mods & 16) != 0;
  return g_backend->Receive(pc::web::WebKeyEvent{code, static_cast<char32_t>(typed), m}) ? 1 : 0;
}

namespace pc::start {

// An operand the program refuses ends it with code 2 and the message shown on the page.
int RunProgramMain(int argc, char** argv, const ProgramInfo& info, void (*program)(),
                   const ProgramOperand& operand) {
  std::function<void(Machine&)> setup;
  std::string error;
  if (!TakeOperand(operand, argc >= 2 ? argv[1] : nullptr, setup, error)) {
    sd_page_exited(2, (std::string(info.name) + ": " + error).c_str());
    return 2;
  }
  // Pictures compared with another program's are drawn without the blink.
  const char* steady = std::getenv("SD_STEADY_PHASE");
  web::WebBackend backend(steady != nullptr && steady[0] == '1');
  int code = 0;
  {
    Machine machine(backend);
    g_backend = &backend;
    code = RunProgram(
        machine,
        [&setup, program](Machine& m) {
          if (setup) setup(m);
          program();
        },
        error);
    if (!error.empty()) error = std::string(info.name) + ": " + error;
    backend.Present();
    g_backend = nullptr;
  }
  sd_page_exited(code, error.c_str());
  return code;
}

}  // namespace pc::start
