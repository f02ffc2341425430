#include "pc/host_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "pc/dos_codes.h"
#include "pc/file_replacement.h"

namespace pc {
namespace {

std::uint8_t AttributesOf(const std::string& host_name, const struct stat& st) {
  std::uint8_t attr = 0;
  if (S_ISDIR(st.st_mode))
    attr |= dos::kAttrDirectory;
  else if (S_ISREG(st.st_mode))
    attr |= dos::kAttrArchive;
  else
    attr |= dos::kAttrSystem;  // FIFOs, sockets, devices: never an ordinary file
  if ((st.st_mode & 0222) == 0) attr |= dos::kAttrReadOnly;
  if (!host_name.empty() && host_name[0] == '.') attr |= dos::kAttrHidden;
  return attr;
}

bool SameFolderState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_size == b.st_size;
}

// A host file open through a descriptor.
class HostFile : public DriveFile {
 public:
  // `seen_size`: the size a search has just found, taken for the tail read in place of asking.
  HostFile(int fd, bool writable, std::optional<std::uint64_t> seen_size, std::uint64_t& writes)
      : fd_(fd), writable_(writable), seen_size_(seen_size), writes_(writes) {}
  ~HostFile() override {
    if (fd_ >= 0) close(fd_);
  }
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  int Read(void* buffer, std::size_t count, std::size_t& got) override {
    got = 0;
    while (got < count) {
      const ssize_t n = read(fd_, static_cast<char*>(buffer) + got, count - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return dos::kAccessDenied;
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return dos::kOk;
  }

  int Write(const void* data, std::size_t count) override {
    ++writes_;
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = write(fd_, static_cast<const char*>(data) + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return dos::kDiskWriteError;
      done += static_cast<std::size_t>(n);
    }
    return dos::kOk;
  }

  int Seek(std::int64_t offset, int origin, std::int64_t& position) override {
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    const off_t pos = lseek(fd_, static_cast<off_t>(offset), whence);
    if (pos < 0) return dos::kInvalidFunction;
    position = pos;
    return dos::kOk;
  }

  int ReadTail(void* buffer, std::size_t count, std::size_t& got, std::uint64_t& size) override {
    got = 0;
    if (seen_size_) {
      size = *seen_size_;
    } else {
      struct stat st;
      if (fstat(fd_, &st) != 0) return dos::kAccessDenied;
      size = static_cast<std::uint64_t>(st.st_size);
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, size));
    if (want == 0) return dos::kOk;
    for (;;) {
      const ssize_t n = pread(fd_, buffer, want, static_cast<off_t>(size - want));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return dos::kAccessDenied;
      got = static_cast<std::size_t>(n);
      return dos::kOk;
    }
  }

  int Close() override {
    const int rc = close(fd_) != 0 && writable_ ? dos::kDiskWriteError : dos::kOk;
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
  bool writable_;
  std::optional<std::uint64_t> seen_size_;
  std::uint64_t& writes_;
};

// A file whose content takes the place of the earlier one at the close (see FileReplacement).
class ReplacingFile : public DriveFile {
 public:
  ReplacingFile(std::unique_ptr<FileReplacement> replacement, std::uint64_t& writes)
      : replacement_(std::move(replacement)), writes_(writes) {}

  int Read(void*, std::size_t, std::size_t& got) override {
    got = 0;
    return dos::kAccessDenied;
  }
  int Write(const void* data, std::size_t count) override {
    replacement_->Append(std::string_view(static_cast<const char*>(data), count));
    return dos::kOk;
  }
  int Seek(std::int64_t, int, std::int64_t& position) override {
    position = 0;
    return dos::kOk;
  }
  int ReadTail(void*, std::size_t, std::size_t& got, std::uint64_t& size) override {
    got = 0;
    size = 0;
    return dos::kOk;
  }
  int Close() override {
    ++writes_;
    if (const int err = replacement_->Commit(); err != 0)
      return ErrnoToDos(err, dos::kPathNotFound);
    return dos::kOk;
  }

 private:
  std::unique_ptr<FileReplacement> replacement_;
  std::uint64_t& writes_;
};

}  // namespace

int ErrnoToDos(int err, int not_found) {
  switch (err) {
    case ENOENT: return not_found;
    case ENOTDIR: return dos::kPathNotFound;
    case EMFILE:
    case ENFILE: return dos::kTooManyOpenFiles;
    case ENOSPC:
    case EIO:
    case EDQUOT:
    case EFBIG: return dos::kDiskWriteError;
    default: return dos::kAccessDenied;
  }
}

// The folder's DOS names in name order, as a pack stands once unpacked from an archive in name
// order; the host's directory order is no order at all (a hash, on most file systems).
std::shared_ptr<const FolderNames> HostDrive::ListFolder(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return nullptr;
  std::vector<std::pair<std::string, std::string>> keyed;  // upper case, then the name
  while (dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") keyed.emplace_back(UpperCase(name), name);
  }
  closedir(d);
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> hosts;
  hosts.reserve(keyed.size());
  for (auto& [key, name] : keyed) hosts.push_back(std::move(name));
  ++stats_.listings;
  return std::make_shared<const FolderNames>(NameAll(std::move(hosts), stats_.alias_tries));
}

// The folder is listed again only when it may have changed: when its time stamp moved or a
// file was created, renamed or deleted through DOS.
HostDrive::Listing* HostDrive::CurrentListing(const std::string& dir) {
  struct stat folder;
  if (stat(dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return nullptr;
  Listing& cached = listings_[dir];
  if (!cached.names || !SameFolderState(cached.folder, folder)) {
    cached.names = ListFolder(dir);
    cached.folder = folder;
    cached.seen.assign(cached.names ? cached.names->entries.size() : 0, Seen{});
  }
  return cached.names ? &cached : nullptr;
}

std::shared_ptr<const FolderNames> HostDrive::Folder(const std::string& dir) {
  const Listing* listing = CurrentListing(dir);
  return listing ? listing->names : nullptr;
}

int HostDrive::FolderError(const std::string& dir) {
  struct stat folder;
  if (stat(dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return dos::kPathNotFound;
  return dos::kAccessDenied;
}

void HostDrive::FolderChanged(std::string_view dos_name) {
  // Searches under way keep the names they started with.
  listings_.erase(SplitDosPath(dos_name).first);
}

std::string HostDrive::HostPath(std::string_view dos_name, Seen* seen) {
  const auto split = SplitDosPath(dos_name);
  const std::string& dir = split.first;
  const std::string& name = split.second;
  auto lookup = [&](Listing* listing) -> const std::string* {
    if (listing == nullptr || !listing->names) return nullptr;
    const FolderNames::Entry* entry = listing->names->Find(name);
    if (entry == nullptr) return nullptr;
    // What a search saw serves the one open that follows it (a catalogue's look at each file
    // it found): a later open asks the file what it is now.
    if (seen != nullptr)
      *seen = std::exchange(listing->seen[entry - listing->names->entries.data()], Seen{});
    return &entry->host_name;
  };
  // The names of the last listing are taken as they are; a name not among them may be new.
  auto cached = listings_.find(dir);
  if (cached != listings_.end())
    if (const std::string* host = lookup(&cached->second)) return dir + "/" + *host;
  if (const std::string* host = lookup(CurrentListing(dir))) return dir + "/" + *host;
  return dir + "/" + name;
}

bool HostDrive::Describe(const std::string& dir, const FolderNames& names, std::size_t index,
                         Found& found) {
  const std::string& host = names.entries[index].host_name;
  struct stat st;
  if (stat((dir + "/" + host).c_str(), &st) != 0) return false;
  found.attr = AttributesOf(host, st);
  found.mtime = st.st_mtime;
  found.size = static_cast<std::uint64_t>(st.st_size);
  auto listing = listings_.find(dir);
  if (listing != listings_.end() && listing->second.names.get() == &names)
    listing->second.seen[index] = {S_ISREG(st.st_mode), found.size, writes_};
  return true;
}

int HostDrive::Open(std::string_view name, OpenMode mode, std::unique_ptr<DriveFile>& file) {
  const bool writable = mode != OpenMode::kRead;
  Seen seen;
  const std::string path = HostPath(name, &seen);
  // Never block on a FIFO or a device that happens to carry a matching name.
  const int flags = (mode == OpenMode::kRead    ? O_RDONLY
                     : mode == OpenMode::kWrite ? O_WRONLY
                                                : O_RDWR);
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    struct stat dir_st;
    const bool dir_ok =
        stat(SplitDosPath(name).first.c_str(), &dir_st) == 0 && S_ISDIR(dir_st.st_mode);
    return ErrnoToDos(err, dir_ok ? dos::kFileNotFound : dos::kPathNotFound);
  }
  // A file that a search has just found ordinary is read without asking again, its type here
  // and its size in a look at its tail: one call less each for every file of the catalogue.
  // Only the first open after the search: a file opened again is asked.
  // Should it have been swapped for a FIFO or a device since, O_NONBLOCK still keeps a read
  // from waiting; should it have shrunk, a tail read gives only the bytes it still has.
  struct stat st;
  if ((writable || !seen.regular) &&
      (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (writable && (st.st_mode & 0222) == 0))) {
    close(fd);
    return dos::kAccessDenied;
  }
  // A write through DOS since the search may have changed any file's size.
  std::optional<std::uint64_t> seen_size;
  if (!writable && seen.regular && seen.writes == writes_) seen_size = seen.size;
  // O_NONBLOCK stays: it changes nothing for a regular file, and clearing it costs two calls.
  file = std::make_unique<HostFile>(fd, writable, seen_size, writes_);
  return dos::kOk;
}

int HostDrive::Create(std::string_view name, std::unique_ptr<DriveFile>& file) {
  const std::string path = HostPath(name);
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0))
    return dos::kAccessDenied;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return ErrnoToDos(errno, dos::kPathNotFound);
  FolderChanged(name);
  file = std::make_unique<HostFile>(fd, true, std::nullopt, writes_);
  return dos::kOk;
}

int HostDrive::CreateReplacing(std::string_view name, std::unique_ptr<DriveFile>& file) {
  auto replacement = std::make_unique<FileReplacement>();
  if (const int err = replacement->Begin(HostPath(name)); err != 0)
    return ErrnoToDos(err, dos::kPathNotFound);
  file = std::make_unique<ReplacingFile>(std::move(replacement), writes_);
  return dos::kOk;
}

int HostDrive::GetAttributes(std::string_view name, std::uint8_t& attr) {
  const std::string path = HostPath(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return ErrnoToDos(errno, dos::kFileNotFound);
  attr = AttributesOf(SplitDosPath(name).second, st);
  return dos::kOk;
}

int HostDrive::Rename(std::string_view from, std::string_view to) {
  const std::string target = HostPath(to);
  struct stat st;
  if (stat(target.c_str(), &st) == 0) return dos::kAccessDenied;
  return Replace(from, to);
}

int HostDrive::Replace(std::string_view from, std::string_view to) {
  const int rc = rename(HostPath(from).c_str(), HostPath(to).c_str());
  const int err = errno;
  FolderChanged(from);
  FolderChanged(to);
  return rc != 0 ? ErrnoToDos(err, dos::kFileNotFound) : dos::kOk;
}

int HostDrive::Delete(std::string_view name) {
  const std::string path = HostPath(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return ErrnoToDos(errno, dos::kFileNotFound);
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) return dos::kAccessDenied;
  const int rc = unlink(path.c_str());
  const int err = errno;
  FolderChanged(name);
  return rc != 0 ? ErrnoToDos(err, dos::kFileNotFound) : dos::kOk;
}

}  // namespace pc
