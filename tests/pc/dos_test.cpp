/*
 * Checks the DOS layer against real host files and against the console and printer devices. File
 * tests create a temporary folder first and then use relative names, both through DOS and through
 * host calls, so that folder has to be the current one. FindAll runs a whole search and is the
 * base of the search tests. The DOS object carries state from call to call, such as the folder
 * listing and the sizes a search found; tests of that state therefore keep one machine through a
 * fixed order of steps, and a new machine starts without it.
 */
#include "pc/dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>

#include "pc/printer.h"
#include "support/fault_drive.h"
#include "support/harness.h"

namespace {

// Collects the names of one complete search. Any non-zero code ends the loop, so a missing folder
// and a pattern without matches both give an empty list. The transfer area is local to this call:
// a later search has to set its own with SetDta first.
std::vector<std::string> FindAll(pc::Dos& dos, const std::string& pattern, std::uint8_t mask = 0) {
  std::uint8_t dta[44] = {};
  dos.SetDta(dta);
  std::vector<std::string> names;
  for (int rc = dos.FindFirst(pattern, mask); rc == 0; rc = dos.FindNext())
    names.emplace_back(reinterpret_cast<const char*>(dta + pc::dos::kDtaName));
  return names;
}

// For comparisons that should not depend on the order of the folder. Duplicates collapse here, so
// a test for unique names must compare the sizes as well.
std::set<std::string> AsSet(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

TEST(DosSearch, MatchesOrdinaryFilesByExtensionWithoutRegardToCase) {
  test::TempDir dir;
  // e.ANSI must not match *.ANS: its extension is too long for 8.3, so its short form ends in .AN~
  // instead.
  for (const char* f : {"A.ANS", "b.ans", "c.Ans", "d.txt", "e.ANSI", "noext", ".hidden.ans"})
    dir.Write(f, "x");
  std::filesystem::create_directory("folder.ans");
  std::filesystem::create_directory("sub");
  dir.Write("sub/inner.ans", "x");
  // A FIFO is neither an ordinary file nor a folder, so it stays out of the results even though
  // its name matches, also with the wider mask below.
  ASSERT_EQ(mkfifo("pipe.ans", 0644), 0);
  test::HeadlessMachine hm;
  EXPECT_EQ(AsSet(FindAll(hm.machine.dos(), ".\\*.ANS")),
            (std::set<std::string>{"A.ANS", "B.ANS", "C.ANS"}));
  // The mask adds kinds to the ordinary files and does not replace them. The leading dot makes
  // .hidden.ans a hidden file and is not taken as the start of an extension, hence HIDDEN~1.ANS.
  EXPECT_EQ(
      AsSet(FindAll(hm.machine.dos(), ".\\*.ANS", pc::dos::kAttrDirectory | pc::dos::kAttrHidden)),
      (std::set<std::string>{"A.ANS", "B.ANS", "C.ANS", "FOLDER.ANS", "HIDDEN~1.ANS"}));
  EXPECT_TRUE(FindAll(hm.machine.dos(), ".\\*.GIF").empty());
}

TEST(DosSearch, FillsTheTransferAreaAndReportsTheEnd) {
  test::TempDir dir;
  dir.Write("ONE.NFO", "12345");
  chmod("ONE.NFO", 0444);
  test::HeadlessMachine hm;
  std::uint8_t dta[44];
  // A non-zero fill, so that a byte written past the end of the record would show.
  std::memset(dta, 0xEE, sizeof dta);
  hm.machine.dos().SetDta(dta);
  ASSERT_EQ(hm.machine.dos().FindFirst(".\\*.NFO", 0), 0);
  EXPECT_EQ(dta[pc::dos::kDtaAttr] & pc::dos::kAttrReadOnly, pc::dos::kAttrReadOnly);
  // The size field is little-endian, so a size below 256 can be read from its first byte.
  EXPECT_EQ(dta[pc::dos::kDtaSize], 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(dta + pc::dos::kDtaName), "ONE.NFO");
  EXPECT_EQ(dta[43], 0xEE);  // DOS fills 43 bytes only
  // Three different ends of a search: no more matches after the first, no match at all, and a
  // folder that does not exist.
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
    // Twelve is the longest 8.3 name: eight, the dot and three.
    EXPECT_LE(n.size(), 12u) << n;
    // A program may print the names it finds. The ESC [2J in one host name would then act as a
    // screen command, so no control byte may survive in a short name.
    for (char c : n) EXPECT_TRUE(c > ' ' && c < 0x7F) << n;
    int h = 0;
    ASSERT_EQ(dos.Open(n, pc::OpenMode::kRead, h), 0) << n;
    char buf[16];
    std::size_t got = 0;
    dos.Read(h, buf, sizeof buf, got);
    // The contents tell which host file a short name really opened. Four different texts from four
    // names mean that no two names lead to the same file.
    contents.insert(std::string(buf, got));
    dos.Close(h);
  }
  EXPECT_EQ(contents, (std::set<std::string>{"long", "escape", "dots", "not the console"}));
  EXPECT_FALSE(AsSet(names).count("CON.ANS"));
}

// Aliases of one shape share their numbers: the tenth takes a shorter base, and a host name that
// already is one of the aliases keeps it.
TEST(DosSearch, AliasNumbersAreTheSmallestFree) {
  struct Case {
    std::vector<std::string> hosts;
    std::set<std::string> names;
  };
  // In the first case the long name would get ABCDEF~1.ANS, but a host file already has that name,
  // so it gets number 2. In the second an extension of more than three characters keeps two and a
  // tilde, as in .AN~.
  const Case cases[] = {
      {{"abcdefgh 1.ans", "ABCDEF~1.ANS"}, {"ABCDEF~1.ANS", "ABCDEF~2.ANS"}},
      {{"x.ANSI", "long name.ansi"}, {"X~1.AN~", "LONGNA~1.AN~"}},
      {{"abcdefgX 1.ans", "abcdefgY 1.ans", "ABCDE~10.ANS"},
       {"ABCDEF~1.ANS", "ABCDEF~2.ANS", "ABCDE~10.ANS"}},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    for (const auto& h : c.hosts) dir.Write(h, "x");
    test::HeadlessMachine hm;
    const auto found = FindAll(hm.machine.dos(), ".\\*.*");
    EXPECT_EQ(AsSet(found), c.names) << c.hosts[0];
  }
  // Twelve of one shape: nine with the six-character base, then the numbers of two digits.
  test::TempDir dir;
  for (int i = 0; i < 12; ++i) dir.Write("abcdefg " + std::to_string(i) + ".ans", "x");
  test::HeadlessMachine hm;
  std::set<std::string> want;
  for (int i = 1; i <= 9; ++i) want.insert("ABCDEF~" + std::to_string(i) + ".ANS");
  // Base, tilde and number must fit in eight characters: ABCDEF~9 does, ABCDEF~10 would be nine,
  // so from 10 on the base gives up a letter.
  for (int i = 10; i <= 12; ++i) want.insert("ABCDE~" + std::to_string(i) + ".ANS");
  EXPECT_EQ(AsSet(FindAll(hm.machine.dos(), ".\\*.ANS")), want);
}

// A folder of thousands of long names of one shape: every alias is unique, opens its own file,
// comes out the same on the next start, and the folder is listed once for all the searches.
TEST(DosSearch, ThousandsOfLongNamesGetUniqueStableAliasesInNearLinearWork) {
  constexpr int kFiles = 5000;
  test::TempDir dir;
  // IMG_10000 to IMG_14999 all have nine-character bases that start alike, so every file needs an
  // alias and they compete for the same numbers.
  for (int i = 0; i < kFiles; ++i) dir.Write("IMG_" + std::to_string(10000 + i) + ".jpeg", "");
  std::vector<std::string> first;
  {
    test::HeadlessMachine hm;
    auto& dos = hm.machine.dos();
    // Searches that find nothing need the folder's names too; the listing count checked below
    // covers these nine, the one that matches and the opens.
    for (const char* ext : {"SDA", "ANS", "SDF", "LGO", "GIF", "RIP", "SDL", "LIT", "NFO"})
      EXPECT_TRUE(FindAll(dos, std::string(".\\*.") + ext).empty());
    first = FindAll(dos, ".\\*.JP~");
    ASSERT_EQ(first.size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(AsSet(first).size(), first.size());
    // A step of 97 samples 52 of the 5000 files, spread over the whole list.
    for (std::size_t i = 0; i < first.size(); i += 97) {
      int h = 0;
      ASSERT_EQ(dos.Open(first[i], pc::OpenMode::kRead, h), 0) << first[i];
      dos.Close(h);
    }
    EXPECT_EQ(dos.listing_stats().listings, 1u);
    // Trying 1, 2, ... for each name would take about kFiles * kFiles / 2 tries.
    EXPECT_LE(dos.listing_stats().alias_tries, 4u * kFiles);
  }
  test::HeadlessMachine again;
  // The new machine knows nothing of the first one's listing. Comparing the vectors and not sets
  // makes the order count as well.
  EXPECT_EQ(FindAll(again.machine.dos(), ".\\*.JP~"), first);
}

// The listing is kept until the folder may have changed: by a file created, renamed or deleted
// through DOS, or by a new time stamp on the folder.
TEST(DosSearch, TheFolderIsListedAgainOnlyWhenItMayHaveChanged) {
  test::TempDir dir;
  dir.Write("A.ANS", "a");
  test::HeadlessMachine hm;
  auto& dos = hm.machine.dos();
  // The count goes 1 for the two searches and the open, then 2, 3 and 4 after the create, the
  // rename and the delete, 5 after the first new time stamp and 6 for the open of D.ANS.
  auto listings = [&] { return dos.listing_stats().listings; };
  EXPECT_EQ(AsSet(FindAll(dos, ".\\*.ANS")), (std::set<std::string>{"A.ANS"}));
  EXPECT_EQ(AsSet(FindAll(dos, ".\\*.ANS")).size(), 1u);
  int h = 0;
  ASSERT_EQ(dos.Open("a.ans", pc::OpenMode::kRead, h), 0);
  dos.Close(h);
  EXPECT_EQ(listings(), 1u);

  ASSERT_EQ(dos.Create("long name.ans", h), 0);
  dos.Close(h);
  EXPECT_EQ(AsSet(FindAll(dos, ".\\*.ANS")), (std::set<std::string>{"A.ANS", "LONGNA~1.ANS"}));
  ASSERT_EQ(dos.Rename("A.ANS", "B.ANS"), 0);
  EXPECT_EQ(AsSet(FindAll(dos, ".\\*.ANS")), (std::set<std::string>{"B.ANS", "LONGNA~1.ANS"}));
  ASSERT_EQ(dos.Delete("LONGNA~1.ANS"), 0);
  EXPECT_EQ(AsSet(FindAll(dos, ".\\*.ANS")), (std::set<std::string>{"B.ANS"}));
  EXPECT_EQ(listings(), 4u);

  // Another program's change shows in the folder's time stamp.
  dir.Write("C.ANS", "c");
  // The first entry is the access time, left alone; the second is the modification time. It is set
  // by hand because a change soon after the last listing could leave a stamp too close to tell
  // apart.
  const timespec stamp[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, ".", stamp, 0), 0);
  EXPECT_EQ(AsSet(FindAll(dos, ".\\*.ANS")), (std::set<std::string>{"B.ANS", "C.ANS"}));
  // A name not in the listing is looked for again before it is given up.
  dir.Write("D.ANS", "d");
  // One second more than the stamp above; with the same one the folder would look unchanged since
  // the last listing.
  const timespec later[2] = {{0, UTIME_OMIT}, {1000000001, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, ".", later, 0), 0);
  ASSERT_EQ(dos.Open("D.ANS", pc::OpenMode::kRead, h), 0);
  dos.Close(h);
  EXPECT_EQ(listings(), 6u);
}

TEST(DosFiles, ErrorCodes) {
  test::TempDir dir;
  dir.Write("RO.TXT", "keep");
  chmod("RO.TXT", 0444);
  std::filesystem::create_directory("DIR.ANS");
  // An ordinary blocking open of a FIFO for reading waits until there is a writer, and here there
  // is none.
  ASSERT_EQ(mkfifo("FIFO.ANS", 0644), 0);
  test::HeadlessMachine hm;
  auto& dos = hm.machine.dos();
  int h = 0;
  EXPECT_EQ(dos.Open("MISSING.TXT", pc::OpenMode::kRead, h), pc::dos::kFileNotFound);
  EXPECT_EQ(dos.Open("NOPE\\X.TXT", pc::OpenMode::kRead, h), pc::dos::kPathNotFound);
  EXPECT_EQ(dos.Create("NOPE\\X.TXT", h), pc::dos::kPathNotFound);
  // Read-only refuses writing even for root.
  EXPECT_EQ(dos.Create("RO.TXT", h), pc::dos::kAccessDenied);
  EXPECT_EQ(dos.Open("RO.TXT", pc::OpenMode::kWrite, h), pc::dos::kAccessDenied);
  EXPECT_EQ(dos.Delete("RO.TXT"), pc::dos::kAccessDenied);
  // Creating over an existing file would empty it, so the kept text shows that the refusal came
  // before the file was touched.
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
  // A DOS process has 20 handles by default, and the standard devices take five of them.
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
  ASSERT_EQ(dos.Open("new.txt", pc::OpenMode::kRead, h), 0);
  std::int64_t size = 0;
  // Origin 2 counts from the end of the file, and the new position is handed back, so offset 0
  // gives the size.
  ASSERT_EQ(dos.Seek(h, 0, 2, size), 0);
  EXPECT_EQ(size, 5);
  dos.Close(h);
  dir.Write("OLD.TXT", "old");
  // Rename refuses a target that exists; Replace takes its place, and the old name is gone
  // afterwards.
  EXPECT_EQ(dos.Rename("NEW.TXT", "OLD.TXT"), pc::dos::kAccessDenied);
  EXPECT_EQ(dos.Replace("NEW.TXT", "OLD.TXT"), 0);
  EXPECT_EQ(dir.Read("OLD.TXT"), "hello");
  EXPECT_FALSE(dir.Exists("NEW.TXT"));
}

TEST(DosFiles, ATailReadTakesTheSizeASearchFoundUntilTheFileIsWrittenThrough) {
  test::TempDir dir;
  dir.Write("A.ANS", "0123456789");
  test::HeadlessMachine hm;
  auto& dos = hm.machine.dos();
  // Opens the file anew on each call and returns its last four bytes at most, with the file size
  // in size. The fresh open matters, since it is the open that picks up what a search found.
  auto tail = [&](std::uint64_t& size) {
    int h = 0;
    EXPECT_EQ(dos.Open("A.ANS", pc::OpenMode::kRead, h), 0);
    char bytes[4] = {};
    std::size_t got = 0;
    EXPECT_EQ(dos.ReadTail(h, bytes, sizeof bytes, got, size), 0);
    dos.Close(h);
    return std::string(bytes, got);
  };
  std::uint64_t size = 0;
  EXPECT_EQ(tail(size), "6789");  // no search yet: the file is asked
  ASSERT_EQ(FindAll(dos, "*.ANS").size(), 1u);
  EXPECT_EQ(tail(size), "6789");  // the size the search found
  EXPECT_EQ(size, 10u);

  int h = 0;
  std::int64_t end = 0;
  // kWrite keeps the existing contents, so after the seek to the end the two bytes are appended:
  // 10 becomes 12.
  ASSERT_EQ(dos.Open("A.ANS", pc::OpenMode::kWrite, h), 0);
  ASSERT_EQ(dos.Seek(h, 0, 2, end), 0);
  ASSERT_EQ(dos.Write(h, "ab", 2), 0);
  dos.Close(h);
  EXPECT_EQ(tail(size), "89ab");
  EXPECT_EQ(size, 12u);
  // Also when the search came while the file was open for writing.
  ASSERT_EQ(dos.Open("A.ANS", pc::OpenMode::kWrite, h), 0);
  // This search sees 12 bytes, and the write below makes them 14. With the found size still in
  // use, the tail would start at 8 and give "89ab", not "abcd".
  ASSERT_EQ(FindAll(dos, "*.ANS").size(), 1u);
  ASSERT_EQ(dos.Seek(h, 0, 2, end), 0);
  ASSERT_EQ(dos.Write(h, "cd", 2), 0);
  dos.Close(h);
  EXPECT_EQ(tail(size), "abcd");
  EXPECT_EQ(size, 14u);

  // Cut short by another program after the search: only bytes the file still has are given.
  ASSERT_EQ(FindAll(dos, "*.ANS").size(), 1u);
  // The search found 14 bytes, so the tail would start at 10; the file now ends at 3 and there is
  // nothing to read there.
  ASSERT_EQ(truncate("A.ANS", 3), 0);
  EXPECT_EQ(tail(size), "");
}

// What a search saw serves only the open that follows it; every later open asks the file.
TEST(DosFiles, AFileOpenedAgainAfterTheSearchIsAskedWhatItIsNow) {
  test::TempDir dir;
  dir.Write("A.ANS", "0123456789");
  dir.Write("B.ANS", "x");
  test::HeadlessMachine hm;
  auto& dos = hm.machine.dos();
  ASSERT_EQ(FindAll(dos, "*.ANS").size(), 2u);
  // These opens use up what the search saw of each file, so the opens further down have to ask the
  // host.
  for (const char* name : {"A.ANS", "B.ANS"}) {  // the scan's look
    int h = 0;
    ASSERT_EQ(dos.Open(name, pc::OpenMode::kRead, h), 0);
    dos.Close(h);
  }
  dir.Write("A.ANS", "0123456789ab");
  std::filesystem::remove(dir.path() + "/B.ANS");
  // The name now leads to a device. An open that relied on the search would still take it for the
  // one-byte file it was.
  std::filesystem::create_symlink("/dev/zero", dir.path() + "/B.ANS");
  int h = 0;
  ASSERT_EQ(dos.Open("A.ANS", pc::OpenMode::kRead, h), 0);
  char bytes[4] = {};
  std::size_t got = 0;
  std::uint64_t size = 0;
  EXPECT_EQ(dos.ReadTail(h, bytes, sizeof bytes, got, size), 0);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(std::string(bytes, got), "89ab");
  dos.Close(h);
  EXPECT_EQ(dos.Open("B.ANS", pc::OpenMode::kRead, h), pc::dos::kAccessDenied);
}

TEST(DosFiles, InjectedFailures) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  auto& dos = hm.machine.dos();
  test::FaultDrive& faults = test::MountFaults(dos);
  int h = 0;
  // Serves one call only: the same Create succeeds right after.
  faults.FailNextCreate(pc::dos::kTooManyOpenFiles);
  EXPECT_EQ(dos.Create("A.TXT", h), pc::dos::kTooManyOpenFiles);
  ASSERT_EQ(dos.Create("A.TXT", h), 0);
  // The second argument is the number of writes let through first, so "1" is written, "2" fails
  // and "3" works again. The file then holds "13": the failed write left nothing behind and the
  // handle stayed usable.
  faults.FailWrite(pc::dos::kDiskWriteError, 1);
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
  // The default action of this signal ends the process; ignored, it lets the host write return an
  // error that DOS can report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // The first block of 64 fits; the second would end at 128, past the limit of 100. The host can
  // take 36 bytes of it, and such a short write has to count as an error too. Only the soft limit
  // is lowered, so it can be raised again.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string block(64, 'x');
  EXPECT_EQ(dos.Write(h, block.data(), block.size()), 0);
  EXPECT_EQ(dos.Write(h, block.data(), block.size()), pc::dos::kDiskWriteError);
  // The limit and the signal action belong to the whole process, so both are put back before other
  // tests write files.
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
  // The other bits read from the device are passed back unchanged; only raw mode is added.
  ASSERT_EQ(dos.SetDeviceInfo(h, info | pc::dos::kDevRaw), 0);
  // CR goes back to column 1, so X replaces the a. Colour 33 with bold 1 is attribute 0Eh, and the
  // final 1Ah is now shown as a character and no longer ends the write.
  ASSERT_EQ(dos.Write(h, "\r\x1b[1;33mX\x1a", 10), 0);
  EXPECT_EQ(hm.screen.Char(1, 1), 'X');
  EXPECT_EQ(hm.screen.Attr(1, 1), 0x0E);
  EXPECT_EQ(hm.screen.Char(1, 2), 0x1A);
  EXPECT_EQ(dos.Close(h), 0);
  EXPECT_EQ(dos.AnsiInstallCheck(), 0xFF);
}

