// The SAUCE record that art files of the scene carry at their end: its fields, and where the
// file's own bytes end before it. Read only, never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "artshow/linereader.h"

namespace pc {
class Dos;
struct DisplayHints;
}  // namespace pc

namespace artshow {

inline constexpr std::size_t kSauceRecordBytes = 128;
inline constexpr std::size_t kSauceCommentBytes = 64;
inline constexpr std::string_view kSauceId = "SAUCE00";
inline constexpr std::string_view kSauceCommentId = "COMNT";

struct SauceRecord {
  // Texts in code page 437 as stored, cut at a NUL and without the padding blanks.
  std::string title, author, group, date, font;
  std::uint32_t stated_size = 0;  // what the record says; often wrong, never used for reading
  std::uint8_t data_type = 0, file_type = 0;
  std::uint16_t tinfo[4] = {};
  std::uint8_t comment_count = 0;  // as the record says
  std::uint8_t flags = 0;
  std::vector<std::string> comments;  // as read: empty when the block was not asked for or bad
  // The file's own bytes: what lies before the record, its comment block and the end-of-file
  // mark in front of them.
  std::uint64_t content_bytes = 0;

  // Flags mean something only for character files that are ASCII, ANSi or ANSiMation.
  bool has_text_flags() const { return data_type == 1 && file_type <= 2; }
  bool ice_colours() const { return has_text_flags() && (flags & 0x01) != 0; }
  int letter_dots() const;   // 8, 9, or 0 when the record does not say
  int aspect_ratio() const;  // kAspect...
  static constexpr int kAspectUnknown = 0, kAspectLegacy = 1, kAspectSquare = 2;
};

// The last `count` bytes of a file (fewer when it is shorter) and the file's size; false when
// they cannot be read.
using TailReader =
    std::function<bool(std::size_t count, std::string& bytes, std::uint64_t& file_size)>;

// The record of a file, if it has a sound one. One read of the record and the byte before it;
// with `comments`, a second one for the comment block when the record announces one.
std::optional<SauceRecord> ReadSauce(const TailReader& read_tail, bool comments);

// The same from a file's last bytes in memory (`tail` ends where the file ends).
std::optional<SauceRecord> ParseSauce(std::string_view tail, std::uint64_t file_size);

// A file opened through DOS; the file pointer does not move. `file_size`, when given, gets the
// file's size (0 when it could not be read).
std::optional<SauceRecord> ReadSauce(pc::Dos& dos, int handle, bool comments,
                                     std::uint64_t* file_size = nullptr);

// The record's letter spacing and aspect ratio as hints to a window; none without a record.
pc::DisplayHints DisplayHintsOf(const std::optional<SauceRecord>& sauce);

// How playback and the reader read a file with this record, or none: its own bytes only, and
// Unix line ends taken.
LineRules DisplayRules(const std::optional<SauceRecord>& sauce);

// The record as a person reads it, one field a line ("title:     ..."), then the comments, each
// indented by two blanks; texts in code page 437 as stored.
std::vector<std::string> SauceLines(const SauceRecord& s);

}  // namespace artshow
