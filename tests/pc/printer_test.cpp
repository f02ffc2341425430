// The printer's jobs on their way to the host's queue, through fake lpr commands: a job is taken
// whole, and a queue that does not take it in time costs a bounded wait, a fault and no child
// left behind, whatever the program does meanwhile.
#include "pc/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "pc/dos_codes.h"
#include "support/child.h"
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

// How much of a job a printer reports gone out.
enum class Sent { kNothing, kPart, kAll };

Sent SentOf(const pc::Printer& printer, std::size_t before, std::size_t job) {
  const std::size_t sent = printer.sent() - before;
  return sent == 0 ? Sent::kNothing : sent == job ? Sent::kAll : Sent::kPart;
}

// PC_LPT1 may name a FIFO or a device, which can leave a job hanging as a queue can: a FIFO
// nobody reads, or whose reader stops reading, is a printer that is not ready, and what its pipe
// took has gone out.
TEST(PrinterFile, JobsAreAppendedOrAFaultWithinTheBound) {
  std::string big;  // more than a pipe holds
  for (int i = 0; i < 3000; ++i) big += std::string(70, 'x') + "\r\n";
  enum class Kind { kFile, kMissingFolder, kFifoNobodyReads, kFifoNotRead, kFifoReaderStops };
  const struct {
    const char* what;
    Kind kind;
    std::string job;
    int rc;
    Sent sent;
  } cases[] = {
      {"a file", Kind::kFile, "one\r\n\f\r\n", pc::dos::kOk, Sent::kAll},
      {"a file in a missing folder", Kind::kMissingFolder, "one\f\r\n", pc::dos::kDeviceWriteFault,
       Sent::kNothing},
      {"a FIFO nobody reads", Kind::kFifoNobodyReads, "one\f\r\n", pc::dos::kDeviceWriteFault,
       Sent::kNothing},
      {"a FIFO whose reader does not read", Kind::kFifoNotRead, big + "\f\r\n",
       pc::dos::kDeviceWriteFault, Sent::kPart},
      {"a FIFO whose reader stops after 4096 bytes", Kind::kFifoReaderStops, big + "\f\r\n",
       pc::dos::kDeviceWriteFault, Sent::kPart},
  };
  alarm(60);  // a printer that blocks would otherwise hang the whole run
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string path = dir.path() + (c.kind == Kind::kMissingFolder ? "/no/lpt1" : "/lpt1");
    int reader = -1;
    if (c.kind == Kind::kFile) dir.Write("lpt1", "earlier\r\n");
    if (c.kind == Kind::kFifoNobodyReads || c.kind == Kind::kFifoNotRead ||
        c.kind == Kind::kFifoReaderStops) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
    if (c.kind == Kind::kFifoNotRead || c.kind == Kind::kFifoReaderStops)
      reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    std::thread reading;
    if (c.kind == Kind::kFifoReaderStops) {
      reading = std::thread([reader] {
        char buffer[4096];
        for (std::size_t got = 0; got < sizeof buffer;) {
          const ssize_t n = read(reader, buffer + got, sizeof buffer - got);
          if (n > 0) got += static_cast<std::size_t>(n);
          if (n <= 0) poll(nullptr, 0, 1);
        }
      });
    }
    pc::Printer printer;
    printer.SendToFile(path);
    printer.set_queue_timeout_ms(300);
    EXPECT_EQ(Print(printer, c.job), c.rc);
    EXPECT_EQ(SentOf(printer, 0, c.job.size()), c.sent) << printer.sent();
    if (c.kind == Kind::kFile) {
      EXPECT_EQ(dir.Read("lpt1"), "earlier\r\n" + c.job);
    }
    if (reading.joinable()) reading.join();
    if (reader >= 0) close(reader);
  }
  alarm(0);
}

// A print file on a disk that has room for only part of a job: the job is taken back whole,
// so the file holds what it held and nothing counts as printed; the next job that fits goes in.
TEST(PrinterFile, APrintFileOnAFullDiskGetsAJobWholeOrNotAtAll) {
  test::TempDir dir;
  const std::string report = test::InChild([&]() -> std::string {
    if (std::string why = test::MountSmallTmpfs(dir.path(), 64 * 1024); !why.empty())
      return std::getenv("CI") ? why : "skip";
    {
      std::ofstream("lpt1", std::ios::binary) << "earlier\r\n";
      std::ofstream filler("FILLER", std::ios::binary);
      const std::string block(512, 'f');
      while (filler.write(block.data(), block.size())) {
      }
    }
    unlink("FILLER");  // room for a few pages
    std::ofstream("FILLER", std::ios::binary) << std::string(64 * 1024 - 4 * 4096, 'f');
    std::string big;
    for (int i = 0; i < 300; ++i) big += std::string(70, 'x') + "\r\n";
    pc::Printer printer;
    printer.SendToFile("lpt1");
    std::string out;
    if (Print(printer, big + "\f\r\n") != pc::dos::kDeviceWriteFault) out += "big job taken; ";
    if (printer.sent() != 0) out += "sent " + std::to_string(printer.sent()) + "; ";
    if (test::ReadFile("lpt1") != "earlier\r\n") out += "file has " + test::ReadFile("lpt1");
    if (Print(printer, "small\f\r\n") != pc::dos::kOk) out += "small job refused; ";
    if (test::ReadFile("lpt1") != "earlier\r\nsmall\f\r\n") out += "small job missing; ";
    return out;
  });
  if (report == "skip") GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(report, "");
}

TEST(PrinterFile, CtrlBreakWhileAFifoWaitsEndsTheProgram) {
  test::TempDir dir;
  const std::string path = dir.path() + "/lpt1";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  std::string big;
  for (int i = 0; i < 3000; ++i) big += std::string(70, 'x') + "\r\n";
  test::HeadlessMachine hm;
  pc::Printer& printer = hm.machine.dos().printer();
  printer.SendToFile(path);
  hm.backend.CtrlBreak();
  alarm(60);
  const test::RunResult r = test::RunProgram([&] { printer.Write(big + "\f\r\n"); });
  alarm(0);
  EXPECT_EQ(r.exit_code, 255);
  close(reader);
}

}  // namespace
