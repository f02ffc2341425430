// A drive under DOS: where the files of the current folder come from. DOS keeps the devices,
// the handles and the searches; a drive lists folders, tells what a search finds, and opens,
// creates, renames and deletes files, each with a DOS error code. Names are DOS paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "pc/dos_names.h"

namespace pc {

enum class OpenMode { kRead, kWrite, kReadWrite };

// An open file of a drive.
class DriveFile {
 public:
  virtual ~DriveFile() = default;
  virtual int Read(void* buffer, std::size_t count, std::size_t& got) = 0;
  virtual int Write(const void* data, std::size_t count) = 0;
  virtual int Seek(std::int64_t offset, int origin, std::int64_t& position) = 0;  // origin 0-2
  // The last `count` bytes (fewer when the file is shorter) and the file's size, without moving
  // the file pointer.
  virtual int ReadTail(void* buffer, std::size_t count, std::size_t& got, std::uint64_t& size) = 0;
  // What was written is in place, or the error that kept it out.
  virtual int Close() = 0;
};

class Drive {
 public:
  virtual ~Drive() = default;

  // A folder's names as they are now, or null when it is no folder of the drive.
  virtual std::shared_ptr<const FolderNames> Folder(const std::string& dir) = 0;
  // Why `dir` gave no folder: 3, or 5 for a folder that may not be read.
  virtual int FolderError(const std::string& dir) = 0;

  // What a search shows of entry `index` of `names` (listed from `dir`); false when it has gone.
  struct Found {
    std::uint8_t attr = 0;
    std::time_t mtime = 0;
    std::uint64_t size = 0;
  };
  virtual bool Describe(const std::string& dir, const FolderNames& names, std::size_t index,
                        Found& found) = 0;

  virtual int Open(std::string_view name, OpenMode mode, std::unique_ptr<DriveFile>& file) = 0;
  virtual int Create(std::string_view name, std::unique_ptr<DriveFile>& file) = 0;
  // A file whose earlier content survives a failed write: what is written reaches it only at the
  // close, whole.
  virtual int CreateReplacing(std::string_view name, std::unique_ptr<DriveFile>& file) = 0;
  virtual int GetAttributes(std::string_view name, std::uint8_t& attr) = 0;
  virtual int Rename(std::string_view from, std::string_view to) = 0;
  virtual int Replace(std::string_view from, std::string_view to) = 0;
  virtual int Delete(std::string_view name) = 0;

  // Tests and benchmarks: how often a folder was listed, and how many aliases were tried.
  struct ListingStats {
    std::uint64_t listings = 0;
    std::uint64_t alias_tries = 0;
  };
  const ListingStats& listing_stats() const { return stats_; }

 protected:
  ListingStats stats_;
};

}  // namespace pc
