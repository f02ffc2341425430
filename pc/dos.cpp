#include "pc/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "pc/ansi_console.h"
#include "pc/file_replacement.h"
#include "pc/keyboard.h"
#include "pc/printer.h"
#include "pc/services.h"
#include "pc/zip_drive.h"

namespace pc {
namespace {

constexpr int kFirstHandle = 5;
constexpr int kHandleLimit = 20;  // DOS's default FILES= per program

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

bool ValidDosChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

bool ValidDosPart(std::string_view part, std::size_t max) {
  if (part.size() > max) return false;
  return std::all_of(part.begin(), part.end(), ValidDosChar);
}

bool IsDeviceName(std::string_view base);

// The 8.3 form of a host name when it has one, else empty. A name such as con.ans has none:
// under DOS it would be the device.
std::string NativeDosName(const std::string& host) {
  const std::size_t dot = host.find('.');
  const std::string_view base = std::string_view(host).substr(0, dot);
  const std::string_view ext =
      dot == std::string::npos ? std::string_view{} : std::string_view(host).substr(dot + 1);
  if (base.empty() || !ValidDosPart(base, 8) || !ValidDosPart(ext, 3)) return {};
  if (IsDeviceName(UpperCase(base))) return {};
  if (dot != std::string::npos && ext.empty()) return {};
  return UpperCase(host);
}

std::string Squeeze(std::string_view s, std::size_t max) {
  std::string out;
  for (char c : s)
    if (ValidDosChar(c) && out.size() < max) out.push_back(Upper(c));
  return out;
}

// A short form for a host name that fits no 8.3 name: up to six characters, "~", a number, and
// the last extension (cut to two characters and "~" when longer than three). The shape is the
// part that does not depend on the number.
struct AliasShape {
  std::string base;  // at most six characters
  std::string ext;   // empty, or "." and up to three characters
};

AliasShape ShapeOf(const std::string& host) {
  const std::size_t dot = host.rfind('.');
  const bool has_ext = dot != std::string::npos && dot > 0 && dot + 1 < host.size();
  AliasShape shape;
  shape.base = Squeeze(std::string_view(host).substr(0, has_ext ? dot : host.size()), 6);
  if (shape.base.empty()) shape.base = "FILE";
  if (!has_ext) return shape;
  const std::string_view ext_host = std::string_view(host).substr(dot + 1);
  std::string ext = Squeeze(ext_host, 3);
  if (ext_host.size() > 3) ext = Squeeze(ext_host, 2) + "~";
  if (!ext.empty()) shape.ext = "." + ext;
  return shape;
}

// How much of the base is kept beside a number of `digits` digits.
std::size_t KeptBase(std::size_t digits) { return 8 - std::min<std::size_t>(digits + 1, 7); }

std::string MakeAlias(const AliasShape& shape, std::uint32_t number) {
  const std::string digits = std::to_string(number);
  return shape.base.substr(0, KeptBase(digits.size())) + "~" + digits + shape.ext;
}

// A name or a pattern as DOS compares them: base and extension padded to 8 and 3 characters, a
// "*" filled with "?".
using PaddedName = std::array<char, 11>;

PaddedName Padded(std::string_view s) {
  PaddedName out;
  out.fill(' ');
  const std::size_t dot = s.find('.');
  auto put = [&out](std::string_view part, std::size_t at, std::size_t width) {
    for (std::size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(at + i),
                  out.begin() + static_cast<std::ptrdiff_t>(at + width), '?');
        return;
      }
      out[at + i] = Upper(part[i]);
    }
  };
  put(s.substr(0, dot), 0, 8);
  if (dot != std::string_view::npos) put(s.substr(dot + 1), 8, 3);
  return out;
}

