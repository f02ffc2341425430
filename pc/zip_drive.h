// A read-only drive whose files are the entries of a ZIP archive: stored and deflated entries,
// read as streams, so that only what is read is ever inflated. Its one folder is the current
// one; creating, writing, renaming and deleting fail with 19 (write-protected).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/drive.h"

struct zip;
struct zip_file;

namespace pc {

class ZipEntryStream;

class ZipDrive : public Drive {
 public:
  // The archive at `path`, or null with a message in `error` when it cannot be read as one.
  static std::unique_ptr<ZipDrive> Open(const std::string& path, std::string& error);
  ~ZipDrive() override;
  ZipDrive(const ZipDrive&) = delete;
  ZipDrive& operator=(const ZipDrive&) = delete;

  // The files at the archive's top level, in its order; folders and what is in them are left
  // out, as a search leaves out sub-directories. An archive that holds its files in one folder
  // and nothing at its top (PACK/FILE.ANS, as most are zipped today) is seen from inside that
  // folder, as after unzipping it and going in; one with a few files beside that folder (a pack
  // re-zipped by a BBS with its FILE_ID.DIZ and ad) shows them with the folder's, in the
  // archive's order, a name that clashes taking an alias.
  struct Entry {
    std::string name;  // the bytes of the entry's name as stored
    std::uint64_t size = 0;
    std::uint64_t packed_size = 0;  // as stored in the archive
    std::time_t mtime = 0;
  };
  const std::vector<Entry>& entries() const { return entries_; }

  // A stream of entry `i`, or null with a DOS error code: 23 for an entry whose checksum does
  // not match, 30 for one that cannot be read.
  std::unique_ptr<ZipEntryStream> OpenEntry(std::size_t i, int& error);

  std::shared_ptr<const FolderNames> Folder(const std::string& dir) override;
  int FolderError(const std::string&) override;
  bool Describe(const std::string& dir, const FolderNames& names, std::size_t index,
                Found& found) override;
  int Open(std::string_view name, OpenMode mode, std::unique_ptr<DriveFile>& file) override;
  int Create(std::string_view name, std::unique_ptr<DriveFile>& file) override;
  int CreateReplacing(std::string_view name, std::unique_ptr<DriveFile>& file) override;
  int GetAttributes(std::string_view name, std::uint8_t& attr) override;
  int Rename(std::string_view from, std::string_view to) override;
  int Replace(std::string_view from, std::string_view to) override;
  int Delete(std::string_view name) override;

  // Whether a look at entry `i`'s last bytes may inflate it: any entry a piece of art could be,
  // however large, but no bomb.
  bool TailInReach(std::size_t i) const;

  // Tests: bytes inflated or read out of the archive so far.
  std::uint64_t bytes_inflated() const { return bytes_inflated_; }

 private:
  friend class ZipEntryStream;
  struct Slot;
  explicit ZipDrive(zip* archive);
  // Folders, what is in them, and names that would climb out are not files of the drive.
  static bool TopLevelFile(std::string_view name);
  // Every entry of the archive with its index there; keeps the drive's files among them.
  void AddEntries(std::vector<std::pair<Entry, std::uint64_t>>&& all);
  static std::string RootFolder(const std::vector<std::pair<Entry, std::uint64_t>>& all);
  std::uint64_t ArchiveIndex(std::size_t i) const;
  // The archive's side, through libzip or the browser build's own reader.
  zip_file* OpenFile(std::size_t i);
  static void CloseFile(zip_file* file);
  static void CloseArchive(zip* archive);
  // Reads up to `count` bytes of `file`; -1 on a damaged entry (error set), else the count.
  std::int64_t ReadFile(zip_file* file, void* buffer, std::uint64_t count, int& error);
  int Verify(std::size_t i);
  // The entry of a DOS name: 3 for a name in another folder, 2 for none.
  int EntryNamed(std::string_view dos_name, std::size_t& entry) const;

  zip* archive_;
  std::vector<Entry> entries_;
  std::shared_ptr<const FolderNames> names_;
  std::vector<Slot> slots_;
  std::uint64_t bytes_inflated_ = 0;
};

// One open entry. Reads go forward through the inflated bytes; a seek back starts the entry
// again, except into its last bytes, which are kept once they have been read through.
class ZipEntryStream {
 public:
  ~ZipEntryStream();
  ZipEntryStream(const ZipEntryStream&) = delete;
  ZipEntryStream& operator=(const ZipEntryStream&) = delete;

  // A DOS error code; `got` is 0 at the end.
  int Read(void* buffer, std::size_t count, std::size_t& got);
  void Seek(std::uint64_t position) { position_ = position; }
  std::uint64_t position() const { return position_; }
  std::uint64_t size() const { return size_; }

 private:
  friend class ZipDrive;
  ZipEntryStream(ZipDrive& drive, std::size_t entry, std::uint64_t size)
      : drive_(drive), entry_(entry), size_(size) {}
  int Restart();
  int SkipTo(std::uint64_t position);
  int Pull(char* out, std::uint64_t count);
  void Keep(const char* data, std::uint64_t count);
  int Finish();

  ZipDrive& drive_;
  std::size_t entry_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;  // where the next read starts
  zip_file* file_ = nullptr;
  std::uint64_t inflated_ = 0;  // how far `file_` has come
  bool finished_ = false;       // checked at its end
  std::string tail_;            // the last bytes as they pass
};

}  // namespace pc
