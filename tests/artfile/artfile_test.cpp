// The art formats' readers on small crafted files: what each file's bytes become as cells, its
// palette and font, or as the console's ANSI.
#include "pc/artfile/artfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using pc::artfile::Kind;
using pc::artfile::Status;

// Feeds small byte strings to the art readers and compares the results with cells, colours and
// error texts written out by hand. Cell formats go through ReadAll, which opens a reader over a
// StringInput and gathers rows until the status is no longer kRow. Byte-stream formats go through
// Translate, which hands a translator its input in pieces. StringInput can be told to fail once
// its bytes run out, which lets a test tell a read error from a plain end.
class StringInput : public pc::artfile::Input {
 public:
  explicit StringInput(std::string bytes, bool fails = false)
      : bytes_(std::move(bytes)), fails_(fails) {}
  // A byte at a time, so that no reader counts on whole reads.
  bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) override {
    // Fails only after the last byte, so a failing input still delivers all its contents first.
    if (at_ >= bytes_.size() && fails_) return false;
    // Past the last byte this is 0 with a true result, which is how a plain end of input looks to
    // a reader.
    got = std::min<std::size_t>({count, 1, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, got);
    at_ += got;
    return true;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
  bool fails_;
};

// Every row of a file, its pairs joined, and how it ended.
struct Read {
  pc::artfile::Look look;
  std::string cells;
  Status end = Status::kEnd;
  // Filled when the file is refused; the other members then keep their defaults, so tests check
  // this one first.
  std::string error;
};

// A columns of 0 leaves the width to the format: binary text then gets 160.
Read ReadAll(Kind kind, const std::string& bytes, int columns = 0) {
  StringInput input(bytes);
  Read out;
  bool read_failed = false;
  auto cells = pc::artfile::OpenCells(kind, input, columns, out.error, read_failed);
  if (!cells) return out;
  // Copied before the first row is read, so the palette and font must be complete as soon as the
  // reader is open.
  out.look = cells->look();
  std::string row(static_cast<std::size_t>(out.look.cols) * 2, '\0');
  // The bound keeps a reader that never reports an end from hanging the test.
  for (int guard = 0; guard < 1000; ++guard) {
    out.end = cells->Row(reinterpret_cast<std::uint8_t*>(row.data()));
    // Only whole rows are gathered. The XBin that promises two rows and holds one gives one row of
    // cells and then kCut.
    if (out.end != Status::kRow) break;
    out.cells += row;
  }
  return out;
}

// High byte first, as TundraDraw stores colours and positions. A colour has a zero byte in front:
// Be32(0x123456) is 00 12 34 56.
std::string Be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
// Low byte first, as in the XBin and iCE Draw headers: Le16(300) is 2C 01.
std::string Le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// A font whose glyph g has every line g, to tell it from the VGA's.
std::string CountingFont(int height) {
  std::string font;
  for (int g = 0; g < 256; ++g) font.append(static_cast<std::size_t>(height), static_cast<char>(g));
  return font;
}

// Three kinds of evidence meet here: the record, the mark at the head of the file and the name. A
// mark beats the name, and a record generally does too, but a.adf stays ArtWorx under the same
// record {1, 1} that turns a.bin into ANSI. The extension counts in either case, and only behind a
// dot in the last part of the path.
TEST(ArtFile, KindsByRecordMarkAndName) {
  struct Case {
    const char* name;
    std::string head;
    pc::artfile::Record record;
    Kind kind;
  };
  // An octal escape takes at most three digits, so \0041.4 is the byte 4 followed by the text 1.4.
  const Case cases[] = {
      {"a.ans", "\x1b[0m", {}, Kind::kAnsi},
      {"dir.x/A.BIN", "", {}, Kind::kBinaryText},
      {"a.xb", "", {}, Kind::kXBin},
      {"a.ans", "XBIN\x1a", {}, Kind::kXBin},
      {"a.ans", "\x18TUNDRA24", {}, Kind::kTundra},
      {"a.dat", std::string("\0041.4", 4), {}, Kind::kIceDraw},
      {"a.ADF", "", {}, Kind::kArtWorx},
      {"a.pcb", "@X07", {}, Kind::kPcBoard},
      {"a.avt", "", {}, Kind::kAvatar},
      {"a.tnd", "", {}, Kind::kTundra},
      {"a.idf", "", {}, Kind::kIceDraw},
      // The record is believed over the name.
      {"a.bin", "", {1, 1}, Kind::kAnsi},
      {"a.ans", "", {5, 40}, Kind::kBinaryText},
      {"a.ans", "", {6, 0}, Kind::kXBin},
      {"a.nfo", "", {1, 0}, Kind::kAscii},
      {"a.ans", "", {1, 4}, Kind::kPcBoard},
      {"a.ans", "", {1, 5}, Kind::kAvatar},
      {"a.ans", "", {1, 8}, Kind::kTundra},
      {"a.adf", "", {1, 1}, Kind::kArtWorx},
      // Plain text without a record goes through the console, and so does a name of no kind.
      {"a.nfo", "", {}, Kind::kAnsi},
      {"bin", "", {}, Kind::kAnsi},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::artfile::KindOf(c.name, reinterpret_cast<const std::uint8_t*>(c.head.data()),
                                  c.head.size(), c.record),
              c.kind)
        << c.name << " " << c.head;
  }
}

