/*
 * Mounts small archives as a DOS drive and reads them through DOS calls. MakeZip builds the bytes,
 * MountZip puts them on the drive of a HeadlessMachine, and the tests then search, open, seek and
 * read by handle. The running total from bytes_inflated is taken before and after a step to show
 * that kept bytes were used again or that nothing was read ahead. When an entry is unpacked
 * depends on its size: a small one at opening, one of 3 MiB at the first look at its tail, one of
 * 2 GiB just as far as it is read.
 */
#include "pc/zip_drive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "pc/dos.h"
#include "support/harness.h"
#include "support/zip_writer.h"

namespace {

// Gives the names in the order the drive finds them, unsorted, so callers can check the archive's
// order. A search that finds nothing gives an empty list, the same as one that fails.
std::vector<std::string> FindAll(pc::Dos& dos, const std::string& pattern) {
  std::uint8_t dta[44] = {};
  // DOS writes each result into this buffer, which is gone once the function returns; a caller
  // that searches again must set its own DTA first.
  dos.SetDta(dta);
  std::vector<std::string> names;
  for (int rc = dos.FindFirst(pattern, 0); rc == 0; rc = dos.FindNext())
    names.emplace_back(reinterpret_cast<const char*>(dta + pc::dos::kDtaName));
  return names;
}

// Reads from the handle's present position and leaves the handle open. An error ends the loop just
// as the end of the file does, so callers compare the text to notice a short read.
std::string ReadAll(pc::Dos& dos, int h) {
  std::string out;
  // Smaller than the 5000-byte entry below, which therefore takes at least seven reads and shows
  // that the position carries over between them.
  char buf[777];
  std::size_t got = 0;
  while (dos.Read(h, buf, sizeof buf, got) == 0 && got > 0) out.append(buf, got);
  return out;
}

TEST(ZipDrive, EntriesAreTheFilesOfTheFolderInTheArchivesOrder) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  const std::string art(5000, '\xdb');
  test::MountZip(dir, hm,
                 test::MakeZip({{"ZED.ANS", "stored", false},
                                {"sub/INNER.ANS", "in a folder"},
                                {"sub/", ""},
                                {"../UP.ANS", "climbs out"},
                                {"/ABS.ANS", "absolute"},
                                {"..\\BACK.ANS", "climbs out the DOS way"},
                                {"a long name.ans", art},
                                {"esc\x1b[2J.ans", "escape"},
                                {".hidden.ans", "hidden"},
                                {"ALPHA.ANS", "deflated"},
                                {"alpha.ans", "the same name again"}}));
  auto& dos = hm.machine.dos();
  const auto names = FindAll(dos, ".\\*.ANS");
  // Entries in folders, with absolute or climbing paths, or with a leading dot are left out. The
  // others get 8.3 names: a long name loses its spaces and is cut to six letters and ~1, the
  // escape and bracket are dropped, and alpha.ans, equal to ALPHA.ANS but for case, gets ~1 as
  // well.
  EXPECT_EQ(names, (std::vector<std::string>{"ZED.ANS", "ALONGN~1.ANS", "ESC2J~1.ANS", "ALPHA.ANS",
                                             "ALPHA~1.ANS"}));
  const std::string want[] = {"stored", art, "escape", "deflated", "the same name again"};
  // Bounded by both lists, because the check of the names above does not stop the test when their
  // number is wrong.
  for (std::size_t i = 0; i < names.size() && i < std::size(want); ++i) {
    int h = 0;
    ASSERT_EQ(dos.Open(names[i], pc::OpenMode::kRead, h), 0) << names[i];
    EXPECT_EQ(ReadAll(dos, h), want[i]) << names[i];
    dos.Close(h);
  }
  std::uint8_t dta[44] = {};
  dos.SetDta(dta);
  ASSERT_EQ(dos.FindFirst(".\\ZED.ANS", 0), 0);
  // This is the low byte of the size, enough for the six letters of "stored".
  EXPECT_EQ(dta[pc::dos::kDtaSize], 6);
  EXPECT_EQ(dta[pc::dos::kDtaAttr], pc::dos::kAttrArchive | pc::dos::kAttrReadOnly);
  // A DOS date keeps the year, counted from 1980, in the top seven bits of its high byte; the
  // shift drops the bit that belongs to the month. 1996 is stored as 16.
  EXPECT_EQ(dta[pc::dos::kDtaDate + 1] >> 1, 1996 - 1980);
}

