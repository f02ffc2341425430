// The end of every run on a host's backend: the exit code and what is said on standard error.
#include "pc/start/session.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/headless/headless_backend.h"
#include "pc/machine.h"

namespace pc::start {
namespace {

// A session that follows its script: a non-empty refusal makes Start fail with that text, and the
// signal counts as pending from the beginning. The calls of Shutdown are counted so that the test
// can see whether a run was closed properly.
class FakeSession : public Session {
 public:
  FakeSession(std::string refusal, int signal) : refusal_(std::move(refusal)), signal_(signal) {}
  Backend& backend() override { return backend_; }
  bool Start(std::string& error) override {
    error = refusal_;
    return refusal_.empty();
  }
  void Shutdown() override { ++shutdowns; }
  int pending_signal() const override { return signal_; }
  // Asks for a last screen, so the empty standard output in the test comes from the output not
  // being a terminal.
  bool leaves_last_screen() const override { return true; }
  int shutdowns = 0;

 private:
  HeadlessBackend backend_;
  std::string refusal_;
  int signal_;
};

TEST(RunSession, ExitCodesAndMessages) {
  struct Case {
    const char* what;
    std::string refusal;  // Start's error, empty when it starts
    int signal;           // pending when the program is over
    std::function<void(Machine&)> body;
    int code;
    std::string said;
  };
  // A signal gives 128 plus its number: 15 gives 143 and 1 gives 129. Control bytes in a message
  // become question marks, even the newline that ends "no display\n", and one real newline is
  // added after it. The FAIL in the last body proves that a refused start never runs the program.
  const std::vector<Case> cases = {
      {"a program that returns", "", 0, [](Machine&) {}, 0, ""},
      {"ProgramExit gives its code", "", 0, [](Machine&) { throw ProgramExit{7}; }, 7, ""},
      {"a run-time error, its control bytes masked", "", 0,
       [](Machine&) { throw std::runtime_error("bad\x1b[2J\x07name"); }, 1, "prog: bad?[2J?name\n"},
      {"a signal that came while the program ran decides the code", "", 15, [](Machine&) {}, 143,
       ""},
      {"and outweighs the error it caused", "", 1,
       [](Machine&) { throw std::runtime_error("broken pipe"); }, 129, ""},
      {"a backend that cannot start", "no display\n", 0, [](Machine&) { FAIL(); }, 2,
       "prog: no display?\n"},
  };
  for (const Case& c : cases) {
    FakeSession session(c.refusal, c.signal);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = RunSession(session, "prog", c.body);
    const std::string said = testing::internal::GetCapturedStderr();
    // Not a terminal: no last screen.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what;
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(said, c.said) << c.what;
    // Shutdown belongs to a successful Start: exactly one call, also when the body threw, and none
    // after a refusal.
    EXPECT_EQ(session.shutdowns, c.refusal.empty() ? 1 : 0) << c.what;
  }
}

}  // namespace
}  // namespace pc::start
