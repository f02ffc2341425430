// A request file the disk does not take: the run-time error line, its exit code, and an earlier
// request of the same name left whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "reqgen/reqgen.h"
#include "reqgen/util.h"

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
    ToMenu(hm);
    hm.backend.Press(pc::kScanDown);
    hm.backend.Type("\rab\r");
    for (int i = 0; i < 33; ++i) hm.backend.Type("\r");
    // Armed between the 33rd and the last Enter, when the program has taken all but the final
    // note, so the failure meets the creation of the request file and nothing earlier.
    hm.backend.Then([&] { hm.machine.dos().FailNextCreate(code); });
    hm.backend.Type("\r");
    const auto r = test::RunProgram(ReqGenMain);
    EXPECT_EQ(r.exit_code, code);
    EXPECT_EQ(ErrorLine(hm.screen),
              "Runtime error " + std::to_string(code) + " at WriteVgaRequest.");
    // Row 2, column 1: the error line is finished with a line break.
    EXPECT_EQ(hm.screen.cursor(), (pc::CursorPos{2, 1}));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

TEST(RequestFile, FolderThatCannotBeWritten) {
  if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
  test::TempDir dir;
  chmod(dir.path().c_str(), 0555);
  test::HeadlessMachine hm;
  ToMenu(hm);
  TypeEmptyRequest(hm);
  const auto r = test::RunProgram(ReqGenMain);
  // Write permission comes back before the checks, so the folder is not left locked whatever they
  // find.
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(ErrorLine(hm.screen), "Runtime error 5 at WriteAnsiRequest.");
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
  // With 0 the very first line fails, with 55 the last one does, and with 56 all lines go through
  // and only the close fails.
  for (int good : {0, 1, 30, 55, 56}) {
    test::TempDir dir;
    dir.Write("AB-ANSI.REQ", "an earlier request\r\n");
    test::HeadlessMachine hm;
    ToMenu(hm);
    hm.backend.Type("\rab\r");
    for (int i = 0; i < 33; ++i) hm.backend.Type("\r");
    hm.backend.Then([&] { hm.machine.dos().FailWrite(pc::dos::kDiskWriteError, good); });
    hm.backend.Type("\r");
    const auto r = test::RunProgram(ReqGenMain);
    EXPECT_EQ(r.exit_code, 101) << good;
    EXPECT_EQ(ErrorLine(hm.screen), "Runtime error 101 at WriteAnsiRequest.") << good;
    // Even when all 56 lines were written, the old request is unchanged, so it must not be touched
    // before the close has succeeded.
    EXPECT_EQ(dir.Read("AB-ANSI.REQ"), "an earlier request\r\n") << good;
    EXPECT_FALSE(dir.Exists("AB-ANSI.$$$")) << good;
  }
}

TEST(RequestFile, FailedWriteWithoutAnEarlierFileLeavesNothing) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  ToMenu(hm);
  hm.backend.Type("\rab\r");
  for (int i = 0; i < 33; ++i) hm.backend.Type("\r");
  hm.backend.Then([&] { hm.machine.dos().FailWrite(pc::dos::kDiskWriteError, 10); });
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