// A pack zipped with its folder is seen from inside it; anything else at the top, or a second
// folder, keeps the top as the drive's root.
TEST(ZipDrive, APackZippedInOneFolderIsSeenFromInside) {
  // The rows show how much may lie beside the folder: one file next to a folder with one file is
  // merged with it, while five files next to one keep the top as the root. A __MACOSX folder does
  // not count as a second folder, and files in a deeper folder are not listed.
  const struct {
    std::vector<std::string> names;
    std::vector<std::string> found;
  } cases[] = {
      {{"PACK/", "PACK/A.ANS", "PACK/B.NFO", "PACK/SUB/C.ANS"}, {"A.ANS", "B.NFO"}},
      {{"pack/a.ans", "__MACOSX/pack/._a.ans"}, {"A.ANS"}},
      // Re-zipped by a BBS: the folder's files and the few beside it, in the archive's order.
      {{"PACK/A.ANS", "TOP.NFO"}, {"A.ANS", "TOP.NFO"}},
      {{"FILE_ID.DIZ", "PACK/", "PACK/A.ANS", "PACK/SUB/C.ANS", "AD.ANS", "PACK/B.NFO"},
       {"FILE_ID.DIZ", "A.ANS", "AD.ANS", "B.NFO"}},
      {{"A.ANS", "PACK/a.ans"}, {"A.ANS", "A~1.ANS"}},
      {{"1.DIZ", "2.ANS", "3.ANS", "4.ANS", "5.ANS", "PACK/A.ANS"},
       {"1.DIZ", "2.ANS", "3.ANS", "4.ANS", "5.ANS"}},
      {{"FILE_ID.DIZ", "ONE/A.ANS", "TWO/B.ANS"}, {"FILE_ID.DIZ"}},
      {{"ONE/A.ANS", "TWO/B.ANS"}, {}},
      {{"../A.ANS"}, {}},
      {{"./A.ANS"}, {}},
      {{"PACK/../A.ANS", "PACK/B.ANS"}, {"B.ANS"}},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::HeadlessMachine hm;
    std::vector<test::ZipEntry> entries;
    // The content names the full path it came from. The folder entries, whose names end in a
    // slash, are empty.
    for (const auto& n : c.names) entries.push_back({n, n.ends_with("/") ? "" : "art of " + n});
    test::MountZip(dir, hm, test::MakeZip(entries));
    auto& dos = hm.machine.dos();
    EXPECT_EQ(FindAll(dos, "*.*"), c.found) << c.names[0];
    // With nothing found there is no first name to open.
    if (c.found.empty()) continue;
    int h = 0;
    ASSERT_EQ(dos.Open(c.found[0], pc::OpenMode::kRead, h), 0);
    EXPECT_EQ(ReadAll(dos, h).substr(0, 7), "art of ");
    dos.Close(h);
  }
}

TEST(ZipDrive, IsReadOnlyAndHasNoOtherFolders) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  test::MountZip(dir, hm, test::MakeZip({{"A.NFO", "info"}}));
  auto& dos = hm.machine.dos();
  int h = 0;
  EXPECT_EQ(dos.Open("A.NFO", pc::OpenMode::kWrite, h), pc::dos::kWriteProtected);
  EXPECT_EQ(dos.Open("A.NFO", pc::OpenMode::kReadWrite, h), pc::dos::kWriteProtected);
  EXPECT_EQ(dos.Create("NEW.TXT", h), pc::dos::kWriteProtected);
  EXPECT_EQ(dos.Delete("A.NFO"), pc::dos::kWriteProtected);
  EXPECT_EQ(dos.Rename("A.NFO", "B.NFO"), pc::dos::kWriteProtected);
  EXPECT_EQ(dos.Open("MISSING.NFO", pc::OpenMode::kRead, h), pc::dos::kFileNotFound);
  // A folder that does not exist gives a different error from a missing file in the root, as
  // programs can tell the two apart.
  EXPECT_EQ(dos.Open("SUB\\A.NFO", pc::OpenMode::kRead, h), pc::dos::kPathNotFound);
  ASSERT_EQ(dos.Open("A.NFO", pc::OpenMode::kRead, h), 0);
  // The handle was opened for reading, so the write is refused for its mode, not with the
  // write-protect error that the calls by name give.
  EXPECT_EQ(dos.Write(h, "x", 1), pc::dos::kAccessDenied);
  dos.Close(h);
  // The devices stay what they are.
  ASSERT_EQ(dos.Open("NUL", pc::OpenMode::kWrite, h), 0);
  EXPECT_EQ(dos.Write(h, "x", 1), 0);
  dos.Close(h);
}

