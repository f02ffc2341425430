// A new content for a host file that takes the place of the old one whole or not at all.
//
// The content is written to a fresh hidden file beside the target (created exclusively under a
// random name, never through a link) and renamed over it; the old file's permission bits and
// owner go with it. A symbolic link is written through to its target. Where a rename would lose
// something (a file with other hard links, an owner the process may not give away) or cannot be
// done (a folder that takes no new file, a disk with no room for a second copy) the old file is
// overwritten in place, and put back as it was if that write fails.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace pc {

class FileReplacement {
 public:
  FileReplacement() = default;
  // Drops an uncommitted content: the old file stays, the temporary file goes.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Prepares to replace `path` (which need not exist). Returns 0 or an errno value; a target that
  // is no regular file, or has no write permission bit, gives EACCES (for root too).
  int Begin(const std::string& path);
  // The content is kept in memory until Commit: it is meant for small files.
  void Append(std::string_view bytes) { content_.append(bytes); }
  // Puts the content in place. Returns 0 or an errno value; on failure every file is as before.
  int Commit();

  // Where the content goes: the target with symbolic links followed.
  const std::string& target() const { return target_; }
  // The temporary file, empty when none exists.
  const std::string& temp_path() const { return temp_path_; }

 private:
  int OpenInPlace();
  int CommitInPlace();
  int CommitByRename();
  void Discard();

  std::string target_;
  std::string temp_path_;
  std::string content_;
  int fd_ = -1;
  bool in_place_ = false;
  bool target_exists_ = false;
  mode_t old_mode_ = 0;
  uid_t old_uid_ = 0;
  gid_t old_gid_ = 0;
};

}  // namespace pc
