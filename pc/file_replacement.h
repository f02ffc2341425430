// A new content for a host file that takes the place of the old one whole or not at all.
//
// The content goes into a file of its own in the target's folder, which gets a name only when it
// is complete: an unnamed file (O_TMPFILE) linked in at the commit, or, where the file system has
// no unnamed files, a hidden one created exclusively under a random name. It then takes the
// target's name by a rename, with the old file's permission bits and owner. The target is a name
// in that folder and nothing else: a symbolic link there is refused, never followed. Where a
// rename would lose something (a file with other hard links, an owner the process may not give
// away) or cannot be done (a folder that takes no new file, a disk with no room for a second
// copy) the old file is overwritten in place, and put back as it was if that write fails.
//
// No failure leaves a file of its own behind. One window remains: a process killed between the
// link of the complete file and the rename (two system calls), or a folder that turns read-only
// exactly there, leaves it under its hidden name; with no unnamed files, the window is from
// Begin to Commit.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace pc {

class FileReplacement {
 public:
  FileReplacement() = default;
  // Drops an uncommitted content: the old file stays, the temporary file goes.
  virtual ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Prepares to replace `path` (which need not exist). Returns 0 or an errno value; a target that
  // is a symbolic link, no regular file, or has no write permission bit gives EACCES (for root
  // too).
  int Begin(const std::string& path);
  // The content is kept in memory until Commit: it is meant for small files.
  void Append(std::string_view bytes) { content_.append(bytes); }
  // Puts the content in place. Returns 0 or an errno value; on failure every file is as before.
  int Commit();

  // The temporary file's name in the target's folder, empty while it has none.
  const std::string& temp_name() const { return temp_name_; }

 protected:
  // The points of a commit at which a test double may change the world.
  enum class Step {
    kWritten,  // the complete content is in its file, not yet named
    kNamed,    // it has its hidden name, not yet the target's
  };
  virtual void BetweenSteps(Step) {}
  // Whether the target's file system has unnamed files; asked only by a test double.
  virtual bool OffersUnnamedFiles() const { return true; }

 private:
  int CreateTemporary();
  int CreateNamedTemporary(mode_t mode);
  int OpenInPlace();
  int CommitInPlace();
  int CommitByRename();
  int NameTemporary();
  void Discard();

  int dir_fd_ = -1;  // the target's folder, fixed at Begin
  std::string base_;
  std::string temp_name_;
  std::string content_;
  int fd_ = -1;
  bool in_place_ = false;
  bool unnamed_ = false;
  bool target_exists_ = false;
  mode_t old_mode_ = 0;
  uid_t old_uid_ = 0;
  gid_t old_gid_ = 0;
};

}  // namespace pc
