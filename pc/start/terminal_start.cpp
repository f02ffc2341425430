/*
 * Runs the machine on the terminal behind standard input and output. Both descriptors and TERM are
 * checked before a session is built, and each refusal returns 2 with advice that depends on
 * whether a display is there. After that RunSession drives the terminal backend through the
 * Session interface.
 */
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "pc/host/display.h"
#include "pc/start/session.h"
#include "pc/start/starts.h"
#include "pc/terminal/terminal_backend.h"
#include "pc/terminal/terminal_type.h"

namespace pc::start {
namespace {

class TerminalSession : public Session {
 public:
  TerminalSession(bool offer_window, Graphics graphics)
      : backend_(STDIN_FILENO, STDOUT_FILENO, terminal::DetectColourDepth()) {
    if (offer_window) backend_.OfferWindow();
    // Indexed by the value of Graphics, so the entries must keep that enum's order: kSixel is 2
    // and picks the third. A new enumerator needs an entry here, or the index runs past the end.
    static constexpr terminal::GraphicsChoice kChoice[] = {
        terminal::GraphicsChoice::kOff, terminal::GraphicsChoice::kAuto,
        terminal::GraphicsChoice::kSixel, terminal::GraphicsChoice::kKitty};
    backend_.SetGraphics(kChoice[static_cast<int>(graphics)]);
  }
  Backend& backend() override { return backend_; }
  bool Start(std::string& error) override { return backend_.Start(error); }
  void Shutdown() override { backend_.Shutdown(); }
  int pending_signal() const override { return backend_.pending_signal(); }
  // The terminal backend draws the last frame on the normal screen itself, unless it drew
  // images on a terminal too small for it as text.
  bool leaves_last_screen() const override {
    return backend_.protocol() != terminal::GraphicsProtocol::kText && !backend_.left_last_screen();
  }

 private:
  terminal::TerminalBackend backend_;
};

}  // namespace

int RunMachineOnTerminal(const char* name, Graphics graphics,
                         const std::function<void(Machine&)>& body) {
  const bool display = host::HasDisplay();
  // Ends both refusals below, so each message must read on into it.
  const char* instead = display ? "; or start it with --window to open a window"
                                : ", and there is no display to open a window on";
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    ReportError(name, std::string("needs a terminal: standard input and output must both be a "
                                  "terminal") +
                          instead);
    return 2;
  }
  if (const char* term = std::getenv("TERM"); !terminal::CanPlaceCursor(term)) {
    // The null test comes first because building a std::string from a null pointer is undefined;
    // an empty TERM is reported as not set.
    const std::string type =
        term == nullptr || *term == '\0' ? "TERM is not set" : "TERM is " + std::string(term);
    ReportError(name, "needs a terminal that can place the cursor (" + type + ")" + instead);
    return 2;
  }
  TerminalSession session(display, graphics);
  return RunSession(session, name, body);
}

}  // namespace pc::start