// Reads go forward; a seek back starts the entry again; the last bytes, once read through, are
// kept, so the trailing record of a file costs nothing more to read.
TEST(ZipDrive, SeeksBackAndToTheEnd) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  std::string data;
  // The letters repeat every 26 bytes, so a read from the wrong place shows: offset 0 gives A,
  // offset 3 gives D and offset 1000 gives M.
  for (int i = 0; i < 20000; ++i) data += static_cast<char>('A' + i % 26);
  pc::ZipDrive* drive = test::MountZip(dir, hm, test::MakeZip({{"BIG.ANS", data}}));
  ASSERT_NE(drive, nullptr);
  auto& dos = hm.machine.dos();
  int h = 0;
  ASSERT_EQ(dos.Open("BIG.ANS", pc::OpenMode::kRead, h), 0);
  std::int64_t pos = 0;
  ASSERT_EQ(dos.Seek(h, 0, 2, pos), 0);
  EXPECT_EQ(pos, 20000);
  ASSERT_EQ(dos.Seek(h, 0, 0, pos), 0);
  char buf[128];
  std::size_t got = 0;
  ASSERT_EQ(dos.Read(h, buf, 10, got), 0);
  EXPECT_EQ(std::string(buf, got), data.substr(0, 10));
  ASSERT_EQ(dos.Seek(h, 1000, 0, pos), 0);
  ASSERT_EQ(dos.Read(h, buf, 10, got), 0);
  EXPECT_EQ(std::string(buf, got), data.substr(1000, 10));
  ASSERT_EQ(dos.Seek(h, 3, 0, pos), 0);  // back
  ASSERT_EQ(dos.Read(h, buf, 10, got), 0);
  EXPECT_EQ(std::string(buf, got), data.substr(3, 10));
  // The reads so far stopped at byte 1010, yet the tail must cost nothing: opening an entry of
  // this size checks its checksum, and for that the whole of it has already streamed past.
  const std::uint64_t before = drive->bytes_inflated();
  ASSERT_EQ(dos.Seek(h, -128, 2, pos), 0);
  ASSERT_EQ(dos.Read(h, buf, sizeof buf, got), 0);
  EXPECT_EQ(std::string(buf, got), data.substr(20000 - 128));
  EXPECT_EQ(drive->bytes_inflated(), before);
  ASSERT_EQ(dos.Read(h, buf, sizeof buf, got), 0);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(dos.Seek(h, 5, 1, pos), 0);  // past the end: reads give nothing, as DOS does
  EXPECT_EQ(pos, 20005);
  ASSERT_EQ(dos.Read(h, buf, sizeof buf, got), 0);
  EXPECT_EQ(got, 0u);
  // From 20005 this would lead to -9995, and a position before the start is refused.
  EXPECT_EQ(dos.Seek(h, -30000, 1, pos), pc::dos::kInvalidFunction);
  dos.Close(h);
}

TEST(ZipDrive, DamagedArchivesAreRefusedWithAReason) {
  const std::string good = test::MakeZip({{"A.ANS", "art"}});
  // A ZIP file without a comment ends in a record of 22 bytes that points to the directory.
  // Cutting 10 bytes breaks that record; keeping just the 22 leaves it pointing at entries that
  // are not there.
  const std::string cases[] = {
      "", "not an archive at all", good.substr(0, good.size() - 10),  // its directory cut short
      good.substr(good.size() - 22),  // a directory without the entries
  };
  for (const std::string& bytes : cases) {
    test::TempDir dir;
    dir.Write("bad.zip", bytes);
    std::string error;
    EXPECT_EQ(pc::ZipDrive::Open(dir.path() + "/bad.zip", error), nullptr) << bytes.size();
    EXPECT_FALSE(error.empty());
  }
  // A fresh string, so that a message from the loop cannot satisfy the check.
  std::string error;
  EXPECT_EQ(pc::ZipDrive::Open("/nonexistent-folder/x.zip", error), nullptr);
  EXPECT_FALSE(error.empty());
}

