// A request file the disk does not take: the run-time error line, its exit code, and an earlier
// request of the same name left whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "reqgen/reqgen.h"
#include "reqgen/util.h"
#include "support/child.h"
#include "support/fault_drive.h"

using reqgen_test::ToMenu;

namespace {

// An empty ANSI request with initials AB, up to the moment the file is written.
void TypeEmptyRequest(test::HeadlessMachine& hm) {
  // The first Enter takes the menu's first item, the ANSI request; "ab" and the second Enter fill
  // in and confirm the initials.
  hm.backend.Type("\rab\r");
  // One Enter for each empty field: 24 answers and 10 note lines. The last of the 34 is what makes
  // the program write the file, so a failure has to be set up before it is read.
  for (int i = 0; i < 34; ++i) hm.backend.Type("\r");
}

// Screen rows come padded with blanks, so the tail is cut before comparing. On a blank row the
// search gives npos, and npos + 1 wraps to 0, which yields an empty string.
std::string ErrorLine(const pc::Screen& s) {
  std::string row = s.Row(1);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

TEST(RequestFile, ReadOnlyFileOfTheSameNameIsRefusedAndKept) {
  test::TempDir dir;
  dir.Write("AB-ANSI.REQ", "an earlier request\r\n");
  chmod("AB-ANSI.REQ", 0444);
  test::HeadlessMachine hm;
  ToMenu(hm);
  TypeEmptyRequest(hm);
  const auto r = test::RunProgram(ReqGenMain);
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(ErrorLine(hm.screen), "Runtime error 5 at WriteAnsiRequest.");
  EXPECT_EQ(dir.Read("AB-ANSI.REQ"), "an earlier request\r\n");
  EXPECT_FALSE(dir.Exists("AB-ANSI.$$$"));
  // Nothing else ran: no upload notice, no exit screen.
  EXPECT_EQ(hm.screen.Text(4, 26, 6), "      ");
}

TEST(RequestFile, CreateFailuresEndWithTheirDosCode) {
  for (int code : {pc::dos::kPathNotFound, pc::dos::kTooManyOpenFiles, pc::dos::kAccessDenied}) {
    test::TempDir dir;
    test::HeadlessMachine hm;
    test::FaultDrive& faults = test::MountFaults(hm.machine.dos());
    ToMenu(hm);
    hm.backend.Press(pc::kScanDown);
    hm.backend.Type("\rab\r");
    for (int i = 0; i < 33; ++i) hm.backend.Type("\r");
    hm.backend.Then([&] { faults.FailNextCreate(code); });
    hm.backend.Type("\r");
    const auto r = test::RunProgram(ReqGenMain);
    EXPECT_EQ(r.exit_code, code);
    EXPECT_EQ(ErrorLine(hm.screen),
              "Runtime error " + std::to_string(code) + " at WriteVgaRequest.");
    EXPECT_EQ(hm.screen.cursor(), (pc::CursorPos{2, 1}));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

// What only a whole process can change, in a child: its user (nobody, when the tests run as
// root) and its file-size limit. An earlier request is root's.
TEST(RequestFile, UnwritableFolderAndFileSizeLimit) {
  struct Case {
    const char* what;
    bool as_nobody;
    rlim_t size_limit;  // 0: none
    const char* earlier;
    int exit_code;  // -1: the program goes on to the upload notice
    const char* names;
    mode_t folder_mode = 0755, earlier_mode = 0666;
  };
  const Case cases[] = {
      {"unwritable folder, no earlier request", true, 0, nullptr, 5, ""},
      {"unwritable folder, writable earlier request", true, 0, "an earlier request\r\n", -1,
       "AB-ANSI.REQ"},
      {"file-size limit", false, 512, "an earlier request\r\n", 101, "AB-ANSI.REQ"},
      // Kept, as it may only be replaced by one that keeps its owner: access denied at the close.
      {"writable folder, earlier request of an owner the user cannot match", true, 0,
       "an earlier request\r\n", 5, "AB-ANSI.REQ", 0777, 0644},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    chmod(dir.path().c_str(), c.folder_mode);
    if (c.earlier) {
      dir.Write("AB-ANSI.REQ", c.earlier);
      chmod("AB-ANSI.REQ", c.earlier_mode);
    }
    const std::string report = test::InChild([&]() -> std::string {
      if (c.as_nobody && geteuid() == 0)
        if (std::string why = test::BecomeNobody(); !why.empty()) return why;
      if (c.size_limit != 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit small{c.size_limit, c.size_limit};
        setrlimit(RLIMIT_FSIZE, &small);
      }
      test::HeadlessMachine hm;
      ToMenu(hm);
      TypeEmptyRequest(hm);
      const auto r = test::RunProgram(ReqGenMain);
      if (c.exit_code < 0)
        return r.out_of_input && hm.screen.Text(4, 26, 13) == "Please upload" ? ""
                                                                              : "no upload notice";
      const std::string line =
          "Runtime error " + std::to_string(c.exit_code) + " at WriteAnsiRequest.";
      return (r.exit_code == c.exit_code ? "" : "exit " + std::to_string(r.exit_code) + "; ") +
             (ErrorLine(hm.screen) == line ? "" : ErrorLine(hm.screen));
    });
    EXPECT_EQ(report, "") << c.what;
    std::string names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      names += e.path().filename().string();
    EXPECT_EQ(names, c.names) << c.what;
    if (c.exit_code > 0 && c.earlier) {
      EXPECT_EQ(dir.Read("AB-ANSI.REQ"), c.earlier) << c.what;
    }
    if (c.exit_code < 0) {
      const std::string file = dir.Read("AB-ANSI.REQ");
      EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 56) << c.what;
    }
  }
}

// A folder no one can write to, root included: the current one, removed under the program.
TEST(RequestFile, CurrentFolderRemovedGivesPathNotFound) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  ToMenu(hm);
  hm.backend.Type("\rab\r");
  for (int i = 0; i < 33; ++i) hm.backend.Type("\r");
  // remove() deletes only an empty folder, so this step also relies on the program having written
  // nothing before the last Enter.
  hm.backend.Then([&] { std::filesystem::remove(dir.path()); });
  hm.backend.Type("\r");
  const auto r = test::RunProgram(ReqGenMain);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(ErrorLine(hm.screen), "Runtime error 3 at WriteAnsiRequest.");
}

// A write that fails after n good ones: lines 1 to 56 are 56 writes, the 57th failure is the close.
TEST(RequestFile, WriteFailingPartWayGives101AndKeepsTheEarlierFile) {
  for (int good : {0, 1, 30, 55, 56}) {
    test::TempDir dir;
    dir.Write("AB-ANSI.REQ", "an earlier request\r\n");
    test::HeadlessMachine hm;
    test::FaultDrive& faults = test::MountFaults(hm.machine.dos());
    ToMenu(hm);
    hm.backend.Type("\rab\r");
    for (int i = 0; i < 33; ++i) hm.backend.Type("\r");
    hm.backend.Then([&] { faults.FailWrite(pc::dos::kDiskWriteError, good); });
    hm.backend.Type("\r");
    const auto r = test::RunProgram(ReqGenMain);
    EXPECT_EQ(r.exit_code, 101) << good;
    EXPECT_EQ(ErrorLine(hm.screen), "Runtime error 101 at WriteAnsiRequest.") << good;
    EXPECT_EQ(dir.Read("AB-ANSI.REQ"), "an earlier request\r\n") << good;
    EXPECT_FALSE(dir.Exists("AB-ANSI.$$$")) << good;
  }
}

TEST(RequestFile, FailedWriteWithoutAnEarlierFileLeavesNothing) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  test::FaultDrive& faults = test::MountFaults(hm.machine.dos());
  ToMenu(hm);
  hm.backend.Type("\rab\r");
  for (int i = 0; i < 33; ++i) hm.backend.Type("\r");
  hm.backend.Then([&] { faults.FailWrite(pc::dos::kDiskWriteError, 10); });
  hm.backend.Type("\r");
  const auto r = test::RunProgram(ReqGenMain);
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(RequestFile, AWritableEarlierFileIsReplacedWhole) {
  test::TempDir dir;
  // One long run of x without a line break: an append or a partial overwrite would leave an x
  // behind.
  dir.Write("AB-ANSI.REQ", std::string(5000, 'x'));
  test::HeadlessMachine hm;
  ToMenu(hm);
  TypeEmptyRequest(hm);
  // Queued after the last Enter, so it runs once the file is complete and the program is asking
  // for its next key.
  hm.backend.Then([&] {
    const std::string file = dir.Read("AB-ANSI.REQ");
    EXPECT_EQ(file.find('x'), std::string::npos);
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 56);
  });
  const auto r = test::RunProgram(ReqGenMain);
  // The script ran dry while the program still wanted a key, which means that it went on past the
  // write instead of ending with an error.
  EXPECT_TRUE(r.out_of_input);
}

}  // namespace
