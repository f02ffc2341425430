/*
 * Exercises the DOS layer over real host files, the console device and the printer. File tests
 * work in a temporary folder and compare the DOS error codes and the bytes that end up on disk;
 * device tests look at the emulated screen or the finished print jobs. Calls return 0 or an error
 * code and give handles, counts and sizes through reference arguments, while a search reports
 * through the transfer area set before it.
 */
#include "pc/dos.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>

#include "pc/printer.h"
#include "support/harness.h"

namespace {

// Collects the names a search finds. FindFirst and FindNext both report through the transfer area
// set here, so each name is copied out before the next call overwrites it; any nonzero code ends
// the loop, and no match gives an empty list.
std::vector<std::string> FindAll(pc::Dos& dos, const std::string& pattern, std::uint8_t mask = 0) {
  std::uint8_t dta[44] = {};
  dos.SetDta(dta);
  std::vector<std::string> names;
  for (int rc = dos.FindFirst(pattern, mask); rc == 0; rc = dos.FindNext())
    names.emplace_back(reinterpret_cast<const char*>(dta + pc::dos::kDtaName));
  return names;
}

// The order of a listing depends on the host folder, so results are compared as sets.
std::set<std::string> AsSet(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

TEST(DosSearch, MatchesOrdinaryFilesByExtensionWithoutRegardToCase) {
  // The relative names below rely on TempDir having become the current folder.
  test::TempDir dir;
  for (const char* f : {"A.ANS", "b.ans", "c.Ans", "d.txt", "e.ANSI", "noext", ".hidden.ans"})
    dir.Write(f, "x");
  std::filesystem::create_directory("folder.ans");
  std::filesystem::create_directory("sub");
  dir.Write("sub/inner.ans", "x");
  // A FIFO is neither a file nor a folder, so it must stay out of both listings even though its
  // extension matches.
  ASSERT_EQ(mkfifo("pipe.ans", 0644), 0);
  test::HeadlessMachine hm;
  // With mask 0, folders and hidden files are left out. The names come back in upper case, and
  // e.ANSI fails to match because its extension is longer.
  EXPECT_EQ(AsSet(FindAll(hm.machine.dos(), ".\\*.ANS")),
            (std::set<std::string>{"A.ANS", "B.ANS", "C.ANS"}));
  // Mask bits add to the ordinary files instead of replacing them. A leading dot makes a file
  // hidden, and its name gets a short form.
  EXPECT_EQ(
      AsSet(FindAll(hm.machine.dos(), ".\\*.ANS", pc::dos::kAttrDirectory | pc::dos::kAttrHidden)),
      (std::set<std::string>{"A.ANS", "B.ANS", "C.ANS", "FOLDER.ANS", "HIDDEN~1.ANS"}));
  EXPECT_TRUE(FindAll(hm.machine.dos(), ".\\*.GIF").empty());
}

TEST(DosSearch, FillsTheTransferAreaAndReportsTheEnd) {
  test::TempDir dir;
  dir.Write("ONE.NFO", "12345");
  // Without write permission the file is reported with the read-only attribute.
  chmod("ONE.NFO", 0444);
  test::HeadlessMachine hm;
  std::uint8_t dta[44];
  // The fill value makes a byte that the search did not write recognisable, which the check of
  // dta[43] needs.
  std::memset(dta, 0xEE, sizeof dta);
  hm.machine.dos().SetDta(dta);
  ASSERT_EQ(hm.machine.dos().FindFirst(".\\*.NFO", 0), 0);
  EXPECT_EQ(dta[pc::dos::kDtaAttr] & pc::dos::kAttrReadOnly, pc::dos::kAttrReadOnly);
  EXPECT_EQ(dta[pc::dos::kDtaSize], 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(dta + pc::dos::kDtaName), "ONE.NFO");
  EXPECT_EQ(dta[43], 0xEE);  // DOS fills 43 bytes only
  // Running out of matches, having none at all and naming a missing folder each give a different
  // code.
  EXPECT_EQ(hm.machine.dos().FindNext(), pc::dos::kNoMoreFiles);
  EXPECT_EQ(hm.machine.dos().FindFirst(".\\*.XYZ", 0), pc::dos::kFileNotFound);
  EXPECT_EQ(hm.machine.dos().FindFirst("nowhere\\*.ANS", 0), pc::dos::kPathNotFound);
}

TEST(DosSearch, LongAndStrangeNamesGetShortFormsThatOpenTheRealFile) {
  test::TempDir dir;
  dir.Write("a long name.ans", "long");
  dir.Write("esc\x1b[2J.ans", "escape");
  dir.Write("x.y.z.ans", "dots");
  dir.Write("con.ans", "not the console");  // under DOS this name would be the device
  test::HeadlessMachine hm;
  auto& dos = hm.machine.dos();
  const auto names = FindAll(dos, ".\\*.ANS");
  ASSERT_EQ(names.size(), 4u);
  std::set<std::string> contents;
  for (const auto& n : names) {
    // Twelve is the longest 8.3 name: eight characters, a dot and three more.
    EXPECT_LE(n.size(), 12u) << n;
    // The escape byte in one of the file names must not come through, or printing the list would
    // send a control sequence to the screen.
    for (char c : n) EXPECT_TRUE(c > ' ' && c < 0x7F) << n;
    int h = 0;
    // Each short name has to lead back to its own file. The four files differ in content, so two
    // names opening the same one would leave the set below too small.
    ASSERT_EQ(dos.Open(n, pc::OpenMode::kRead, h), 0) << n;
    char buf[16];
    std::size_t got = 0;
    dos.Read(h, buf, sizeof buf, got);
    contents.insert(std::string(buf, got));
    dos.Close(h);
  }
  EXPECT_EQ(contents, (std::set<std::string>{"long", "escape", "dots", "not the console"}));
  EXPECT_FALSE(AsSet(names).count("CON.ANS"));
}

TEST(DosFiles, ErrorCodes) {
  test::TempDir dir;
  dir.Write("RO.TXT", "keep");
  chmod("RO.TXT", 0444);
  std::filesystem::create_directory("DIR.ANS");
  ASSERT_EQ(mkfifo("FIFO.ANS", 0644), 0);
  test::HeadlessMachine hm;
  auto& dos = hm.machine.dos();
  int h = 0;
  // A missing file in a folder that exists and a missing folder are told apart.
  EXPECT_EQ(dos.Open("MISSING.TXT", pc::OpenMode::kRead, h), pc::dos::kFileNotFound);
  EXPECT_EQ(dos.Open("NOPE\\X.TXT", pc::OpenMode::kRead, h), pc::dos::kPathNotFound);
  EXPECT_EQ(dos.Create("NOPE\\X.TXT", h), pc::dos::kPathNotFound);
  // Read-only refuses writing even for root.
  EXPECT_EQ(dos.Create("RO.TXT", h), pc::dos::kAccessDenied);
  EXPECT_EQ(dos.Open("RO.TXT", pc::OpenMode::kWrite, h), pc::dos::kAccessDenied);
  // On POSIX, deleting depends on the folder's permissions and not the file's, so this refusal has
  // to come from the DOS layer.
  EXPECT_EQ(dos.Delete("RO.TXT"), pc::dos::kAccessDenied);
  EXPECT_EQ(dir.Read("RO.TXT"), "keep");
  // Neither a folder nor a FIFO opens as a file, and the FIFO does not block.
  EXPECT_EQ(dos.Open("DIR.ANS", pc::OpenMode::kRead, h), pc::dos::kAccessDenied);
  EXPECT_EQ(dos.Open("FIFO.ANS", pc::OpenMode::kRead, h), pc::dos::kAccessDenied);
  EXPECT_EQ(dos.Close(99), pc::dos::kInvalidHandle);
}

TEST(DosFiles, TooManyOpenFiles) {
  test::TempDir dir;
  dir.Write("F.TXT", "x");
  test::HeadlessMachine hm;
  auto& dos = hm.machine.dos();
  int h = 0, opened = 0;
  while (dos.Open("F.TXT", pc::OpenMode::kRead, h) == 0) ++opened;
  // DOS gives a program 20 handles, and five go to the standard devices, which leaves 15. The loop
  // closes nothing, so the table is still full for the next Open.
  EXPECT_EQ(opened, 15);
  EXPECT_EQ(dos.Open("F.TXT", pc::OpenMode::kRead, h), pc::dos::kTooManyOpenFiles);
}

TEST(DosFiles, CreateWriteReadSeekAndReplace) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  auto& dos = hm.machine.dos();
  int h = 0;
  ASSERT_EQ(dos.Create("NEW.TXT", h), 0);
  ASSERT_EQ(dos.Write(h, "hello", 5), 0);
  ASSERT_EQ(dos.Close(h), 0);
  // Lower case finds the file created as NEW.TXT, whatever the host file system does about case.
  ASSERT_EQ(dos.Open("new.txt", pc::OpenMode::kRead, h), 0);
  std::int64_t size = 0;
  // Origin 2 counts from the end of the file, so offset 0 returns its size.
  ASSERT_EQ(dos.Seek(h, 0, 2, size), 0);
  EXPECT_EQ(size, 5);
  dos.Close(h);
  dir.Write("OLD.TXT", "old");
  // Rename refuses a target that exists and leaves both files alone; Replace overwrites the target
  // and removes the source name.
  EXPECT_EQ(dos.Rename("NEW.TXT", "OLD.TXT"), pc::dos::kAccessDenied);
  EXPECT_EQ(dos.Replace("NEW.TXT", "OLD.TXT"), 0);
  EXPECT_EQ(dir.Read("OLD.TXT"), "hello");
  EXPECT_FALSE(dir.Exists("NEW.TXT"));
}

TEST(DosFiles, InjectedFailures) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  auto& dos = hm.machine.dos();
  int h = 0;
  // The injected failure is used up by one Create, so the second call succeeds.
  dos.FailNextCreate(pc::dos::kTooManyOpenFiles);
  EXPECT_EQ(dos.Create("A.TXT", h), pc::dos::kTooManyOpenFiles);
  ASSERT_EQ(dos.Create("A.TXT", h), 0);
  // The second argument is the number of writes let through first: "1" passes, "2" fails and is
  // not stored, "3" passes again, which leaves "13".
  dos.FailWrite(pc::dos::kDiskWriteError, 1);
  EXPECT_EQ(dos.Write(h, "1", 1), 0);
  EXPECT_EQ(dos.Write(h, "2", 1), pc::dos::kDiskWriteError);
  EXPECT_EQ(dos.Write(h, "3", 1), 0);
  EXPECT_EQ(dos.Close(h), 0);
  EXPECT_EQ(dir.Read("A.TXT"), "13");
}

