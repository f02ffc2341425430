// DOS services over the host: directory search with the disk transfer area, files and devices
// with DOS error codes, the "con" device in front of the ANSI console driver, the printer LPT1,
// the keyboard flush and the multiplex installation check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pc/dos_codes.h"
#include "pc/printer.h"

namespace pc {

class AnsiConsole;
class Keyboard;
class MachineServices;
class ZipDrive;

enum class OpenMode { kRead, kWrite, kReadWrite };

class Dos {
 public:
  // "con" writes go to `ansi`; the keyboard flush takes the host's input through `services`.
  Dos(Keyboard& keyboard, AnsiConsole& ansi, MachineServices& services);
  ~Dos();

  // 1Ah, 4Eh, 4Fh. The pattern is a DOS path such as ".\*.ANS"; it matches the ordinary files of
  // that folder whose extension is the pattern's, without regard to case. Hidden host files
  // (a leading full stop), directories, FIFOs, sockets and devices are never found with mask 0.
  // Host names that are no valid 8.3 name get a short form; Open finds the host file by it.
  void SetDta(std::uint8_t* area) { dta_ = area; }
  int FindFirst(std::string_view pattern, std::uint8_t attr_mask);
  int FindNext();

  // 3Dh, 3Ch, 3Fh, 40h, 3Eh, 42h. Names are DOS names; "CON", "LPT1", "PRN" and "NUL" are
  // devices. A host file without write permission is read-only: creating or writing it fails
  // with 5, for root too.
  int Open(std::string_view name, OpenMode mode, int& handle);
  int Create(std::string_view name, int& handle);
  // 3Ch for a file whose earlier content must survive a failed write: what is written reaches
  // the file only at the close, whole (see FileReplacement). A close after a failed write, or
  // no close at all, leaves the earlier file as it was.
  int CreateReplacing(std::string_view name, int& handle);
  int Read(int handle, void* buffer, std::size_t count, std::size_t& got);
  int Write(int handle, const void* data, std::size_t count);
  int Close(int handle);
  int Seek(int handle, std::int64_t offset, int origin, std::int64_t& position);  // origin 0-2
  // The last `count` bytes of a file (fewer when it is shorter) and its size, without moving
  // the file pointer: a look at a record at the end costs one read, and the size when no search
  // has just found the file (DOS, too, takes the size from the directory entry).
  int ReadTail(int handle, void* buffer, std::size_t count, std::size_t& got, std::uint64_t& size);

  // 43h, 56h, 41h; and the host's atomic replace, which DOS lacks (56h refuses an existing
  // target): `to` is replaced by `from` in one step.
  int GetAttributes(std::string_view name, std::uint8_t& attr);
  int Rename(std::string_view from, std::string_view to);
  int Replace(std::string_view from, std::string_view to);
  int Delete(std::string_view name);

  // 4400h, 4401h: only a device's raw bit can be changed.
  int GetDeviceInfo(int handle, std::uint16_t& info);
  int SetDeviceInfo(int handle, std::uint16_t info);

  // 0Ch with no read: the keys waiting in the buffer are dropped.
  void FlushKeyboard();

  // Once, before any file is opened: the current folder becomes the archive's read-only drive:
  // searches find its entries, opens read them; creating, writing, renaming and deleting fail with
  // 19 (write-protected). Other folders are not found (3).
  void MountArchive(std::unique_ptr<ZipDrive> drive);

  // INT 2Fh, AX=1A00h: the ANSI console driver's installation check; returns AL (FFh: installed).
  std::uint8_t AnsiInstallCheck() const { return 0xFF; }

  // Tests: the next create, or the write after `writes_before` more successful writes to a file,
  // fails with `code`.
  void FailNextCreate(int code) { fail_create_ = code; }
  void FailWrite(int code, int writes_before = 0) {
    fail_write_ = code;
    fail_write_after_ = writes_before;
  }

  Printer& printer() { return *printer_; }

  // Tests and benchmarks: how often a folder was listed, and how many aliases were tried.
  struct ListingStats {
    std::uint64_t listings = 0;
    std::uint64_t alias_tries = 0;
  };
  const ListingStats& listing_stats() const { return stats_; }

 private:
  struct Search;
  struct Handle;
  struct Listing;
  Handle* Find(int handle);
  struct Found;
  std::string HostPath(std::string_view dos_name, Found* found = nullptr);
  std::shared_ptr<Listing> ListFolder(const std::string& dir);
  std::shared_ptr<Listing> NameAll(std::vector<std::string> hosts);
  int ArchiveEntry(std::string_view dos_name, std::size_t& entry);
  std::shared_ptr<const Listing> CurrentListing(const std::string& dir);
  void FolderChanged(std::string_view dos_name);
  int NewHandle(std::unique_ptr<Handle> h, int& handle);
  int TakeCreateFailure();
  int WriteFile(Handle& h, const void* data, std::size_t count);

  Keyboard& keyboard_;
  AnsiConsole& ansi_;
  MachineServices& services_;
  std::uint8_t* dta_ = nullptr;
  std::map<std::uint32_t, std::unique_ptr<Search>> searches_;  // the latest few
  std::uint32_t next_search_id_ = 0;
  std::unique_ptr<ZipDrive> archive_;  // before the handles: they read from it to the end
  std::shared_ptr<const Listing> archive_listing_;
  std::map<int, std::unique_ptr<Handle>> handles_;
  std::unordered_map<std::string, std::shared_ptr<const Listing>> listings_;  // by folder
  ListingStats stats_;
  std::uint64_t writes_ = 0;  // file contents DOS has changed: a size a search saw may be old
  std::unique_ptr<Printer> printer_;
  int fail_create_ = 0;
  int fail_write_ = 0;
  int fail_write_after_ = 0;
};

}  // namespace pc