// DOS's wildcard match of an 8.3 name against an 8.3 pattern.
bool WildcardMatch(const PaddedName& pattern, const PaddedName& name) {
  for (std::size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

// The drive is read-only, so are its files.
std::uint8_t ArchiveAttributes(const std::string& name) {
  const bool hidden = !name.empty() && name[0] == '.';
  return dos::kAttrArchive | dos::kAttrReadOnly | (hidden ? dos::kAttrHidden : 0);
}

std::uint8_t AttributesOf(const std::string& host_name, const struct stat& st) {
  std::uint8_t attr = 0;
  if (S_ISDIR(st.st_mode))
    attr |= dos::kAttrDirectory;
  else if (S_ISREG(st.st_mode))
    attr |= dos::kAttrArchive;
  else
    attr |= dos::kAttrSystem;  // FIFOs, sockets, devices: never an ordinary file
  if ((st.st_mode & 0222) == 0) attr |= dos::kAttrReadOnly;
  if (!host_name.empty() && host_name[0] == '.') attr |= dos::kAttrHidden;
  return attr;
}

void PutWord(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

int ErrnoToDos(int err, int not_found) {
  switch (err) {
    case ENOENT: return not_found;
    case ENOTDIR: return dos::kPathNotFound;
    case EMFILE:
    case ENFILE: return dos::kTooManyOpenFiles;
    case ENOSPC:
    case EIO:
    case EDQUOT:
    case EFBIG: return dos::kDiskWriteError;
    default: return dos::kAccessDenied;
  }
}

// "C:", ".\" and "\" prefixes name the current folder; the host uses "/".
std::pair<std::string, std::string> SplitDosPath(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.size() >= 2 && p[1] == ':') p.erase(0, 2);
  while (p.rfind("./", 0) == 0) p.erase(0, 2);
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return {".", p};
  return {slash == 0 ? "/" : p.substr(0, slash), p.substr(slash + 1)};
}

enum class Device { kNone, kCon, kPrinter, kNul };

bool IsDeviceName(std::string_view base) {
  static constexpr std::string_view kNames[] = {"CON",  "PRN",  "AUX",  "NUL",  "LPT1", "LPT2",
                                                "LPT3", "COM1", "COM2", "COM3", "COM4", "CLOCK$"};
  for (std::string_view n : kNames)
    if (base == n) return true;
  return false;
}

Device DeviceNamed(std::string_view name) {
  std::string n = UpperCase(name);
  if (!n.empty() && n.back() == ':') n.pop_back();
  if (const std::size_t dot = n.find('.'); dot != std::string::npos) n.resize(dot);
  if (n == "CON") return Device::kCon;
  if (n == "LPT1" || n == "PRN") return Device::kPrinter;
  if (n == "NUL") return Device::kNul;
  return Device::kNone;
}

}  // namespace

struct Dos::Search {
  std::string dir;
  PaddedName pattern;
  std::uint8_t mask = 0;
  std::shared_ptr<const Listing> listing;
  std::size_t next = 0;
};

// What a search found of a file: an ordinary file of this size, after that many writes.
struct Dos::Found {
  bool regular = false;
  std::uint64_t size = 0;
  std::uint64_t writes = 0;
};

struct Dos::Handle {
  Device device = Device::kNone;
  int fd = -1;
  std::optional<std::uint64_t> found_size;  // of a file opened for reading as a search found it
  std::unique_ptr<ZipEntryStream> entry;    // a file of the ZIP drive
  bool writable = false;
  bool raw = false;
  std::unique_ptr<FileReplacement> replacement;
  bool write_failed = false;
};

struct Dos::Listing {
  struct Entry {
    std::string dos_name, host_name;
    PaddedName padded;
    mutable Found found;  // as the last search that matched it saw it
  };
  std::vector<Entry> entries;
  std::unordered_map<std::string, std::size_t> by_dos_name;
  struct stat folder {};  // as it was when listed
};

namespace {

bool SameFolderState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_size == b.st_size;
}

// Gives each host name its DOS name in turn. The smallest free number is found without trying
// the numbers again that an earlier name already used up: every alias with the same kept base,
// number width and extension is the same text, so one counter per such space of names remembers
// how far that space is taken. Names only ever become taken, so the result is the same as
// trying 1, 2, ... for each name, in time near the folder's size.
class AliasTable {
 public:
  // `natives`: each host name's native 8.3 form or empty; `taken`: the names given so far.
  AliasTable(const std::vector<std::string>& natives,
             const std::unordered_map<std::string, std::size_t>& taken, std::uint64_t& tries)
      : natives_(natives), taken_(taken), tries_(tries) {}

  std::string NewAlias(const std::string& host) {
    if (!native_made_) {  // most folders need no alias: the set is made for the first one
      native_made_ = true;
      for (const auto& n : natives_)
        if (!n.empty()) native_.insert(n);
    }
    const AliasShape shape = ShapeOf(host);
    std::uint32_t low = 1;
    for (std::size_t digits = 1; digits <= 9; ++digits, low *= 10) {
      const std::uint32_t high = low * 10 - 1;
      std::string space = shape.base.substr(0, KeptBase(digits));
      space += '/';
      space += static_cast<char>('0' + digits);
      space += shape.ext;
      std::uint32_t& next = next_[space];
      if (next < low) next = low;
      while (next <= high) {
        std::string candidate = MakeAlias(shape, next++);
        ++tries_;
        if (!native_.count(candidate) && !taken_.count(candidate)) return candidate;
      }
    }
    return shape.base + "~" + shape.ext;  // a thousand million names of one shape: unreachable
  }

 private:
  const std::vector<std::string>& natives_;
  const std::unordered_map<std::string, std::size_t>& taken_;
  std::uint64_t& tries_;
  bool native_made_ = false;
  std::unordered_set<std::string> native_;
  std::unordered_map<std::string, std::uint32_t> next_;
};

}  // namespace