TEST(DosFiles, AFullDiskGivesDiskWriteError) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  auto& dos = hm.machine.dos();
  int h = 0;
  ASSERT_EQ(dos.Create("BIG.TXT", h), 0);
  // A file-size limit stands in for a full disk; it holds for root too.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  // By default SIGXFSZ ends the process; ignoring it turns a write past the limit into an error
  // return that can be checked.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // The first 64 bytes fit. The second block would end at 128, with just 36 bytes left, so a write
  // that is only partly possible must count as an error.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string block(64, 'x');
  EXPECT_EQ(dos.Write(h, block.data(), block.size()), 0);
  EXPECT_EQ(dos.Write(h, block.data(), block.size()), pc::dos::kDiskWriteError);
  // The limit and the signal handler belong to the whole test process, so both are restored for
  // the tests that follow.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  dos.Close(h);
}

TEST(DosDevices, ConsoleInRawModePassesEveryByteToTheDriver) {
  test::HeadlessMachine hm;
  auto& dos = hm.machine.dos();
  int h = 0;
  ASSERT_EQ(dos.Open("con", pc::OpenMode::kWrite, h), 0);
  std::uint16_t info = 0;
  ASSERT_EQ(dos.GetDeviceInfo(h, info), 0);
  EXPECT_TRUE(info & pc::dos::kDevIsDevice);
  EXPECT_FALSE(info & pc::dos::kDevRaw);
  ASSERT_EQ(dos.Write(h,
                      "ab\x1a"
                      "c",
                      4),
            0);  // cooked: stops at Ctrl-Z
  EXPECT_EQ(hm.screen.Text(1, 1, 3), "ab ");
  // The other bits of the device word are passed back unchanged; the raw bit alone is added.
  ASSERT_EQ(dos.SetDeviceInfo(h, info | pc::dos::kDevRaw), 0);
  // The return goes back to column 1, the sequence sets bright yellow (0x0E), X covers the a, and
  // 1Ah is now drawn as a character in column 2 instead of ending the output.
  ASSERT_EQ(dos.Write(h, "\r\x1b[1;33mX\x1a", 10), 0);
  EXPECT_EQ(hm.screen.Char(1, 1), 'X');
  EXPECT_EQ(hm.screen.Attr(1, 1), 0x0E);
  EXPECT_EQ(hm.screen.Char(1, 2), 0x1A);
  EXPECT_EQ(dos.Close(h), 0);
  // FFh is what an installed ANSI driver answers.
  EXPECT_EQ(dos.AnsiInstallCheck(), 0xFF);
}

