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

constexpr int kMaxLinkHops = 40;  // as the kernel's own limit

std::string DirOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with every symbolic link at its end followed; a dangling link gives the path it names.
int FollowLinks(const std::string& path, std::string& out) {
  std::string p = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      out = p;
      return 0;
    }
    std::string link(4096, '\0');
    const ssize_t n = readlink(p.c_str(), link.data(), link.size());
    if (n < 0) return errno;
    link.resize(static_cast<std::size_t>(n));
    p = !link.empty() && link[0] == '/' ? std::move(link) : DirOf(p).append("/").append(link);
  }
  return ELOOP;
}

std::string RandomTag() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device rd;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  std::string tag(8, ' ');
  for (char& c : tag) c = kChars[pick(rd)];
  return tag;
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

}  // namespace

FileReplacement::~FileReplacement() { Discard(); }

void FileReplacement::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) unlink(temp_path_.c_str());
  temp_path_.clear();
}

int FileReplacement::Begin(const std::string& path) {
  Discard();
  content_.clear();
  in_place_ = target_exists_ = false;
  if (const int err = FollowLinks(path, target_); err != 0) return err;
  struct stat st;
  if (stat(target_.c_str(), &st) == 0) {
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
  // Hidden, so no DOS name can clash with it; exclusive, so it is never someone else's file.
  const std::string stem = DirOf(target_) + "/." + BaseOf(target_).substr(0, 200) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = stem + RandomTag();
    // Private until the old file's bits are carried over.
    fd_ = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
               target_exists_ ? 0600 : 0666);
    if (fd_ >= 0) {
      temp_path_ = name;
      return 0;
    }
    const int err = errno;
    if (err == EEXIST) continue;
    if (target_exists_ && (err == EACCES || err == EPERM || err == EROFS || NoRoom(err)))
      return OpenInPlace();
    return err;
  }
  return EEXIST;
}

int FileReplacement::OpenInPlace() {
  const int flags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  fd_ = open(target_.c_str(), O_RDWR | flags);
  // Without read permission the old content cannot be kept for a failed write; still writable.
  if (fd_ < 0 && errno == EACCES) fd_ = open(target_.c_str(), O_WRONLY | flags);
  if (fd_ < 0) return errno;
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
      Discard();
      if (const int err = OpenInPlace(); err != 0) return err;
      return CommitInPlace();
    }
    if (fchmod(fd_, old_mode_) != 0) return errno;
  }
  int err = WriteAll(fd_, content_, 0);
  if (err == 0) err = Sync(fd_);
  if (err != 0) {
    Discard();
    // The old file's own room may still take the new content.
    if (target_exists_ && NoRoom(err) && OpenInPlace() == 0) return CommitInPlace();
    return err;
  }
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return errno;
  if (rename(temp_path_.c_str(), target_.c_str()) != 0) return errno;
  temp_path_.clear();
  return 0;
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