// The folder's DOS names, in the host's directory order: native 8.3 names where the host name
// has one, aliases for the others (and for a second host name with the same 8.3 form).
std::shared_ptr<Dos::Listing> Dos::ListFolder(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return nullptr;
  std::vector<std::string> hosts;
  while (dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") hosts.emplace_back(name);
  }
  closedir(d);
  return NameAll(std::move(hosts));
}

std::shared_ptr<Dos::Listing> Dos::NameAll(std::vector<std::string> hosts) {
  ++stats_.listings;
  auto listing = std::make_shared<Listing>();
  listing->entries.reserve(hosts.size());
  listing->by_dos_name.reserve(hosts.size());
  std::vector<std::string> natives(hosts.size());
  for (std::size_t i = 0; i < hosts.size(); ++i) natives[i] = NativeDosName(hosts[i]);
  AliasTable aliases(natives, listing->by_dos_name, stats_.alias_tries);
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    std::string& h = hosts[i];
    std::string n = natives[i];
    const std::size_t index = listing->entries.size();
    if (n.empty() || !listing->by_dos_name.try_emplace(n, index).second) {
      n = aliases.NewAlias(h);
      listing->by_dos_name.emplace(n, index);
    }
    const PaddedName padded = Padded(n);
    listing->entries.push_back({std::move(n), std::move(h), padded, {}});
  }
  return listing;
}