TEST(DosDevices, PrinterJobsEndAtAFormFeed) {
  test::HeadlessMachine hm;
  auto& dos = hm.machine.dos();
  int h = 0;
  ASSERT_EQ(dos.Open("LPT1", pc::OpenMode::kWrite, h), 0);
  // The form feed closes the first job. The line end after it already belongs to the second job,
  // which continues over the next write.
  ASSERT_EQ(dos.Write(h, "line\r\n\f\r\n", 9), 0);
  ASSERT_EQ(dos.Write(h, "two\f\r\n", 6), 0);
  EXPECT_EQ(dos.Close(h), 0);
  // The last line end has no form feed behind it, so it is not counted as a job, even after Close.
  ASSERT_EQ(dos.printer().jobs().size(), 2u);
  EXPECT_EQ(dos.printer().jobs()[0], "line\r\n\f");
  EXPECT_EQ(dos.printer().jobs()[1], "\r\ntwo\f");
}

TEST(DosDevices, ThePrinterStartsANewLineAfterEightyColumns) {
  test::HeadlessMachine hm;
  auto& dos = hm.machine.dos();
  int h = 0;
  ASSERT_EQ(dos.Open("LPT1", pc::OpenMode::kWrite, h), 0);
  // The break comes before the 81st character, not after the 80th, so the row of exactly 80 d's
  // gets no second line end.
  const std::string line = std::string(80, 'a') + "bc\r\n" + std::string(80, 'd') + "\r\n\f";
  ASSERT_EQ(dos.Write(h, line.data(), line.size()), 0);
  ASSERT_EQ(dos.printer().jobs().size(), 1u);
  EXPECT_EQ(dos.printer().jobs()[0],
            std::string(80, 'a') + "\r\nbc\r\n" + std::string(80, 'd') + "\r\n\f");
}

TEST(DosDevices, APrinterFileThatCannotBeWrittenIsAWriteFault) {
  test::HeadlessMachine hm;
  auto& dos = hm.machine.dos();
  dos.printer().SendToFile("/nonexistent-folder/printer.out");
  int h = 0;
  ASSERT_EQ(dos.Open("PRN", pc::OpenMode::kWrite, h), 0);
  // Opening the device succeeds even though the folder is missing; the error shows up in the write
  // that completes a job.
  EXPECT_EQ(dos.Write(h, "x\f", 2), pc::dos::kDeviceWriteFault);
}

}  // namespace