// A damaged entry fails to open; an entry that inflates to far more than it says, or to
// gigabytes, is never inflated beyond what is read.
TEST(ZipDrive, DamagedEntriesAndBombs) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  pc::ZipDrive* drive = test::MountZip(
      dir, hm,
      test::MakeZip({
          test::ZipEntry("CRC.ANS", "checksum does not match").Crc(0x12345678u),
          test::ZipEntry("LIAR.ANS", "").Size(4096).Stream(test::DeflatedZeros(64)),
          test::ZipEntry("BOMB.ANS", "").Size(0x80000000u).Stream(test::DeflatedZeros(2048)),
          test::ZipEntry("JUNK.ANS", "").Size(100).Stream(std::string(50, '\xff')),
          test::ZipEntry("GOOD.ANS", "fine"),
      }));
  ASSERT_NE(drive, nullptr);
  auto& dos = hm.machine.dos();
  int h = 0;
  EXPECT_EQ(dos.Open("CRC.ANS", pc::OpenMode::kRead, h), pc::dos::kCrcError);
  EXPECT_EQ(dos.Open("LIAR.ANS", pc::OpenMode::kRead, h), pc::dos::kReadFault);
  // The total counts from the mount, so it includes the 23 bytes of CRC.ANS. The entry claims 4096
  // bytes, and unpacking has to stop soon after that, however much the stream would still give.
  EXPECT_LE(drive->bytes_inflated(), 2 * 4096u);
  // A first byte of 0xFF asks deflate for block type 3, which is reserved, so the stream fails at
  // once.
  EXPECT_EQ(dos.Open("JUNK.ANS", pc::OpenMode::kRead, h), pc::dos::kReadFault);
  // An entry claiming 2 GiB opens without being read through, so a fault in it can show no earlier
  // than the reads.
  ASSERT_EQ(dos.Open("BOMB.ANS", pc::OpenMode::kRead, h), 0);
  {
    const std::uint64_t at_open = drive->bytes_inflated();
    char tail[128];
    // Set to 1 so that the 0 expected below must come from the call. For an entry this large
    // ReadTail succeeds with no bytes and the claimed size, and unpacks nothing.
    std::size_t tail_got = 1;
    std::uint64_t tail_size = 0;
    EXPECT_EQ(dos.ReadTail(h, tail, sizeof tail, tail_got, tail_size), 0);
    EXPECT_EQ(tail_got, 0u);
    EXPECT_EQ(tail_size, 0x80000000u);
    EXPECT_EQ(drive->bytes_inflated(), at_open);
  }
  std::int64_t size = 0;
  dos.Seek(h, 0, 2, size);
  // One more than a signed 32-bit number can hold, so positions need the 64-bit type.
  EXPECT_EQ(size, 0x80000000);
  dos.Seek(h, 0, 0, size);
  const std::uint64_t before = drive->bytes_inflated();
  std::vector<char> buf(100000);
  std::size_t got = 0;
  for (int i = 0; i < 10; ++i) ASSERT_EQ(dos.Read(h, buf.data(), buf.size(), got), 0);
  // Ten reads of 100000 bytes unpack exactly 1000000, so nothing is read ahead.
  EXPECT_EQ(drive->bytes_inflated() - before, 10 * buf.size());
  dos.Close(h);
  // The damaged entries before it do not spoil the rest of the drive.
  ASSERT_EQ(dos.Open("GOOD.ANS", pc::OpenMode::kRead, h), 0);
  EXPECT_EQ(ReadAll(dos, h), "fine");
  dos.Close(h);
}

}  // namespace