// The folder is listed again only when it may have changed: when its time stamp moved or a
// file was created, renamed or deleted through DOS.
std::shared_ptr<const Dos::Listing> Dos::CurrentListing(const std::string& dir) {
  if (archive_) return dir == "." ? archive_listing_ : nullptr;
  struct stat folder;
  if (stat(dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return nullptr;
  auto& cached = listings_[dir];
  if (!cached || !SameFolderState(cached->folder, folder)) {
    auto listing = ListFolder(dir);
    if (listing) listing->folder = folder;
    cached = std::move(listing);
  }
  return cached;
}

void Dos::FolderChanged(std::string_view dos_name) {
  // Searches under way keep the listing they started with.
  listings_.erase(SplitDosPath(dos_name).first);
}

Dos::Dos(Keyboard& keyboard, AnsiConsole& ansi, MachineServices& services)
    : keyboard_(keyboard),
      ansi_(ansi),
      services_(services),
      printer_(std::make_unique<Printer>(&services)) {}
Dos::~Dos() = default;

void Dos::MountArchive(std::unique_ptr<ZipDrive> drive) {
  archive_ = std::move(drive);
  listings_.clear();
  std::vector<std::string> names;
  for (const auto& e : archive_->entries()) names.push_back(e.name);
  archive_listing_ = NameAll(std::move(names));
}

int Dos::ArchiveEntry(std::string_view dos_name, std::size_t& entry) {
  auto [dir, name] = SplitDosPath(dos_name);
  if (dir != ".") return dos::kPathNotFound;
  auto it = archive_listing_->by_dos_name.find(UpperCase(name));
  if (it == archive_listing_->by_dos_name.end()) return dos::kFileNotFound;
  entry = it->second;
  return dos::kOk;
}

std::string Dos::HostPath(std::string_view dos_name, Found* found) {
  auto [dir, name] = SplitDosPath(dos_name);
  const std::string upper = UpperCase(name);
  auto lookup = [&](const std::shared_ptr<const Listing>& listing) -> const std::string* {
    if (!listing) return nullptr;
    auto it = listing->by_dos_name.find(upper);
    if (it == listing->by_dos_name.end()) return nullptr;
    const Listing::Entry& entry = listing->entries[it->second];
    if (found != nullptr) *found = entry.found;
    return &entry.host_name;
  };
  // The names of the last listing are taken as they are; a name not among them may be new.
  auto cached = listings_.find(dir);
  if (cached != listings_.end() && cached->second)
    if (const std::string* host = lookup(cached->second)) return dir + "/" + *host;
  if (const std::string* host = lookup(CurrentListing(dir))) return dir + "/" + *host;
  return dir + "/" + name;
}

int Dos::FindFirst(std::string_view pattern, std::uint8_t attr_mask) {
  if (dta_ == nullptr) return dos::kInvalidFunction;
  auto [dir, name] = SplitDosPath(pattern);
  auto search = std::make_unique<Search>();
  search->dir = dir;
  search->pattern = Padded(name);
  search->mask = attr_mask;
  search->listing = CurrentListing(dir);
  if (!search->listing) return dos::kPathNotFound;
  // The search's number lives in the area's reserved bytes, as DOS keeps its state there.
  const std::uint32_t id = next_search_id_++;
  constexpr std::uint32_t kKeptSearches = 16;
  if (id >= kKeptSearches) searches_.erase(id - kKeptSearches);
  std::memset(dta_, 0, dos::kDtaBytes);
  std::memcpy(dta_, "PCSR", 4);
  std::memcpy(dta_ + 4, &id, sizeof id);
  searches_[id] = std::move(search);
  const int rc = FindNext();
  return rc == dos::kNoMoreFiles ? dos::kFileNotFound : rc;
}

int Dos::FindNext() {
  if (dta_ == nullptr || std::memcmp(dta_, "PCSR", 4) != 0) return dos::kNoMoreFiles;
  std::uint32_t id = 0;
  std::memcpy(&id, dta_ + 4, sizeof id);
  auto found = searches_.find(id);
  if (found == searches_.end()) return dos::kNoMoreFiles;
  Search& s = *found->second;
  // Hidden, system and directory entries are found only when the mask asks for them.
  const std::uint8_t special = dos::kAttrHidden | dos::kAttrSystem | dos::kAttrDirectory;
  while (s.next < s.listing->entries.size()) {
    const std::size_t index = s.next++;
    const Listing::Entry& e = s.listing->entries[index];
    const std::string& dos_name = e.dos_name;
    const std::string& host = e.host_name;
    const PaddedName& padded = e.padded;
    if (!WildcardMatch(s.pattern, padded)) continue;
    std::uint8_t attr = 0;
    std::time_t mtime = 0;
    std::uint64_t file_size = 0;
    if (archive_) {
      attr = ArchiveAttributes(host);
      mtime = archive_->entries()[index].mtime;
      file_size = archive_->entries()[index].size;
    } else {
      struct stat st;
      if (stat((s.dir + "/" + host).c_str(), &st) != 0) continue;
      attr = AttributesOf(host, st);
      mtime = st.st_mtime;
      file_size = static_cast<std::uint64_t>(st.st_size);
      e.found = {S_ISREG(st.st_mode), file_size, writes_};
    }
    if ((attr & special & ~s.mask) != 0) continue;
    std::tm tm{};
    localtime_r(&mtime, &tm);
    dta_[dos::kDtaAttr] = attr;
    PutWord(dta_ + dos::kDtaTime,
            static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2)));
    PutWord(dta_ + dos::kDtaDate, static_cast<std::uint16_t>((std::max(tm.tm_year - 80, 0) << 9) |
                                                             ((tm.tm_mon + 1) << 5) | tm.tm_mday));
    const std::uint32_t size =
        file_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(file_size);
    std::memcpy(dta_ + dos::kDtaSize, &size, sizeof size);
    std::memset(dta_ + dos::kDtaName, 0, 13);
    std::memcpy(dta_ + dos::kDtaName, dos_name.data(), std::min<std::size_t>(dos_name.size(), 12));
    return dos::kOk;
  }
  return dos::kNoMoreFiles;
}

