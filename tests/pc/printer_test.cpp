// The printer's jobs on their way to the host's queue, through fake lpr commands: a job is taken
// whole, and a queue that does not take it in time costs a bounded wait, a fault and no child
// left behind, whatever the program does meanwhile.
#include "pc/printer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "pc/dos_codes.h"
#include "support/harness.h"

namespace {

// An lpr of the test's own, first on PATH while the object lives.
class FakeLpr {
 public:
  explicit FakeLpr(const std::string& script) : old_path_(std::getenv("PATH")) {
    dir_.Write("lpr", "#!/bin/sh\n" + script + "\n");
    chmod((dir_.path() + "/lpr").c_str(), 0755);
    setenv("PATH", (dir_.path() + ":" + old_path_).c_str(), 1);
  }
  ~FakeLpr() { setenv("PATH", old_path_.c_str(), 1); }
  FakeLpr(const FakeLpr&) = delete;
  FakeLpr& operator=(const FakeLpr&) = delete;
  const test::TempDir& dir() const { return dir_; }

 private:
  test::TempDir dir_;
  std::string old_path_;
};

// No child of this process is left, running or unreaped.
bool NoChildLeft() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

int Print(pc::Printer& printer, const std::string& text) {
  const int rc = printer.Write(text);
  const int flushed = printer.Flush();
  return rc != pc::dos::kOk ? rc : flushed;
}

TEST(PrinterQueue, JobsReachLprWholeOrAreAFault) {
  std::string big;  // more than a pipe holds
  for (int i = 0; i < 3000; ++i) big += std::string(70, 'x') + "\r\n";
  struct Case {
    const char* what;
    const char* script;
    std::string job;
    int rc;
  };
  const Case cases[] = {
      {"takes the job", "cat > job", "one\r\n\f\r\n", pc::dos::kOk},
      {"takes a large job", "cat > job", big + "\f\r\n", pc::dos::kOk},
      {"fails", "cat > /dev/null; exit 1", "one\f\r\n", pc::dos::kDeviceWriteFault},
      {"ends without reading", "exit 0", big + "\f\r\n", pc::dos::kDeviceWriteFault},
      {"never reads nor ends", "exec sleep 600", "one\f\r\n", pc::dos::kDeviceWriteFault},
      {"never reads a large job", "exec sleep 600", big + "\f\r\n", pc::dos::kDeviceWriteFault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeLpr lpr(c.script);
    pc::Printer printer;
    printer.set_queue_timeout_ms(300);
    EXPECT_EQ(Print(printer, c.job), c.rc);
    if (c.rc == pc::dos::kOk) {
      EXPECT_TRUE(lpr.dir().Read("job") == c.job);
    }
    EXPECT_TRUE(NoChildLeft());
  }
}

TEST(PrinterQueue, CtrlBreakWhileTheQueueWaitsEndsTheProgramAndStopsLpr) {
  FakeLpr lpr("exec sleep 600");
  test::HeadlessMachine hm;
  pc::Printer& printer = hm.machine.dos().printer();
  printer.SendToQueue();
  hm.backend.CtrlBreak();
  const test::RunResult r = test::RunProgram([&] { printer.Write("page\f\r\n"); });
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_TRUE(NoChildLeft());
}

}  // namespace
