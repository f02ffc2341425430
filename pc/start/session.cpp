/*
 * Carries one run from the session's start to its exit code. The machine lives in an inner block
 * over the session's backend, and the session is shut down while it still exists, so its video can
 * be turned into text before it goes; the last screen and a run-time error are printed only after
 * that.
 */
#include "pc/start/session.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "pc/machine.h"
#include "pc/start/screen_text.h"
#include "pc/terminal/terminal_backend.h"

namespace pc::start {

void ReportError(const char* name, std::string_view message) {
  std::string shown;
  // Bytes from 0x80 up pass, so UTF-8 text survives; a newline becomes '?'.
  for (unsigned char c : message)
    shown.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
  std::fprintf(stderr, "%s: %s\n", name, shown.c_str());
}

int RunSession(Session& session, const char* name, const std::function<void(Machine&)>& body) {
  std::string error;
  if (!session.Start(error)) {
    ReportError(name, error);
    return 2;
  }
  int code = 0;
  std::string last_screen;
  {
    Machine machine(session.backend());
    session.MachineMade(name, [&machine] {
      return ScreenText(machine.video(), LastScreenForm(terminal::DetectColourDepth()));
    });
    code = RunProgram(machine, body, error);
    // A signal that came while the program was not waiting still decides how it ended.
    const int sig = session.pending_signal();
    // SIGTERM, 15, gives 143; a code that already says so keeps its error text.
    if (sig != 0 && code != 128 + sig) {
      code = 128 + sig;
      error.clear();
    }
    session.Shutdown();
    if (session.leaves_last_screen() && sig == 0 && isatty(STDOUT_FILENO)) {
      last_screen = ScreenText(machine.video(), LastScreenForm(terminal::DetectColourDepth()));
    }
  }
  std::fputs(last_screen.c_str(), stdout);
  std::fflush(stdout);
  if (code == 1 && !error.empty()) ReportError(name, error);
  return code;
}

}  // namespace pc::start