int Dos::NewHandle(std::unique_ptr<Handle> h, int& handle) {
  for (int n = kFirstHandle; n < kHandleLimit; ++n) {
    if (handles_.count(n)) continue;
    handles_[n] = std::move(h);
    handle = n;
    return dos::kOk;
  }
  if (h->fd >= 0) close(h->fd);
  return dos::kTooManyOpenFiles;
}

Dos::Handle* Dos::Find(int handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : it->second.get();
}

int Dos::Open(std::string_view name, OpenMode mode, int& handle) {
  auto h = std::make_unique<Handle>();
  h->writable = mode != OpenMode::kRead;
  if (Device d = DeviceNamed(name); d != Device::kNone) {
    h->device = d;
    return NewHandle(std::move(h), handle);
  }
  if (archive_) {
    std::size_t entry = 0;
    if (const int rc = ArchiveEntry(name, entry); rc != dos::kOk) return rc;
    if (h->writable) return dos::kWriteProtected;
    int rc = dos::kOk;
    h->entry = archive_->OpenEntry(entry, rc);
    if (!h->entry) return rc;
    return NewHandle(std::move(h), handle);
  }
  Found found;
  const std::string path = HostPath(name, &found);
  // Never block on a FIFO or a device that happens to carry a matching name.
  const int flags = (mode == OpenMode::kRead    ? O_RDONLY
                     : mode == OpenMode::kWrite ? O_WRONLY
                                                : O_RDWR);
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    struct stat dir_st;
    const bool dir_ok =
        stat(SplitDosPath(name).first.c_str(), &dir_st) == 0 && S_ISDIR(dir_st.st_mode);
    return ErrnoToDos(err, dir_ok ? dos::kFileNotFound : dos::kPathNotFound);
  }
  // A file that a search has just found ordinary is read without asking again, its type here
  // and its size in a look at its tail: one call less each for every file of the catalogue.
  // Should it have been swapped for a FIFO or a device since, O_NONBLOCK still keeps a read
  // from waiting; should it have shrunk, a tail read gives only the bytes it still has.
  struct stat st;
  if ((h->writable || !found.regular) &&
      (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (h->writable && (st.st_mode & 0222) == 0))) {
    close(fd);
    return dos::kAccessDenied;
  }
  // A write through DOS since the search may have changed any file's size.
  if (!h->writable && found.regular && found.writes == writes_) h->found_size = found.size;
  // O_NONBLOCK stays: it changes nothing for a regular file, and clearing it costs two calls.
  h->fd = fd;
  return NewHandle(std::move(h), handle);
}

int Dos::TakeCreateFailure() {
  const int code = fail_create_;
  fail_create_ = 0;
  return code;
}

int Dos::Create(std::string_view name, int& handle) {
  if (const int code = TakeCreateFailure(); code != 0) return code;
  auto h = std::make_unique<Handle>();
  h->writable = true;
  if (Device d = DeviceNamed(name); d != Device::kNone) {
    h->device = d;
    return NewHandle(std::move(h), handle);
  }
  if (archive_) return dos::kWriteProtected;
  const std::string path = HostPath(name);
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0))
    return dos::kAccessDenied;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return ErrnoToDos(errno, dos::kPathNotFound);
  FolderChanged(name);
  h->fd = fd;
  return NewHandle(std::move(h), handle);
}

