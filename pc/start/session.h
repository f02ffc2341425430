// A backend on a real host as the start-up drives it: started, shut down, and told what ended
// the run. The window's session comes from a module loaded only for --window.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "pc/backend.h"

namespace pc {
class Machine;
}

namespace pc::start {

class Session {
 public:
  virtual ~Session() = default;
  virtual Backend& backend() = 0;
  // False with `error` set when the backend cannot be set up; nothing is changed then.
  virtual bool Start(std::string& error) = 0;
  // Gives the host back as it was found. Safe to call twice.
  virtual void Shutdown() = 0;
  // A signal that asked the program to end (SIGTERM and the like), 0 when none has.
  virtual int pending_signal() const = 0;
  // Whether the last screen is to be printed on standard output once the session is over
  // (a terminal leaves it there itself).
  virtual bool leaves_last_screen() const = 0;
  // The machine is made over the backend: for a session that must end the run itself when its
  // host goes away (a window whose display is lost), with the last screen as text.
  virtual void MachineMade(const char* /*name*/,
                           const std::function<std::string()>& /*last_screen*/) {}
};

// Starts `session`, runs `body` on a machine over it and ends the run: the exit code (a
// signal's, ProgramExit's, 1 for a run-time error, 2 when the session cannot start), messages
// that begin with `name`, and the last screen left as text when it is asked for.
int RunSession(Session& session, const char* name, const std::function<void(Machine&)>& body);

// "name: message" on standard error, control bytes masked: an argument or a message may hold
// anything, and none of it may reach the terminal as a control.
void ReportError(const char* name, std::string_view message);

}  // namespace pc::start
