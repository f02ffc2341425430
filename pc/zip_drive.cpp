#include "pc/zip_drive.h"

#include <algorithm>
#include <cstring>

#include "pc/dos_codes.h"
#include "pc/dos_names.h"

namespace pc {
namespace {

// An entry up to this size is read through once when it is first opened, so that a damaged one
// is refused at the open (the viewer's beep) rather than shown up to its damage. Art files are
// far smaller; a larger entry is checked when a read comes to its end.
constexpr std::uint64_t kCheckAtOpenBytes = 1u << 20;
// The last bytes of an entry, kept once read through: a seek near the end (for a trailing record
// with the largest comment block and the end-of-file mark before it) then costs no inflating
// again.
constexpr std::uint64_t kTailBytes = 128 + 5 + 255 * 64 + 1;
// Deflate packs at most about 1000 to 1, and only runs of one byte come near it: an entry that
// inflates further than this from what the archive stores is a bomb, not a piece of art, and a
// look at its tail is not worth inflating it whole.
constexpr std::uint64_t kTailReachRatio = 200;
constexpr std::size_t kBlockBytes = 64 * 1024;
// How many files may stand beside a pack's folder at the archive's top and the pack still be
// seen from inside it, with them: a BBS's FILE_ID.DIZ, its description and its ad or two.
constexpr std::size_t kFewTopFiles = 4;

// The drive is read-only, so are its files.
std::uint8_t ArchiveAttributes(const std::string& name) {
  const bool hidden = !name.empty() && name[0] == '.';
  return dos::kAttrArchive | dos::kAttrReadOnly | (hidden ? dos::kAttrHidden : 0);
}

// An open entry as a file of the drive.
class ArchiveFile : public DriveFile {
 public:
  ArchiveFile(ZipDrive& drive, std::size_t index, std::unique_ptr<ZipEntryStream> entry)
      : drive_(drive), index_(index), entry_(std::move(entry)) {}

  int Read(void* buffer, std::size_t count, std::size_t& got) override {
    return entry_->Read(buffer, count, got);
  }
  int Write(const void*, std::size_t) override { return dos::kWriteProtected; }
  int Seek(std::int64_t offset, int origin, std::int64_t& position) override {
    ZipEntryStream& e = *entry_;
    const std::int64_t base = origin == 0   ? 0
                              : origin == 1 ? static_cast<std::int64_t>(e.position())
                                            : static_cast<std::int64_t>(e.size());
    if (base + offset < 0) return dos::kInvalidFunction;
    e.Seek(static_cast<std::uint64_t>(base + offset));
    position = base + offset;
    return dos::kOk;
  }
  int ReadTail(void* buffer, std::size_t count, std::size_t& got, std::uint64_t& size) override {
    ZipEntryStream& e = *entry_;
    got = 0;
    size = e.size();
    if (!drive_.TailInReach(index_)) return dos::kOk;
    const std::uint64_t back = e.position();
    e.Seek(size - std::min<std::uint64_t>(count, size));
    int rc = e.Read(buffer, count, got);
    std::size_t none = 0;
    if (rc == dos::kOk) rc = e.Read(buffer, 0, none);  // at the end: the entry keeps its tail
    e.Seek(back);
    return rc;
  }
  int Close() override { return dos::kOk; }

