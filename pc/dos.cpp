/*
 * Answers DOS-style file calls with DOS error codes, sending each to the mounted drive, the
 * console, the printer or nowhere. Open and the create calls sort out device names first, then put
 * a Handle in a numbered table that the later calls look up. Directory searches live in a second
 * table, and the caller's transfer area carries only a tag and the search number, so FindNext
 * depends on what FindFirst left there. Replacing the drive leaves both tables as they are.
 */
#include "pc/dos.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "pc/ansi_console.h"
#include "pc/host_drive.h"
#include "pc/keyboard.h"
#include "pc/printer.h"
#include "pc/services.h"
#include "pc/zip_drive.h"

namespace pc {
namespace {

// Numbers 0-4 are DOS's standard handles, so a program gets 5 to 19 here, 15 at once.
constexpr int kFirstHandle = 5;
constexpr int kHandleLimit = 20;  // DOS's default FILES= per program

// Low byte first, whatever the host's byte order.
void PutWord(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

enum class Device { kNone, kCon, kPrinter, kNul };

// Case, one trailing colon and everything from the first dot are ignored: "prn:" gives PRN and
// "nul.txt" gives NUL, so neither reaches the drive.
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

// The name list is fetched once and shared, and `next` is the index of the first entry not yet
// looked at, so a search resumes where the last call stopped.
struct Dos::Search {
  std::string dir;
  PaddedName pattern;
  std::uint8_t mask = 0;
  std::shared_ptr<const FolderNames> names;
  std::size_t next = 0;
};

// Either `device` is set and `file` is null, or `device` is kNone and `file` holds the open file.
// `raw` matters only for console writes.
struct Dos::Handle {
  Device device = Device::kNone;
  std::unique_ptr<DriveFile> file;  // when no device
  bool writable = false;
  bool raw = false;
};

Dos::Dos(Keyboard& keyboard, AnsiConsole& ansi, MachineServices& services)
    : keyboard_(keyboard),
      ansi_(ansi),
      services_(services),
      drive_(std::make_unique<HostDrive>()),
      printer_(std::make_unique<Printer>(&services)) {}
Dos::~Dos() = default;

void Dos::Mount(std::unique_ptr<Drive> drive) { drive_ = std::move(drive); }

void Dos::MountArchive(std::unique_ptr<ZipDrive> drive) { Mount(std::move(drive)); }

int Dos::FindFirst(std::string_view pattern, std::uint8_t attr_mask) {
  if (dta_ == nullptr) return dos::kInvalidFunction;
  auto [dir, name] = SplitDosPath(pattern);
  auto search = std::make_unique<Search>();
  search->dir = dir;
  search->pattern = Padded(name);
  search->mask = attr_mask;
  search->names = drive_->Folder(dir);
  if (!search->names) return drive_->FolderError(dir);
  // The search's number lives in the area's reserved bytes, as DOS keeps its state there.
  const std::uint32_t id = next_search_id_++;
  constexpr std::uint32_t kKeptSearches = 16;
  // Programs do not announce the end of a search, so old ones are dropped by age: starting number
  // 20 erases number 4 and leaves 5 to 20. A FindNext on an erased number reports no more files.
  if (id >= kKeptSearches) searches_.erase(id - kKeptSearches);
  std::memset(dta_, 0, dos::kDtaBytes);
  std::memcpy(dta_, "PCSR", 4);
  std::memcpy(dta_ + 4, &id, sizeof id);
  searches_[id] = std::move(search);
  // The first match comes from the same code as the later ones; only the error for an empty result
  // differs.
  const int rc = FindNext();
  return rc == dos::kNoMoreFiles ? dos::kFileNotFound : rc;
}

int Dos::FindNext() {
  // Without the tag the next four bytes are not a search number, as when the program has reused
  // the area.
  if (dta_ == nullptr || std::memcmp(dta_, "PCSR", 4) != 0) return dos::kNoMoreFiles;
  std::uint32_t id = 0;
  std::memcpy(&id, dta_ + 4, sizeof id);
  auto found = searches_.find(id);
  if (found == searches_.end()) return dos::kNoMoreFiles;
  Search& s = *found->second;
  // Hidden, system and directory entries are found only when the mask asks for them.
  const std::uint8_t special = dos::kAttrHidden | dos::kAttrSystem | dos::kAttrDirectory;
  while (s.next < s.names->entries.size()) {
    // Advanced before the tests, so an entry that is skipped or returned is not looked at again.
    const std::size_t index = s.next++;
    const FolderNames::Entry& e = s.names->entries[index];
    if (!WildcardMatch(s.pattern, e.padded)) continue;
    Drive::Found file;
    if (!drive_->Describe(s.dir, *s.names, index, file)) continue;
    // Leaves the special bits the entry has and the mask lacks: a directory is skipped unless the
    // mask has the directory bit. Other bits, such as read-only, do not hide an entry.
    if ((file.attr & special & ~s.mask) != 0) continue;
    std::tm tm{};
    localtime_r(&file.mtime, &tm);
    dta_[dos::kDtaAttr] = file.attr;
    // Hours, minutes and two-second units share 16 bits: 13:45:30 gives 26624 + 1440 + 15 = 28079.
    PutWord(dta_ + dos::kDtaTime,
            static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2)));
    // The year counts from 1980 and earlier ones become 1980. 5 March 2024 has tm_year 124, so it
    // gives 44 * 512 + 3 * 32 + 5 = 22629.
    PutWord(dta_ + dos::kDtaDate, static_cast<std::uint16_t>((std::max(tm.tm_year - 80, 0) << 9) |
                                                             ((tm.tm_mon + 1) << 5) | tm.tm_mday));
    // The area has four bytes for the size, so a larger file shows the highest value rather than a
    // wrapped one.
    const std::uint32_t size =
        file.size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(file.size);
    std::memcpy(dta_ + dos::kDtaSize, &size, sizeof size);
    // Thirteen bytes are cleared and at most twelve copied, so the name keeps its ending zero.
    std::memset(dta_ + dos::kDtaName, 0, 13);
    std::memcpy(dta_ + dos::kDtaName, e.dos_name.data(),
                std::min<std::size_t>(e.dos_name.size(), 12));
    return dos::kOk;
  }
  return dos::kNoMoreFiles;
}

// Gives out the lowest free number. When none is free, `handle` is untouched and the Handle is
// destroyed on return, together with its file.
int Dos::NewHandle(std::unique_ptr<Handle> h, int& handle) {
  for (int n = kFirstHandle; n < kHandleLimit; ++n) {
    if (handles_.count(n)) continue;
    handles_[n] = std::move(h);
    handle = n;
    return dos::kOk;
  }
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
  if (const int rc = drive_->Open(name, mode, h->file); rc != dos::kOk) return rc;
  return NewHandle(std::move(h), handle);
}

int Dos::Create(std::string_view name, int& handle) {
  auto h = std::make_unique<Handle>();
  h->writable = true;
  if (Device d = DeviceNamed(name); d != Device::kNone) {
    h->device = d;
    return NewHandle(std::move(h), handle);
  }
  if (const int rc = drive_->Create(name, h->file); rc != dos::kOk) return rc;
  return NewHandle(std::move(h), handle);
}

int Dos::CreateReplacing(std::string_view name, int& handle) {
  // A device has nothing to replace, so it takes the plain path.
  if (DeviceNamed(name) != Device::kNone) return Create(name, handle);
  auto h = std::make_unique<Handle>();
  h->writable = true;
  if (const int rc = drive_->CreateReplacing(name, h->file); rc != dos::kOk) return rc;
  return NewHandle(std::move(h), handle);
}

int Dos::Read(int handle, void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  Handle* h = Find(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->device != Device::kNone) return dos::kOk;  // devices give no input here
  return h->file->Read(buffer, count, got);
}

int Dos::Write(int handle, const void* data, std::size_t count) {
  Handle* h = Find(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  // Checked before the device, so even NUL opened for reading refuses a write.
  if (!h->writable) return dos::kAccessDenied;
  const char* bytes = static_cast<const char*>(data);
  switch (h->device) {
    case Device::kNone: return h->file->Write(data, count);
    case Device::kNul: return dos::kOk;
    case Device::kPrinter: return printer_->Write(std::string_view(bytes, count));
    case Device::kCon: {
      services_.CheckBreak();
      // In cooked mode "AB", 1A hex, "C" shows only "AB"; with no mark, find gives npos and the
      // whole text stays.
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
  // Taken out of the table before the flush or close, so the number is free again even when that
  // reports an error.
  handles_.erase(it);
  if (h->device == Device::kPrinter) return printer_->Flush();
  return h->file ? h->file->Close() : dos::kOk;
}

int Dos::Seek(int handle, std::int64_t offset, int origin, std::int64_t& position) {
  Handle* h = Find(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  // A device has no position; the call succeeds and reports 0.
  if (!h->file) {
    position = 0;
    return dos::kOk;
  }
  return h->file->Seek(offset, origin, position);
}

int Dos::ReadTail(int handle, void* buffer, std::size_t count, std::size_t& got,
                  std::uint64_t& size) {
  got = 0;
  size = 0;
  Handle* h = Find(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  // For a device both `got` and `size` stay 0.
  if (!h->file) return dos::kOk;
  return h->file->ReadTail(buffer, count, got, size);
}

int Dos::GetAttributes(std::string_view name, std::uint8_t& attr) {
  return drive_->GetAttributes(name, attr);
}

int Dos::Rename(std::string_view from, std::string_view to) { return drive_->Rename(from, to); }

int Dos::Replace(std::string_view from, std::string_view to) { return drive_->Replace(from, to); }

int Dos::Delete(std::string_view name) { return drive_->Delete(name); }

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
  // Of the word passed in only the raw bit is kept; the others are ignored.
  h->raw = (info & dos::kDevRaw) != 0;
  return dos::kOk;
}

void Dos::FlushKeyboard() {
  // Keys typed ahead may still wait in the host's queue; on a PC they would be in the buffer.
  // Bounded, so that a host that never stops sending cannot hold the program here.
  for (int round = 0; round < 16; ++round) {
    services_.TakeInput();
    // Noted before the flush, which would hide whether anything had come. If the host delivers
    // keys in two batches, the third round finds nothing and ends the loop.
    const bool took_nothing = keyboard_.Empty();
    keyboard_.Flush();
    if (took_nothing) break;
  }
}

}  // namespace pc
