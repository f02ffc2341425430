// The SAUCE record at a file's end: its fields, its comment block and where the file's own
// bytes end; damaged records are no records.
#include "artshow/sauce.h"

#include <gtest/gtest.h>

#include <string>

#include "viewer_support.h"

namespace {

using artshow::SauceRecord;
using viewer_test::Fields;
using viewer_test::Padded;
using viewer_test::Record;

// A comment block as it stands before the record: the mark COMNT, then 64 bytes a line. Two lines
// make 5 + 2 * 64 = 133 bytes.
std::string Comments(std::initializer_list<std::string> lines) {
  std::string block = "COMNT";
  for (const std::string& line : lines) block += Padded(line, 64);
  return block;
}

// The record found, if any, and how often the file was read to find it.
struct Read {
  std::optional<SauceRecord> sauce;
  int reads = 0;
};

// Runs ReadSauce on bytes in memory. The callback hands over the last `count` bytes, or the whole
// file if it is shorter, along with the full size.
Read SauceOf(const std::string& file, bool comments) {
  Read r;
  r.sauce = artshow::ReadSauce(
      [&](std::size_t count, std::string& bytes, std::uint64_t& size) {
        ++r.reads;
        size = file.size();
        bytes = file.substr(file.size() - std::min(count, file.size()));
        return true;
      },
      comments);
  return r;
}

TEST(Sauce, RecordsSoundAndDamaged) {
  const std::string art = "\x1b[1mART\r\n";  // 9 bytes
  Fields two;
  two.comments = 2;
  Fields far;
  // 5 + 200 * 64 = 12805 bytes. Such a count must not spoil the record: it is still read, with no
  // comments.
  far.comments = 200;  // a block larger than the file
  struct Case {
    const char* what;
    std::string file;
    bool present;
    std::uint64_t content_bytes;
    std::vector<std::string> comments;
  };
  // `content_bytes` is where the file's own bytes end. One end-of-file mark right before the
  // record or its comment block is not counted, so a second mark stays in: 9 + 1 = 10. Without
  // COMNT the 133 bytes are content too, and so is the mark before them.
  const Case cases[] = {
      {"complete, after the end-of-file mark", art + "\x1a" + Record({}), true, 9, {}},
      {"two end-of-file marks: one belongs to the record",
       art + "\x1a\x1a" + Record({}),
       true,
       10,
       {}},
      {"no end-of-file mark", art + Record({}), true, 9, {}},
      {"with comments",
       art + "\x1a" + Comments({"first", "second"}) + Record(two),
       true,
       9,
       {"first", "second"}},
      {"comments announced but no COMNT",
       art + "\x1a" + std::string(133, 'x') + Record(two),
       true,
       9 + 1 + 133,
       {}},
      {"comment count pointing before the file", art + "\x1a" + Record(far), true, 9, {}},
      {"nothing but the record", Record({}), true, 0, {}},
      {"truncated", art + "\x1a" + Record({}).substr(0, 100), false, 0, {}},
      {"wrong version", art + "\x1a" + Record({}, "01"), false, 0, {}},
      {"shorter than 128 bytes", "SAUCE00" + std::string(60, ' '), false, 0, {}},
      {"an empty file", "", false, 0, {}},
  };
  for (const Case& c : cases) {
    const Read r = SauceOf(c.file, true);
    ASSERT_EQ(r.sauce.has_value(), c.present) << c.what;
    if (!c.present) continue;
    EXPECT_EQ(r.sauce->content_bytes, c.content_bytes) << c.what;
    EXPECT_EQ(r.sauce->comments, c.comments) << c.what;
    EXPECT_EQ(r.sauce->title, "Dead World") << c.what;
    // Without its comments: one read, and the cut is never past the file's own bytes.
    const Read quick = SauceOf(c.file, false);
    EXPECT_EQ(quick.reads, 1) << c.what;
    ASSERT_TRUE(quick.sauce) << c.what;
    EXPECT_TRUE(quick.sauce->comments.empty()) << c.what;
    // Without the comments the cut may fall later, but not into the record. In the case with two
    // comments the file has 9 + 1 + 133 + 128 = 271 bytes, so anything from 9 to 143 passes.
    EXPECT_GE(quick.sauce->content_bytes, c.content_bytes) << c.what;
    EXPECT_LE(quick.sauce->content_bytes, c.file.size() - artshow::kSauceRecordBytes) << c.what;
  }
}

TEST(Sauce, FieldsAndFlags) {
  Fields f;
  // The length is given so that the string keeps its NUL and what follows; the title read back
  // must end at the NUL.
  f.title = std::string("Nul\0padded", 10);
  f.author = "";
  // Split in two because a hex escape takes every hex digit after it and would swallow the A.
  f.group =
      "x\xfa"
      "ART";
  const std::optional<SauceRecord> s = SauceOf(Record(f), false).sauce;
  ASSERT_TRUE(s);
  EXPECT_EQ(s->title, "Nul");
  EXPECT_EQ(s->author, "");
  EXPECT_EQ(s->group,
            "x\xfa"
            "ART");
  EXPECT_EQ(s->date, "20010831");
  EXPECT_EQ(s->font, "IBM VGA");
  EXPECT_EQ(s->stated_size, 16u);
  EXPECT_EQ(s->tinfo[0], 80);
  EXPECT_EQ(s->tinfo[1], 25);

  struct FlagCase {
    std::uint8_t flags;
    bool ice;
    int dots;
    int aspect;
  };
  // Bit 0 is iCE colours, bits 1 and 2 the letter width, bits 3 and 4 the aspect ratio. 0x13 is
  // binary 10 01 1: square, 8 dots, iCE on; 0x14 is 10 10 0: square, 9 dots, iCE off.
  const FlagCase flag_cases[] = {
      {0x00, false, 0, SauceRecord::kAspectUnknown}, {0x13, true, 8, SauceRecord::kAspectSquare},
      {0x12, false, 8, SauceRecord::kAspectSquare},  {0x14, false, 9, SauceRecord::kAspectSquare},
      {0x09, true, 0, SauceRecord::kAspectLegacy},
  };
  for (const FlagCase& c : flag_cases) {
    f.flags = c.flags;
    const std::optional<SauceRecord> r = SauceOf(Record(f), false).sauce;
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ice_colours(), c.ice) << int{c.flags};
    EXPECT_EQ(r->letter_dots(), c.dots) << int{c.flags};
    EXPECT_EQ(r->aspect_ratio(), c.aspect) << int{c.flags};
  }
  // The flags are a character file's: a RIP script's flag byte asks for nothing.
  std::string rip = Record({});
  // Byte 95 of the record is the file type, which 3 makes a RIP script.
  rip[95] = 3;
  EXPECT_FALSE(SauceOf(rip, false).sauce->ice_colours());
}

}  // namespace
