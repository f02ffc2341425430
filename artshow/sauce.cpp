/*
 * Finds a SAUCE record in the last bytes of a file, decodes it, and turns it into text, window
 * hints and line-reading rules. Both ReadSauce overloads end in ParseSauce: the DOS one wraps a
 * handle as a TailReader, and the other reads a short tail first and a longer one when comments
 * are wanted and announced. ParseSauce also works out content_bytes, which DisplayRules passes on
 * so that a reader stops before the record. No state is kept between calls.
 */
#include "artshow/sauce.h"

#include <cstdio>

#include "pc/display_hints.h"
#include "pc/dos.h"

namespace artshow {
namespace {

constexpr char kEndOfFile = '\x1a';

// Cuts the field at its first NUL, then drops trailing blanks; leading blanks stay. Without a NUL,
// find gives npos and the whole field is kept.
std::string Text(std::string_view record, std::size_t offset, std::size_t size) {
  std::string_view field = record.substr(offset, size);
  field = field.substr(0, field.find('\0'));
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return std::string(field);
}

// Low byte first: 50h 00h gives 80. The casts to uint8_t keep a byte of 80h or more from being
// sign-extended where char is signed.
std::uint16_t Word(std::string_view record, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(record[offset]) |
                                    static_cast<std::uint8_t>(record[offset + 1]) << 8);
}

const char* DataTypeName(int type) {
  static const char* const kNames[] = {"none",        "character", "bitmap",  "vector",    "audio",
                                       "binary text", "XBin",      "archive", "executable"};
  return type < 9 ? kNames[type] : "unknown";
}

// An empty result means there is no name to show, and SauceLines then leaves out the parentheses.
const char* FileTypeName(const SauceRecord& s) {
  static const char* const kCharacter[] = {"ASCII",  "ANSi", "ANSiMation", "RIP script", "PCBoard",
                                           "Avatar", "HTML", "source",     "TundraDraw"};
  if (s.data_type == 1 && s.file_type < 9) return kCharacter[s.file_type];
  return "";
}

// The hex value is shown even where the bits have no meaning. For an ANSi file, 13h gives "13h
// (iCE colours, 8-dot letters, square pixels)": bit 0 is set, bits 1-2 hold 1 and bits 3-4 hold 2.
std::string FlagsText(const SauceRecord& s) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02Xh", s.flags);
  std::string out = hex;
  if (!s.has_text_flags()) return out;
  out += s.ice_colours() ? " (iCE colours, " : " (blinking, ";
  out += s.letter_dots() == 0 ? "letter spacing not given, "
                              : std::to_string(s.letter_dots()) + "-dot letters, ";
  switch (s.aspect_ratio()) {
    case SauceRecord::kAspectLegacy: out += "stretched for a 4:3 display)"; break;
    case SauceRecord::kAspectSquare: out += "square pixels)"; break;
    default: out += "aspect not given)"; break;
  }
  return out;
}

}  // namespace

std::vector<std::string> SauceLines(const SauceRecord& s) {
  std::vector<std::string> lines = {
      "title:     " + s.title,
      "author:    " + s.author,
      "group:     " + s.group,
      "date:      " + s.date,
      "data type: " + std::to_string(s.data_type) + " (" + DataTypeName(s.data_type) + ")",
      "file type: " + std::to_string(s.file_type),
  };
  // Extends the file type line through back(), so it must run before another line is pushed.
  if (*FileTypeName(s) != '\0') lines.back() += std::string(" (") + FileTypeName(s) + ")";
  if (s.data_type == 1) {
    lines.push_back("width:     " + std::to_string(s.tinfo[0]));
    lines.push_back("lines:     " + std::to_string(s.tinfo[1]));
  } else {
    lines.push_back("tinfo:     " + std::to_string(s.tinfo[0]) + ' ' + std::to_string(s.tinfo[1]) +
                    ' ' + std::to_string(s.tinfo[2]) + ' ' + std::to_string(s.tinfo[3]));
  }
  lines.push_back("flags:     " + FlagsText(s));
  lines.push_back("font:      " + s.font);
  lines.push_back("size:      " + std::to_string(s.stated_size) + " (as the record says)");
  // Counts the comments actually read, which can be 0 although comment_count announces some.
  lines.push_back("comments:  " + std::to_string(s.comments.size()));
  for (const std::string& line : s.comments) lines.push_back("  " + line);
  return lines;
}

// Bits 1-2 of the flags; 0 and 3 both count as not given.
int SauceRecord::letter_dots() const {
  if (!has_text_flags()) return 0;
  switch ((flags >> 1) & 3) {
    case 1: return 8;
    case 2: return 9;
    default: return 0;
  }
}

int SauceRecord::aspect_ratio() const {
  if (!has_text_flags()) return kAspectUnknown;
  switch ((flags >> 3) & 3) {
    case 1: return kAspectLegacy;
    case 2: return kAspectSquare;
    default: return kAspectUnknown;
  }
}