TEST(ArtFile, CellFormats) {
  std::string vga_palette;  // the EGA's 16 colours as six-bit DAC values
  const int kEga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                           {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                           {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                           {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (const auto& c : kEga)
    for (int v : c) vga_palette += static_cast<char>(v);
  // ArtWorx keeps the DAC's 64 colours: the attribute's 16 stand at 0-5, 20, 7 and 56-63.
  std::string dac(192, '\0');
  const int kAt[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  // Colour 6 goes to offset 20 * 3 = 60. The 48 entries not listed stay black, so a reader that
  // simply took the first sixteen would get wrong colours.
  for (int i = 0; i < 16; ++i)
    dac.replace(static_cast<std::size_t>(kAt[i]) * 3, 3, vga_palette, i * 3, 3);
  // ArtWorx rows are 80 cells wide. The letters cycle, so a row read from a shifted position would
  // not compare equal.
  const std::string row80 = [] {
    std::string r;
    for (int i = 0; i < 80; ++i) r += std::string{static_cast<char>('a' + i % 26), '\x1f'};
    return r;
  }();
  // Left, top, right and bottom follow the mark. Right is inclusive, so 0 to 2 makes 3 columns.
  // The bottom of 0 does not limit the rows: the case below yields two.
  const std::string idf_head = std::string("\0041.4", 4) + Le16(0) + Le16(0) + Le16(2) + Le16(0);
  // Font and palette close the file, 4096 + 48 bytes. The image ends where they begin, and they
  // must not be taken for cells.
  const std::string idf_tail = CountingFont(16) + vga_palette;

  struct Case {
    const char* what;
    Kind kind;
    std::string bytes;
    // The width asked for, with 0 for none; cols below is the width the reader must settle on.
    int columns;
    int cols;
    std::string cells;
    bool ice;
    bool own_font;
    Status end = Status::kEnd;
  };
  // Literals are split after a hex escape because it would swallow a following hex digit: \x07B is
  // the single byte 7Bh. Strings holding zero bytes are given a length, or they would end at the
  // first zero. In the plain text case the tab runs to the width, so b starts a new row. The wrap
  // after "long" waits for another character, so the CR returns to the same row and L replaces l.
  // The escape byte becomes an ordinary glyph.
  const Case cases[] = {
      {"binary text of 2 columns, a last row cut short", Kind::kBinaryText,
       "A\x07"
       "B\x1f"
       "C",
       2, 2,
       std::string("A\x07"
                   "B\x1f"
                   "C\0\0\0",
                   8),
       false, false},
      {"binary text, 160 columns by default", Kind::kBinaryText, "", 0, 160, std::string(320, '\0'),
       false, false},
      {"XBin of no rows: one blank row", Kind::kXBin,
       std::string("XBIN\x1a", 5) + Le16(2) + Le16(0) + std::string("\x10\0", 2), 0, 2,
       std::string(4, '\0'), false, true},
      {"XBin cut short", Kind::kXBin,
       std::string("XBIN\x1a", 5) + Le16(1) + Le16(2) + std::string("\x10\x08", 2) + "A\x07", 0, 1,
       "A\x07", true, true, Status::kCut},
      {"ArtWorx: 80 columns after its palette and font", Kind::kArtWorx,
       std::string("\x01") + dac + CountingFont(16) + row80 + "Z\x4e", 0, 80,
       row80 + "Z\x4e" + std::string(158, '\0'), true, true},
      {"iCE Draw: pairs and a run", Kind::kIceDraw,
       idf_head + "A\x1e" +
           std::string("\x01\x00\x04\x00"
                       "B\x2f",
                       6) +
           idf_tail,
       0, 3,
       "A\x1e"
       "B\x2f"
       "B\x2f"
       "B\x2f"
       "B\x2f" +
           std::string(2, '\0'),
       true, true},
      {"plain text: tabs, a wrap at the width, CR and LF, the end at Ctrl-Z", Kind::kAscii,
       "a\tb\r\nlong\rL\n\x1b\x1aignored", 4, 4,
       "a\x07 \x07 \x07 \x07"
       "b\x07 \x07 \x07 \x07"
       "L\x07o\x07n\x07g\x07"
       "\x1b\x07 \x07 \x07 \x07",
       false, false},
  };
  for (const Case& c : cases) {
    const Read got = ReadAll(c.kind, c.bytes, c.columns);
    // Stops the test here, since without an open reader the remaining comparisons would say
    // nothing.
    ASSERT_EQ(got.error, "") << c.what;
    EXPECT_EQ(got.look.cols, c.cols) << c.what;
    EXPECT_EQ(got.cells, c.cells) << c.what;
    EXPECT_EQ(got.end, c.end) << c.what;
    EXPECT_EQ(got.look.ice, c.ice) << c.what;
    // An empty font means that the file brings none of its own.
    EXPECT_EQ(!got.look.font.empty(), c.own_font) << c.what;
  }
  // Palettes and fonts are the files' own: six bits widened to eight, glyph lines as given.
  for (const auto& [what, bytes, kind] :
       {std::tuple{"ArtWorx", std::string("\x01") + dac + CountingFont(16) + row80, Kind::kArtWorx},
        std::tuple{"iCE Draw", idf_head + "A\x1e" + idf_tail, Kind::kIceDraw}}) {
    const Read got = ReadAll(kind, bytes);
    ASSERT_TRUE(got.look.has_palette) << what;
    // Colour 6 is stored as 42, 21, 0. Widening repeats the top bits at the bottom: 42 * 4 + 42 /
    // 16 = 170, which is AAh, and 21 becomes 55h. For ArtWorx this also proves that the colour
    // came from entry 20.
    EXPECT_EQ(got.look.palette[6], 0xAA5500u) << what;
    EXPECT_EQ(got.look.palette[9], 0x5555FFu) << what;
    EXPECT_EQ(got.look.palette[15], 0xFFFFFFu) << what;
    ASSERT_EQ(got.look.font.size(), 4096u) << what;
    // Sixteen lines a glyph: byte 5 of glyph 41h is at 1045 and holds the glyph's own number.
    EXPECT_EQ(got.look.font[0x41 * 16 + 5], 0x41) << what;
  }
}

TEST(ArtFile, TundraColoursAreThePiecesOwn) {
  // In the pieces below, 2 brings a foreground, 4 a background and 6 both in that order, each
  // after its character; 1 moves to a row and column.
  const std::string head = "\x18TUNDRA24";
  // "A" in a new foreground, "B" in a new background, a move to row 1 column 78, then "CD"
  // with both colours set and one plain character that wraps.
  const std::string bytes = head +
                            "\x02"
                            "A" +
                            Be32(0x123456) +
                            "\x04"
                            "B" +
                            Be32(0xFF0000) + "\x01" + Be32(1) + Be32(78) +
                            "\x06"
                            "C" +
                            Be32(0x000000) + Be32(0x123457) + "DE";
  const Read got = ReadAll(Kind::kTundra, bytes);
  ASSERT_EQ(got.error, "");
  ASSERT_EQ(got.look.cols, 80);
  // E wraps onto the third row, which is filled up with blank cells: 3 rows of 80 pairs.
  ASSERT_EQ(got.cells.size(), 3u * 160);
  const auto cell = [&](int row, int col) { return got.cells.substr((row * 80 + col) * 2, 2); };
  const auto& palette = got.look.palette;
  // Black first (unwritten cells), then light grey, then the colours as they come.
  EXPECT_EQ(palette[0], 0x000000u);
  EXPECT_EQ(palette[1], 0xAAAAAAu);
  EXPECT_EQ(palette[2], 0x123456u);
  EXPECT_EQ(palette[3], 0xFF0000u);
  EXPECT_EQ(palette[4], 0x123457u);
  EXPECT_EQ(cell(0, 0), std::string("A\x02", 2));
  // The foreground stays 2 from the A and the new background is 3, hence 32h.
  EXPECT_EQ(cell(0, 1), std::string("B\x32", 2));
  // Its black foreground reuses entry 0 rather than taking a new one, and the background is entry
  // 4, hence 40h.
  EXPECT_EQ(cell(1, 78), std::string("C\x40", 2));
  EXPECT_EQ(cell(1, 79), std::string("D\x40", 2));
  EXPECT_EQ(cell(2, 0), std::string("E\x40", 2));
  EXPECT_EQ(cell(0, 2), std::string(2, '\0'));
  // With sixteen possible backgrounds the attribute's top bit belongs to the colour, so it must
  // not be shown as blinking.
  EXPECT_TRUE(got.look.ice);

  // Past sixteen colours each is the nearest of those the piece has.
  std::string many = head;
  // Step 0 is the black already there and light grey takes a place, so steps 1 to 14 fill the
  // sixteen. Steps 15 to 19, red 180 to 228, all fall to step 14 with red 168.
  for (std::uint32_t i = 0; i < 20; ++i)
    many +=
        "\x02"
        "x" +
        Be32(i * 0x0C0000);
  const Read more = ReadAll(Kind::kTundra, many);
  // The mask leaves the foreground half of the attributes in columns 19 and 15.
  EXPECT_EQ(more.cells[19 * 2 + 1] & 15, more.cells[15 * 2 + 1] & 15)
      << "the colour 19 steps of red up is nearest the 16th kept";
}

TEST(ArtFile, BadFilesAreRefused) {
  struct Case {
    const char* what;
    Kind kind;
    std::string bytes;
    // Only a part of the message, so its other words may change without breaking the test.
    const char* says;
  };
  // Each file is sound up to the fault it is named for. The iCE Draw file with right less than
  // left still carries a full tail of 4096 + 48 bytes, so its width is what gets it refused.
  const Case cases[] = {
      {"XBin without its mark", Kind::kXBin, "XBIM\x1a......", "not an XBin file"},
      {"XBin of no width", Kind::kXBin, std::string("XBIN\x1a\0\0\1\0\x10\0", 11), "no width"},
      {"XBin palette cut", Kind::kXBin, std::string("XBIN\x1a\1\0\1\0\x10\x01", 11) + "ab",
       "palette is cut short"},
      {"XBin font cut", Kind::kXBin, std::string("XBIN\x1a\1\0\1\0\x08\x02", 11) + "ab",
       "font is cut short"},
      {"ArtWorx cut before its image", Kind::kArtWorx, std::string(100, '\1'), "cut short"},
      {"iCE Draw without its tail", Kind::kIceDraw, std::string("\0041.4", 4) + "........",
       "not an iCE Draw file"},
      {"iCE Draw right of left", Kind::kIceDraw,
       std::string("\0041.4", 4) + Le16(5) + Le16(0) + Le16(4) + Le16(0) +
           std::string(4096 + 48, '\0'),
       "no width"},
      {"TundraDraw without its mark", Kind::kTundra, "\x18TUNDRA25", "not a TundraDraw file"},
  };
  for (const Case& c : cases) {
    StringInput input(c.bytes);
    std::string error;
    // Starts out true, so the check below also proves that OpenCells clears it when the file
    // itself is bad.
    bool read_failed = true;
    EXPECT_EQ(pc::artfile::OpenCells(c.kind, input, 0, error, read_failed), nullptr) << c.what;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(read_failed) << c.what;
  }
  // A read error is told from a bad file.
  StringInput failing("\x18TUNDRA24", true);
  std::string error;
  bool read_failed = false;
  // The mark arrives whole before the input fails, so the refusal comes from the read and not from
  // the bytes.
  EXPECT_EQ(pc::artfile::OpenCells(Kind::kTundra, failing, 0, error, read_failed), nullptr);
  EXPECT_TRUE(read_failed);
}

// The translation whole and cut at every byte: a code split between two reads is the same code.
std::string Translate(Kind kind, const std::string& bytes, std::size_t piece) {
  auto codes = pc::artfile::TranslatorOf(kind);
  std::string out;
  // The last piece may be shorter. A piece of 0 would never advance, so callers pass at least 1.
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    codes->Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at,
                std::min(piece, bytes.size() - at), out);
  // Releases what is still held back: after "@X0" a colour code is possible until the end shows
  // that it was plain text.
  codes->Finish(out);
  return out;
}

TEST(ArtFile, ByteStreamsAsTheConsolesAnsi) {
  struct Case {
    Kind kind;
    std::string bytes;
    std::string ansi;
  };
  const std::string esc = "\x1b[";
  // PC colours and ANSI colours swap red and blue, so PC blue 1 becomes 44 as a background. @X1F
  // gives 0;1;37;44: reset, bold for the bright half, white, blue. Every colour code begins with
  // that reset, so nothing lingers from the one before. Avatar's blink code therefore has to
  // repeat the current colours, and its unknown code 9 vanishes while a repeat cut off by the end
  // stays as text.
  const Case cases[] = {
      // PCBoard: background digit first; bright foreground as bold, bit 7 as blink.
      {Kind::kPcBoard, "@X07hi@X1Fx@X8cy",
       esc + "0;37;40mhi" + esc + "0;1;37;44mx" + esc + "0;1;5;31;40my"},
      {Kind::kPcBoard, "@CLS@@POS:12@a", esc + "2J" + esc + "H" + esc + "12Ga"},
      // What is not a code is text as it stands, the @ that ends it perhaps a code's start.
      {Kind::kPcBoard, "a@b @XZ1 @CL@X07 @POS:@ @", "a@b @XZ1 @CL" + esc + "0;37;40m @POS:@ @"},
      {Kind::kPcBoard, "@X0", "@X0"},
      // Avatar/0.
      {Kind::kAvatar,
       "\x0c"
       "a",
       esc + "2J" + esc + "H" + esc + "0;36;40ma"},
      {Kind::kAvatar,
       "\x16\x01\x1e"
       "b\x19"
       "x\x03"
       "c",
       esc + "0;1;33;44mbxxxc"},
      {Kind::kAvatar, "\x16\x01\x07\x16\x02", esc + "0;37;40m" + esc + "0;5;37;40m"},
      {Kind::kAvatar, "\x16\x03\x16\x04\x16\x05\x16\x06\x16\x07\x16\x08\x05\x0a",
       esc + "A" + esc + "B" + esc + "D" + esc + "C" + esc + "K" + esc + "5;10H"},
      {Kind::kAvatar, "\x16\x09z\x19", "z\x19"},
  };
  for (const Case& c : cases) {
    // Whole first, then in ones, twos and threes, so that the cuts fall at different places inside
    // the codes.
    for (std::size_t piece : {c.bytes.size(), std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
      EXPECT_EQ(Translate(c.kind, c.bytes, std::max<std::size_t>(piece, 1)), c.ansi)
          << c.bytes << " in pieces of " << piece;
    }
  }
  // Kinds that are ANSI already, or that are read as cells, have no translator. The answer is
  // null, which Translate does not test for.
  EXPECT_EQ(pc::artfile::TranslatorOf(Kind::kAnsi), nullptr);
  EXPECT_EQ(pc::artfile::TranslatorOf(Kind::kXBin), nullptr);
}

}  // namespace
