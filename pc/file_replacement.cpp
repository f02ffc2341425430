#include "pc/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <utility>

namespace pc {
namespace {

std::string DirOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomTag() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device rd;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  std::string tag(8, ' ');
  for (char& c : tag) c = kChars[pick(rd)];
  return tag;
}

// Hidden, so no DOS name can clash with it; random, so it cannot be guessed in advance.
std::string TempName(const std::string& base) {
  std::string name = ".";
  name.append(base, 0, 200);
  name += '.';
  name += RandomTag();
  return name;
}

int WriteAll(int fd, std::string_view bytes, off_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

bool ReadAll(int fd, std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A file system that cannot sync (some special ones) has nothing more to lose.
int Sync(int fd) { return fsync(fd) != 0 && errno != EINVAL ? errno : 0; }

bool NoRoom(int err) { return err == ENOSPC || err == EDQUOT; }

// A folder that takes no new file, for whatever reason.
bool TakesNoFile(int err) { return err == EACCES || err == EPERM || err == EROFS || NoRoom(err); }

// An unnamed file given `name` in `dir_fd`: directly where the process may (CAP_DAC_READ_SEARCH),
// else through its /proc link, which the kernel checks as the file's own.
int LinkUnnamed(int fd, int dir_fd, const std::string& name) {
  if (linkat(fd, "", dir_fd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM) return errno;
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, proc.c_str(), dir_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

}  // namespace

FileReplacement::~FileReplacement() {
  Discard();
  if (dir_fd_ >= 0) close(dir_fd_);
}

void FileReplacement::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_name_.empty()) unlinkat(dir_fd_, temp_name_.c_str(), 0);
  temp_name_.clear();
  unnamed_ = false;
}

int FileReplacement::Begin(const std::string& path) {
  Discard();
  if (dir_fd_ >= 0) close(dir_fd_);
  content_.clear();
  in_place_ = target_exists_ = false;
  base_ = BaseOf(path);
  // Every step from here on is in this folder, whatever its path comes to name meanwhile.
  dir_fd_ = open(DirOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) return errno;
  struct stat st;
  // A folder removed while it was current takes no file, of any kind.
  if (fstat(dir_fd_, &st) == 0 && st.st_nlink == 0) return ENOENT;
  if (fstatat(dir_fd_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // A link may be anyone's in a shared folder, and lead anywhere.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) return EACCES;
    target_exists_ = true;
    old_mode_ = st.st_mode & 07777;
    old_uid_ = st.st_uid;
    old_gid_ = st.st_gid;
    // A rename would leave the other names with the old content.
    if (st.st_nlink > 1) return OpenInPlace();
  } else if (errno != ENOENT) {
    return errno;
  }
  const int err = CreateTemporary();
  if (err != 0 && target_exists_ && TakesNoFile(err)) return OpenInPlace();
  return err;
}

int FileReplacement::CreateTemporary() {
  // Private until the old file's bits are carried over.
  const mode_t mode = target_exists_ ? 0600 : 0666;
  if (!OffersUnnamedFiles()) return CreateNamedTemporary(mode);
  fd_ = openat(dir_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd_ >= 0) {
    unnamed_ = true;
    return 0;
  }
  // The kernel or the file system has no unnamed files.
  if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return CreateNamedTemporary(mode);
  return errno;
}

int FileReplacement::CreateNamedTemporary(mode_t mode) {
  // Exclusive, so it is never someone else's file.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TempName(base_);
    fd_ = openat(dir_fd_, name.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (fd_ >= 0) {
      temp_name_ = name;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int FileReplacement::OpenInPlace() {
  Discard();
  const int flags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  fd_ = openat(dir_fd_, base_.c_str(), O_RDWR | flags);
  // Without read permission the old content cannot be kept for a failed write; still writable.
  if (fd_ < 0 && errno == EACCES) fd_ = openat(dir_fd_, base_.c_str(), O_WRONLY | flags);
  if (fd_ < 0) return errno == ELOOP ? EACCES : errno;
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Discard();
    return EACCES;
  }
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  in_place_ = true;
  return 0;
}

int FileReplacement::Commit() {
  if (fd_ < 0) return EBADF;
  const int err = in_place_ ? CommitInPlace() : CommitByRename();
  Discard();
  content_.clear();
  return err;
}

int FileReplacement::CommitByRename() {
  if (target_exists_) {
    struct stat st;
    if (fstat(fd_, &st) != 0) return errno;
    // Owner before mode: a change of owner clears the set-ID bits the mode then sets again.
    if ((st.st_uid != old_uid_ || st.st_gid != old_gid_) && fchown(fd_, old_uid_, old_gid_) != 0) {
      if (const int err = OpenInPlace(); err != 0) return err;
      return CommitInPlace();
    }
    if (fchmod(fd_, old_mode_) != 0) return errno;
  }
  int err = WriteAll(fd_, content_, 0);
  if (err == 0) err = Sync(fd_);
  if (err != 0) {
    // The old file's own room may still take the new content.
    if (target_exists_ && NoRoom(err) && OpenInPlace() == 0) return CommitInPlace();
    return err;
  }
  BetweenSteps(Step::kWritten);
  if (unnamed_) {
    // A new file takes its name in one step, and only if nobody has taken it meanwhile.
    if (!target_exists_) return LinkUnnamed(fd_, dir_fd_, base_);
    if (err = NameTemporary(); err != 0) return err;
  }
  BetweenSteps(Step::kNamed);
  if (renameat(dir_fd_, temp_name_.c_str(), dir_fd_, base_.c_str()) != 0) return errno;
  temp_name_.clear();
  return 0;
}

int FileReplacement::NameTemporary() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TempName(base_);
    if (const int err = LinkUnnamed(fd_, dir_fd_, name); err != EEXIST) {
      if (err == 0) temp_name_ = name;
      return err;
    }
  }
  return EEXIST;
}

int FileReplacement::CommitInPlace() {
  struct stat st;
  if (fstat(fd_, &st) != 0) return errno;
  // Only the part the new content overwrites needs keeping: the rest goes only once all is in.
  std::string backup(std::min(static_cast<std::size_t>(st.st_size), content_.size()), '\0');
  const bool have_backup = ReadAll(fd_, backup);
  int err = WriteAll(fd_, content_, 0);
  if (err == 0 && ftruncate(fd_, static_cast<off_t>(content_.size())) != 0) err = errno;
  if (err == 0) err = Sync(fd_);
  if (err != 0 && have_backup) {
    WriteAll(fd_, backup, 0);
    if (ftruncate(fd_, st.st_size) == 0) Sync(fd_);
  }
  if (err != 0) return err;
  const int fd = fd_;
  fd_ = -1;
  return close(fd) != 0 ? errno : 0;
}

}  // namespace pc