 private:
  ZipDrive& drive_;
  std::size_t index_;
  std::unique_ptr<ZipEntryStream> entry_;
};

}  // namespace

struct ZipDrive::Slot {
  std::uint64_t index = 0;
  int checked = -1;  // -1 unknown, else the DOS code of reading it through
  bool tail_known = false;
  std::string tail;
};

ZipDrive::ZipDrive(zip* archive) : archive_(archive) {}

ZipDrive::~ZipDrive() { CloseArchive(archive_); }

bool ZipDrive::TopLevelFile(std::string_view n) {
  if (n.empty() || n == "." || n == "..") return false;
  return n.find('/') == std::string_view::npos && n.find('\\') == std::string_view::npos;
}

// The one folder ("NAME/") that the archive's files lie in, with no file or a few beside it at
// its top; else empty. The resource forks macOS zips beside a folder do not count.
std::string ZipDrive::RootFolder(const std::vector<std::pair<Entry, std::uint64_t>>& all) {
  std::string_view root;
  std::size_t top_files = 0;
  for (const auto& [entry, index] : all) {
    const std::string_view n = entry.name;
    if (n.starts_with("__MACOSX/")) continue;
    if (TopLevelFile(n)) {
      if (++top_files > kFewTopFiles) return {};
      continue;
    }
    const std::size_t slash = n.find('/');
    if (slash == std::string_view::npos) continue;
    const std::string_view folder = n.substr(0, slash);
    if (!TopLevelFile(folder)) return {};
    if (root.empty())
      root = n.substr(0, slash + 1);
    else if (n.substr(0, slash + 1) != root)
      return {};
  }
  return std::string(root);
}

void ZipDrive::AddEntries(std::vector<std::pair<Entry, std::uint64_t>>&& all) {
  const std::string root = RootFolder(all);
  for (auto& [entry, index] : all) {
    std::string_view n = entry.name;
    if (!root.empty() && n.starts_with(root)) n.remove_prefix(root.size());
    if (!TopLevelFile(n)) continue;
    entry.name = std::string(n);
    entries_.push_back(std::move(entry));
    Slot slot;
    slot.index = index;
    slots_.push_back(std::move(slot));
  }
  std::vector<std::string> names;
  for (const Entry& e : entries_) names.push_back(e.name);
  ++stats_.listings;
  names_ = std::make_shared<const FolderNames>(NameAll(std::move(names), stats_.alias_tries));
}

std::uint64_t ZipDrive::ArchiveIndex(std::size_t i) const { return slots_[i].index; }

bool ZipDrive::TailInReach(std::size_t i) const {
  const Entry& e = entries_[i];
  return e.size <= kCheckAtOpenBytes || e.size / kTailReachRatio <= e.packed_size;
}

int ZipDrive::Verify(std::size_t i) {
  Slot& slot = slots_[i];
  if (slot.checked >= 0) return slot.checked;
  ZipEntryStream stream(*this, i, entries_[i].size);
  int error = stream.SkipTo(entries_[i].size);
  if (error == dos::kOk) error = stream.Finish();
  slot.checked = error;
  return error;
}

std::unique_ptr<ZipEntryStream> ZipDrive::OpenEntry(std::size_t i, int& error) {
  error = dos::kOk;
  if (i >= entries_.size()) {
    error = dos::kFileNotFound;
    return nullptr;
  }
  if (entries_[i].size <= kCheckAtOpenBytes) error = Verify(i);
  if (error != dos::kOk) return nullptr;
  return std::unique_ptr<ZipEntryStream>(new ZipEntryStream(*this, i, entries_[i].size));
}

std::shared_ptr<const FolderNames> ZipDrive::Folder(const std::string& dir) {
  return dir == "." ? names_ : nullptr;
}

int ZipDrive::FolderError(const std::string&) { return dos::kPathNotFound; }

bool ZipDrive::Describe(const std::string&, const FolderNames& names, std::size_t index,
                        Found& found) {
  found.attr = ArchiveAttributes(names.entries[index].host_name);
  found.mtime = entries_[index].mtime;
  found.size = entries_[index].size;
  return true;
}

int ZipDrive::EntryNamed(std::string_view dos_name, std::size_t& entry) const {
  auto [dir, name] = SplitDosPath(dos_name);
  if (dir != ".") return dos::kPathNotFound;
  const FolderNames::Entry* e = names_->Find(name);
  if (e == nullptr) return dos::kFileNotFound;
  entry = static_cast<std::size_t>(e - names_->entries.data());
  return dos::kOk;
}

int ZipDrive::Open(std::string_view name, OpenMode mode, std::unique_ptr<DriveFile>& file) {
  std::size_t entry = 0;
  if (const int rc = EntryNamed(name, entry); rc != dos::kOk) return rc;
  if (mode != OpenMode::kRead) return dos::kWriteProtected;
  int rc = dos::kOk;
  std::unique_ptr<ZipEntryStream> stream = OpenEntry(entry, rc);
  if (!stream) return rc;
  file = std::make_unique<ArchiveFile>(*this, entry, std::move(stream));
  return dos::kOk;
}

int ZipDrive::Create(std::string_view, std::unique_ptr<DriveFile>&) { return dos::kWriteProtected; }
int ZipDrive::CreateReplacing(std::string_view, std::unique_ptr<DriveFile>&) {
  return dos::kWriteProtected;
}

int ZipDrive::GetAttributes(std::string_view name, std::uint8_t& attr) {
  std::size_t entry = 0;
  if (const int rc = EntryNamed(name, entry); rc != dos::kOk) return rc;
  attr = ArchiveAttributes(names_->entries[entry].host_name);
  return dos::kOk;
}

int ZipDrive::Rename(std::string_view, std::string_view) { return dos::kWriteProtected; }
int ZipDrive::Replace(std::string_view, std::string_view) { return dos::kWriteProtected; }
int ZipDrive::Delete(std::string_view) { return dos::kWriteProtected; }

ZipEntryStream::~ZipEntryStream() {
  if (file_ != nullptr) ZipDrive::CloseFile(file_);
}

int ZipEntryStream::Restart() {
  if (file_ != nullptr) ZipDrive::CloseFile(file_);
  file_ = drive_.OpenFile(entry_);
  inflated_ = 0;
  finished_ = false;
  tail_.assign(std::min(size_, kTailBytes), '\0');
  return file_ == nullptr ? dos::kReadFault : dos::kOk;
}

void ZipEntryStream::Keep(const char* data, std::uint64_t count) {
  const std::uint64_t tail_start = size_ - tail_.size();
  const std::uint64_t end = inflated_ + count;
  if (end > tail_start) {
    const std::uint64_t from = std::max(inflated_, tail_start);
    std::memcpy(tail_.data() + (from - tail_start), data + (from - inflated_), end - from);
  }
  inflated_ = end;
}

int ZipEntryStream::Pull(char* out, std::uint64_t count) {
  while (count > 0) {
    int error = dos::kOk;
    const std::int64_t n = drive_.ReadFile(file_, out, count, error);
    if (n < 0) return error;
    if (n == 0) return dos::kReadFault;  // shorter than its directory says
    Keep(out, static_cast<std::uint64_t>(n));
    out += n;
    count -= static_cast<std::uint64_t>(n);
  }
  return dos::kOk;
}

int ZipEntryStream::SkipTo(std::uint64_t position) {
  if (file_ == nullptr || position < inflated_) {
    if (const int rc = Restart(); rc != dos::kOk) return rc;
  }
  char block[kBlockBytes];
  while (inflated_ < position) {
    const int rc = Pull(block, std::min<std::uint64_t>(sizeof block, position - inflated_));
    if (rc != dos::kOk) return rc;
  }
  return dos::kOk;
}

// At the entry's end: one more read lets the archive check the checksum, and shows an entry
// that holds more than its directory says.
int ZipEntryStream::Finish() {
  if (finished_ || file_ == nullptr || inflated_ != size_) return dos::kOk;
  finished_ = true;
  char extra = 0;
  int error = dos::kOk;
  const std::int64_t n = drive_.ReadFile(file_, &extra, 1, error);
  if (n < 0) return error;
  if (n > 0) return dos::kReadFault;
  ZipDrive::Slot& slot = drive_.slots_[entry_];
  if (!slot.tail_known) {
    slot.tail = tail_;
    slot.tail_known = true;
  }
  return dos::kOk;
}

int ZipEntryStream::Read(void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  if (position_ >= size_) return Finish();
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - position_));
  const ZipDrive::Slot& slot = drive_.slots_[entry_];
  if (slot.tail_known && position_ >= size_ - slot.tail.size()) {
    std::memcpy(buffer, slot.tail.data() + (position_ - (size_ - slot.tail.size())), want);
    got = want;
    position_ += want;
    return dos::kOk;
  }
  // Bytes are inflated in the entry's order: up to the read, then into the caller's buffer.
  if (const int rc = SkipTo(position_); rc != dos::kOk) return rc;
  if (const int rc = Pull(static_cast<char*>(buffer), want); rc != dos::kOk) return rc;
  got = want;
  position_ += want;
  return dos::kOk;
}

}  // namespace pc