std::optional<SauceRecord> ParseSauce(std::string_view tail, std::uint64_t file_size) {
  // Both checks guard the unsigned subtractions below, which would wrap on a shorter tail or a
  // file size smaller than the tail.
  if (tail.size() < kSauceRecordBytes || file_size < tail.size()) return std::nullopt;
  const std::string_view record = tail.substr(tail.size() - kSauceRecordBytes);
  if (record.substr(0, kSauceId.size()) != kSauceId) return std::nullopt;
  SauceRecord s;
  s.title = Text(record, 7, 35);
  s.author = Text(record, 42, 20);
  s.group = Text(record, 62, 20);
  s.date = Text(record, 82, 8);
  // Two little-endian words, the low one first: 10h 27h 01h 00h gives 10000 + 65536 = 75536.
  s.stated_size = static_cast<std::uint32_t>(Word(record, 90) | Word(record, 92) << 16);
  s.data_type = static_cast<std::uint8_t>(record[94]);
  s.file_type = static_cast<std::uint8_t>(record[95]);
  for (int i = 0; i < 4; ++i) s.tinfo[i] = Word(record, 96 + 2 * static_cast<std::size_t>(i));
  s.comment_count = static_cast<std::uint8_t>(record[104]);
  s.flags = static_cast<std::uint8_t>(record[105]);
  s.font = Text(record, 106, 22);

  std::uint64_t start = file_size - kSauceRecordBytes;         // of what belongs to the record
  const std::size_t before = tail.size() - kSauceRecordBytes;  // bytes in hand before it
  bool know_before = true;
  if (s.comment_count > 0) {
    const std::size_t block = kSauceCommentId.size() + kSauceCommentBytes * s.comment_count;
    // With only the short tail in hand, the block cannot be checked. Two comments need 5 + 2 * 64
    // = 133 bytes: in a 200-byte file just 72 lie before the record, so there can be no block and
    // the byte in front may be tested for the mark. In a 1000-byte file 872 do, so the question
    // stays open and content_bytes ends at the record.
    if (before < block) {
      // Not read: the record may or may not have its block in front.
      know_before = block > start;
    } else if (tail.substr(before - block, kSauceCommentId.size()) == kSauceCommentId) {
      for (std::size_t i = 0; i < s.comment_count; ++i) {
        s.comments.push_back(Text(tail,
                                  before - block + kSauceCommentId.size() + i * kSauceCommentBytes,
                                  kSauceCommentBytes));
      }
      start -= block;
    }
  }
  const std::uint64_t behind = file_size - start;  // the record and its block
  // The mark is dropped only when its byte is in the tail. For 1000 bytes without comments and a
  // 129-byte tail, behind is 128, tail[0] is tested, and a mark there makes content_bytes 871
  // instead of 872.
  if (know_before && start > 0 && tail.size() > behind &&
      tail[tail.size() - behind - 1] == kEndOfFile) {
    --start;
  }
  s.content_bytes = start;
  return s;
}

std::optional<SauceRecord> ReadSauce(const TailReader& read_tail, bool comments) {
  std::string tail;
  std::uint64_t size = 0;
  // The extra byte lets ParseSauce see an end-of-file mark right before the record.
  if (!read_tail(kSauceRecordBytes + 1, tail, size)) return std::nullopt;
  std::optional<SauceRecord> s = ParseSauce(tail, size);
  if (!s || !comments || s->comment_count == 0) return s;
  const std::size_t want =
      kSauceRecordBytes + kSauceCommentId.size() + kSauceCommentBytes * s->comment_count + 1;
  // If the longer read or its parse fails, the record from the first read still stands, without
  // its comments.
  if (!read_tail(want, tail, size)) return s;
  if (std::optional<SauceRecord> whole = ParseSauce(tail, size)) return whole;
  return s;
}

std::optional<SauceRecord> ReadSauce(pc::Dos& dos, int handle, bool comments,
                                     std::uint64_t* file_size) {
  if (file_size != nullptr) *file_size = 0;
  return ReadSauce(
      [&](std::size_t count, std::string& bytes, std::uint64_t& size) {
        // The buffer must have its full size before ReadTail fills it; it is then cut to what
        // arrived, since a short file gives fewer bytes and ParseSauce counts back from the end.
        bytes.assign(count, '\0');
        std::size_t got = 0;
        if (dos.ReadTail(handle, bytes.data(), count, got, size) != pc::dos::kOk) return false;
        bytes.resize(got);
        if (file_size != nullptr) *file_size = size;
        return true;
      },
      comments);
}

pc::DisplayHints DisplayHintsOf(const std::optional<SauceRecord>& sauce) {
  pc::DisplayHints hints;
  if (!sauce) return hints;
  hints.cell_dots = sauce->letter_dots();
  switch (sauce->aspect_ratio()) {
    case SauceRecord::kAspectLegacy: hints.aspect = pc::DisplayHints::Aspect::kFourThree; break;
    case SauceRecord::kAspectSquare: hints.aspect = pc::DisplayHints::Aspect::kSquare; break;
    default: break;
  }
  return hints;
}

// Without a record, content_bytes keeps the default that LineRules gives it.
LineRules DisplayRules(const std::optional<SauceRecord>& sauce) {
  LineRules rules;
  if (sauce) rules.content_bytes = sauce->content_bytes;
  rules.unix_line_ends = true;
  return rules;
}

}  // namespace artshow