int Dos::CreateReplacing(std::string_view name, int& handle) {
  if (DeviceNamed(name) != Device::kNone) return Create(name, handle);
  if (const int code = TakeCreateFailure(); code != 0) return code;
  auto h = std::make_unique<Handle>();
  h->writable = true;
  h->replacement = std::make_unique<FileReplacement>();
  if (const int err = h->replacement->Begin(HostPath(name)); err != 0)
    return ErrnoToDos(err, dos::kPathNotFound);
  return NewHandle(std::move(h), handle);
}

int Dos::Read(int handle, void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  Handle* h = Find(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->device != Device::kNone) return dos::kOk;  // devices give no input here
  if (h->entry) return h->entry->Read(buffer, count, got);
  while (got < count) {
    const ssize_t n = read(h->fd, static_cast<char*>(buffer) + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return dos::kAccessDenied;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return dos::kOk;
}

int Dos::WriteFile(Handle& h, const void* data, std::size_t count) {
  if (fail_write_ != 0) {
    if (fail_write_after_ == 0) {
      const int code = fail_write_;
      fail_write_ = 0;
      h.write_failed = true;
      return code;
    }
    --fail_write_after_;
  }
  if (h.replacement) {
    h.replacement->Append(std::string_view(static_cast<const char*>(data), count));
    return dos::kOk;
  }
  ++writes_;
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = write(h.fd, static_cast<const char*>(data) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      h.write_failed = true;
      return dos::kDiskWriteError;
    }
    done += static_cast<std::size_t>(n);
  }
  return dos::kOk;
}

int Dos::Write(int handle, const void* data, std::size_t count) {
  Handle* h = Find(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (!h->writable) return dos::kAccessDenied;
  const char* bytes = static_cast<const char*>(data);
  switch (h->device) {
    case Device::kNone: return h->entry ? dos::kWriteProtected : WriteFile(*h, data, count);
    case Device::kNul: return dos::kOk;
    case Device::kPrinter: return printer_->Write(std::string_view(bytes, count));
    case Device::kCon: {
      services_.CheckBreak();
      std::string_view text(bytes, count);
      // In cooked mode DOS stops a console write at the end-of-file mark.
      if (!h->raw) text = text.substr(0, text.find('\x1a'));
      ansi_.Write(text);
      return dos::kOk;
    }
  }
  return dos::kInvalidHandle;
}

int Dos::Close(int handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return dos::kInvalidHandle;
  std::unique_ptr<Handle> h = std::move(it->second);
  handles_.erase(it);
  if (h->device == Device::kPrinter) return printer_->Flush();
  int rc = dos::kOk;
  if (h->writable && (h->fd >= 0 || h->replacement) && fail_write_ != 0 && fail_write_after_ == 0) {
    rc = fail_write_;
    fail_write_ = 0;
  }
  if (h->replacement) {
    ++writes_;
    // An incomplete content is dropped with the handle; the earlier file stays.
    if (rc != dos::kOk || h->write_failed) return rc != dos::kOk ? rc : dos::kDiskWriteError;
    if (const int err = h->replacement->Commit(); err != 0)
      return ErrnoToDos(err, dos::kPathNotFound);
    return dos::kOk;
  }
  if (h->fd < 0) return dos::kOk;
  if (close(h->fd) != 0 && h->writable) rc = dos::kDiskWriteError;
  return rc;
}

int Dos::Seek(int handle, std::int64_t offset, int origin, std::int64_t& position) {
  Handle* h = Find(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->entry) {
    const std::int64_t base = origin == 0   ? 0
                              : origin == 1 ? static_cast<std::int64_t>(h->entry->position())
                                            : static_cast<std::int64_t>(h->entry->size());
    if (base + offset < 0) return dos::kInvalidFunction;
    h->entry->Seek(static_cast<std::uint64_t>(base + offset));
    position = base + offset;
    return dos::kOk;
  }
  if (h->fd < 0) {
    position = 0;
    return dos::kOk;
  }
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  const off_t pos = lseek(h->fd, static_cast<off_t>(offset), whence);
  if (pos < 0) return dos::kInvalidFunction;
  position = pos;
  return dos::kOk;
}

int Dos::ReadTail(int handle, void* buffer, std::size_t count, std::size_t& got,
                  std::uint64_t& size) {
  got = 0;
  size = 0;
  Handle* h = Find(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->device != Device::kNone) return dos::kOk;
  if (h->entry) {
    ZipEntryStream& e = *h->entry;
    size = e.size();
    if (size > ZipEntryStream::kTailReachBytes) return dos::kOk;
    const std::uint64_t back = e.position();
    e.Seek(size - std::min<std::uint64_t>(count, size));
    int rc = e.Read(buffer, count, got);
    std::size_t none = 0;
    if (rc == dos::kOk) rc = e.Read(buffer, 0, none);  // at the end: the entry keeps its tail
    e.Seek(back);
    return rc;
  }
  if (h->fd < 0) return dos::kOk;
  if (h->found_size) {
    size = *h->found_size;
  } else {
    struct stat st;
    if (fstat(h->fd, &st) != 0) return dos::kAccessDenied;
    size = static_cast<std::uint64_t>(st.st_size);
  }
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, size));
  if (want == 0) return dos::kOk;
  for (;;) {
    const ssize_t n = pread(h->fd, buffer, want, static_cast<off_t>(size - want));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return dos::kAccessDenied;
    got = static_cast<std::size_t>(n);
    return dos::kOk;
  }
}

