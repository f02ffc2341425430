// DOS services over a drive (the host's folders, or a ZIP archive): directory search with the disk
// transfer area, files and devices with DOS error codes, the "con" device in front of the ANSI
// console driver, the printer LPT1, the keyboard flush and the multiplex installation check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "pc/dos_codes.h"
#include "pc/drive.h"
#include "pc/printer.h"

namespace pc {

class AnsiConsole;
class Keyboard;
class MachineServices;
class ZipDrive;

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

  // Once, before any file is opened: files come from `drive` instead of the host's folders.
  // An archive's drive is read-only: searches find its entries, opens read them; creating,
  // writing, renaming and deleting fail with 19 (write-protected). Other folders are not found.
  void Mount(std::unique_ptr<Drive> drive);
  void MountArchive(std::unique_ptr<ZipDrive> drive);

  // INT 2Fh, AX=1A00h: the ANSI console driver's installation check; returns AL (FFh: installed).
  std::uint8_t AnsiInstallCheck() const { return 0xFF; }

  Printer& printer() { return *printer_; }

  // Tests and benchmarks: how often a folder was listed, and how many aliases were tried.
  const Drive::ListingStats& listing_stats() const { return drive_->listing_stats(); }

 private:
  struct Search;
  struct Handle;
  Handle* Find(int handle);
  int NewHandle(std::unique_ptr<Handle> h, int& handle);

  Keyboard& keyboard_;
  AnsiConsole& ansi_;
  MachineServices& services_;
  std::uint8_t* dta_ = nullptr;
  std::map<std::uint32_t, std::unique_ptr<Search>> searches_;  // the latest few
  std::uint32_t next_search_id_ = 0;
  std::unique_ptr<Drive> drive_;  // before the handles: they read from it to the end
  std::map<int, std::unique_ptr<Handle>> handles_;
  std::unique_ptr<Printer> printer_;
};

}  // namespace pc
