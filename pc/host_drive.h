// The drive of the host's folders: DOS names over host names, a listing kept per folder and
// taken again only when the folder may have changed, files as host descriptors.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pc/drive.h"

namespace pc {

// A host errno as DOS's code, `not_found` for a name that is not there.
int ErrnoToDos(int err, int not_found);

class HostDrive : public Drive {
 public:
  std::shared_ptr<const FolderNames> Folder(const std::string& dir) override;
  int FolderError(const std::string& dir) override;
  bool Describe(const std::string& dir, const FolderNames& names, std::size_t index,
                Found& found) override;
  int Open(std::string_view name, OpenMode mode, std::unique_ptr<DriveFile>& file) override;
  int Create(std::string_view name, std::unique_ptr<DriveFile>& file) override;
  int CreateReplacing(std::string_view name, std::unique_ptr<DriveFile>& file) override;
  int GetAttributes(std::string_view name, std::uint8_t& attr) override;
  int Rename(std::string_view from, std::string_view to) override;
  int Replace(std::string_view from, std::string_view to) override;
  int Delete(std::string_view name) override;

 private:
  // What a search saw of a file: ordinary, of this size, after that many writes through DOS;
  // kept for the next open of the file only.
  struct Seen {
    bool regular = false;
    std::uint64_t size = 0;
    std::uint64_t writes = 0;
  };
  struct Listing {
    std::shared_ptr<const FolderNames> names;
    struct stat folder {};   // as it was when listed
    std::vector<Seen> seen;  // by entry
  };
  std::shared_ptr<const FolderNames> ListFolder(const std::string& dir);
  Listing* CurrentListing(const std::string& dir);
  std::string HostPath(std::string_view dos_name, Seen* seen = nullptr);
  void FolderChanged(std::string_view dos_name);

  std::unordered_map<std::string, Listing> listings_;  // by folder
  std::uint64_t writes_ = 0;  // file contents DOS has changed: a size a search saw may be old
};

}  // namespace pc