int Dos::GetAttributes(std::string_view name, std::uint8_t& attr) {
  if (archive_) {
    std::size_t entry = 0;
    if (const int rc = ArchiveEntry(name, entry); rc != dos::kOk) return rc;
    attr = ArchiveAttributes(archive_listing_->entries[entry].host_name);
    return dos::kOk;
  }
  const std::string path = HostPath(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return ErrnoToDos(errno, dos::kFileNotFound);
  attr = AttributesOf(SplitDosPath(name).second, st);
  return dos::kOk;
}

int Dos::Rename(std::string_view from, std::string_view to) {
  if (archive_) return dos::kWriteProtected;
  const std::string target = HostPath(to);
  struct stat st;
  if (stat(target.c_str(), &st) == 0) return dos::kAccessDenied;
  return Replace(from, to);
}

int Dos::Replace(std::string_view from, std::string_view to) {
  if (archive_) return dos::kWriteProtected;
  const int rc = rename(HostPath(from).c_str(), HostPath(to).c_str());
  const int err = errno;
  FolderChanged(from);
  FolderChanged(to);
  return rc != 0 ? ErrnoToDos(err, dos::kFileNotFound) : dos::kOk;
}

int Dos::Delete(std::string_view name) {
  if (archive_) return dos::kWriteProtected;
  const std::string path = HostPath(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return ErrnoToDos(errno, dos::kFileNotFound);
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) return dos::kAccessDenied;
  const int rc = unlink(path.c_str());
  const int err = errno;
  FolderChanged(name);
  return rc != 0 ? ErrnoToDos(err, dos::kFileNotFound) : dos::kOk;
}

int Dos::GetDeviceInfo(int handle, std::uint16_t& info) {
  Handle* h = Find(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->device == Device::kNone) {
    info = 0x0002;  // drive C, not a device
    return dos::kOk;
  }
  info = dos::kDevIsDevice | (h->raw ? dos::kDevRaw : 0);
  if (h->device == Device::kCon) info |= 0x03;  // standard input and output
  if (h->device == Device::kNul) info |= 0x04;
  return dos::kOk;
}

int Dos::SetDeviceInfo(int handle, std::uint16_t info) {
  Handle* h = Find(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->device == Device::kNone) return dos::kInvalidFunction;
  h->raw = (info & dos::kDevRaw) != 0;
  return dos::kOk;
}

void Dos::FlushKeyboard() {
  // Keys typed ahead may still wait in the host's queue; on a PC they would be in the buffer.
  // Bounded, so that a host that never stops sending cannot hold the program here.
  for (int round = 0; round < 16; ++round) {
    services_.TakeInput();
    const bool took_nothing = keyboard_.Empty();
    keyboard_.Flush();
    if (took_nothing) break;
  }
}

}  // namespace pc