// A look at the end of a file, on the host and in the archive alike: the last bytes and the
// size, the file pointer where it was; the entry's tail is kept, so a second look inflates
// nothing.
TEST(ZipDrive, TailReadsLeaveTheFilePointer) {
  const std::string body = std::string(5000, 'a') + "the end";
  for (bool zipped : {false, true}) {
    test::TempDir dir;
    test::HeadlessMachine hm;
    // Stays null for the host file, where there is no unpacking to count.
    pc::ZipDrive* drive = nullptr;
    if (zipped) {
      drive = test::MountZip(dir, hm,
                             test::MakeZip({{"ART.ANS", body, true}, {"EMPTY.ANS", "", false}}));
    } else {
      dir.Write("ART.ANS", body);
      dir.Write("EMPTY.ANS", "");
    }
    pc::Dos& dos = hm.machine.dos();
    int h = -1;
    ASSERT_EQ(dos.Open("ART.ANS", pc::OpenMode::kRead, h), 0) << zipped;
    char head[3] = {};
    std::size_t got = 0;
    // Moves the pointer to 3. If ReadTail left it at the end of the file, the next read would give
    // nothing instead of three more letters.
    ASSERT_EQ(dos.Read(h, head, 3, got), 0);
    char tail[16] = {};
    std::uint64_t size = 0;
    ASSERT_EQ(dos.ReadTail(h, tail, 7, got, size), 0) << zipped;
    EXPECT_EQ(std::string(tail, got), "the end") << zipped;
    EXPECT_EQ(size, body.size()) << zipped;
    ASSERT_EQ(dos.Read(h, head, 3, got), 0);
    EXPECT_EQ(std::string(head, got), "aaa") << "pointer moved, zipped " << zipped;
    if (drive != nullptr) {
      const std::uint64_t inflated = drive->bytes_inflated();
      // Asks for more than the first look did: nine letters a and the seven bytes of "the end"
      // make 16, and they too come from what was kept.
      ASSERT_EQ(dos.ReadTail(h, tail, 16, got, size), 0);
      EXPECT_EQ(std::string(tail, got), "aaaaaaaaathe end");
      EXPECT_EQ(drive->bytes_inflated(), inflated);
    }
    dos.Close(h);
    ASSERT_EQ(dos.Open("EMPTY.ANS", pc::OpenMode::kRead, h), 0) << zipped;
    // A tail longer than the file is no error; the call gives what there is, here nothing.
    ASSERT_EQ(dos.ReadTail(h, tail, 16, got, size), 0) << zipped;
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(size, 0u);
    dos.Close(h);
  }
}

// A record at the end of an entry far over a mebibyte is found by one inflate as it streams past,
// and kept: the look for its comments inflates nothing more. Stored and deflated alike.
TEST(ZipDrive, ARecordAtTheEndOfALargeEntryIsFound) {
  std::string art;
  // A fixed seed makes the same art on every run, and the changing numbers keep it from packing
  // down to almost nothing. The unsigned product wraps round, and its top three bits give a colour
  // digit from 0 to 7.
  std::uint32_t seed = 1;
  while (art.size() < (3u << 20)) {
    seed = seed * 1103515245u + 12345u;
    art += "\x1b[1;3" + std::to_string(seed >> 29) + "m" + std::to_string(seed) + " \xdb\xb2\r\n";
  }
  // 1 + 7 + 121 is 129 bytes, the length the first look asks for.
  const std::string record = "\x1a" + std::string("SAUCE00") + std::string(121, 'r');
  for (bool deflated : {true, false}) {
    test::TempDir dir;
    test::HeadlessMachine hm;
    pc::ZipDrive* drive =
        test::MountZip(dir, hm, test::MakeZip({{"BIG.ANS", art + record, deflated}}));
    ASSERT_NE(drive, nullptr);
    pc::Dos& dos = hm.machine.dos();
    int h = -1;
    ASSERT_EQ(dos.Open("BIG.ANS", pc::OpenMode::kRead, h), 0);
    const std::uint64_t at_open = drive->bytes_inflated();
    char tail[4096] = {};
    std::size_t got = 0;
    std::uint64_t size = 0;
    ASSERT_EQ(dos.ReadTail(h, tail, 129, got, size), 0) << deflated;
    EXPECT_EQ(size, art.size() + record.size());
    EXPECT_EQ(std::string(tail, got), record) << deflated;
    // The first look reads the whole entry through once, and the count rises by its full size even
    // when the entry is stored, not deflated.
    EXPECT_EQ(drive->bytes_inflated() - at_open, size) << deflated;
    const std::uint64_t after = drive->bytes_inflated();
    ASSERT_EQ(dos.ReadTail(h, tail, sizeof tail, got, size), 0);
    // The last 3967 bytes of the art and the 129 of the record make up the 4096 asked for.
    EXPECT_EQ(std::string(tail, got), art.substr(art.size() - 4096 + record.size()) + record);
    EXPECT_EQ(drive->bytes_inflated(), after);
    dos.Close(h);
  }
}