TEST(DosDevices, PrinterJobsEndWithTheLineEndAfterAFormFeed) {
  struct Case {
    std::vector<std::string> writes;
    std::vector<std::string> jobs;  // once the printer is closed
  };
  // A form feed ends a job, but a CR and LF right after it still belong to that job, so its end is
  // known only from the next byte or at the close. In the second case this wait spans three
  // writes; in "\f\f\n" the second form feed cannot be part of a line end and so starts a job of
  // its own.
  const Case cases[] = {
      // two prints of a text: two jobs, each with its page's line end
      {{"line\r\n\f\r\n", "two\f\r\n"}, {"line\r\n\f\r\n", "two\f\r\n"}},
      {{"a\f", "\r", "\n", "b\r\n"}, {"a\f\r\n", "b\r\n"}},
      {{"a\fb"}, {"a\f", "b"}},
      {{"a\f\r"}, {"a\f\r"}},
      {{"\f\f\n"}, {"\f", "\f\n"}},
      {{"no form feed\r\n"}, {"no form feed\r\n"}},
      {{"\r\n"}, {"\r\n"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    test::HeadlessMachine hm;
    auto& dos = hm.machine.dos();
    int h = 0;
    ASSERT_EQ(dos.Open("LPT1", pc::OpenMode::kWrite, h), 0);
    for (const std::string& w : c.writes) ASSERT_EQ(dos.Write(h, w.data(), w.size()), 0);
    EXPECT_EQ(dos.Close(h), 0);
    EXPECT_EQ(dos.printer().jobs(), c.jobs) << ::testing::PrintToString(c.writes);
  }
}

TEST(DosDevices, ThePrinterStartsANewLineAfterEightyColumns) {
  test::HeadlessMachine hm;
  auto& dos = hm.machine.dos();
  int h = 0;
  ASSERT_EQ(dos.Open("LPT1", pc::OpenMode::kWrite, h), 0);
  // The break comes before the 81st character and not after the 80th: the b moves to a new line,
  // while the 80 d's, followed by their own line end, get no extra blank line.
  const std::string line = std::string(80, 'a') + "bc\r\n" + std::string(80, 'd') + "\r\n\f";
  ASSERT_EQ(dos.Write(h, line.data(), line.size()), 0);
  EXPECT_EQ(dos.Close(h), 0);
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
  // The open succeeds, and the fault shows at the write. The data is one whole job with its line
  // end, so the printer need not wait for more bytes before using the file.
  EXPECT_EQ(dos.Write(h, "x\f\r\n", 4), pc::dos::kDeviceWriteFault);
}

}  // namespace
