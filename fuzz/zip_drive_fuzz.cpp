// The ZIP drive on any bytes as the archive: opening it, and reading every entry (a bounded
// amount of it), must never crash, hang or take memory beyond its blocks. Built twice: over
// libzip (zip_drive_fuzz) and over the browser build's own reader (zip_drive_own_fuzz).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/dos_codes.h"
#include "pc/zip_drive.h"

namespace {

// The archive is read from a file, as the program reads it; one per process, gone at its end.
struct ArchiveFile {
  std::string path = "/tmp/zip_drive_fuzz." + std::to_string(::getpid()) + ".zip";
  ~ArchiveFile() { std::remove(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ArchiveFile archive;
  const std::string& path = archive.path;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::string error;
  auto drive = pc::ZipDrive::Open(path, error);
  if (!drive) return 0;
  char buffer[4096];
  for (std::size_t i = 0; i < drive->entries().size(); ++i) {
    int rc = 0;
    auto stream = drive->OpenEntry(i, rc);
    if (!stream) continue;
    std::size_t got = 0, total = 0;
    while (total < (1u << 20) && stream->Read(buffer, sizeof buffer, got) == pc::dos::kOk && got)
      total += got;
    if (stream->size() >= 128 && stream->size() <= (1u << 20)) {
      stream->Seek(stream->size() - 128);
      stream->Read(buffer, 128, got);
    }
  }
  return 0;
}
