// The ZIP drive's archive access through libzip.
#include <zip.h>

#include "pc/dos_codes.h"
#include "pc/zip_drive.h"

namespace pc {
namespace {

// Only a checksum mismatch gets a DOS code of its own; the other libzip errors come out as the
// general read fault.
int ReadError(zip_file_t* file) {
  return zip_error_code_zip(zip_file_get_error(file)) == ZIP_ER_CRC ? dos::kCrcError
                                                                    : dos::kReadFault;
}

}  // namespace

// Discarding frees the archive without writing anything back to the file on disk.
void ZipDrive::CloseArchive(zip* archive) { zip_discard(archive); }

std::unique_ptr<ZipDrive> ZipDrive::Open(const std::string& path, std::string& error) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (archive == nullptr) {
    // With no archive to ask, the message comes from the bare code. It is copied into `error`
    // before zip_error_fini frees its text.
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    error = zip_error_strerror(&e);
    zip_error_fini(&e);
    return nullptr;
  }
  // From here the drive owns the archive, and its destructor closes it.
  std::unique_ptr<ZipDrive> drive(new ZipDrive(archive));
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  std::vector<std::pair<Entry, std::uint64_t>> all;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    // The name's bytes as stored: the drive's names are code page 437 like every other.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0 ||
        (st.valid & ZIP_STAT_NAME) == 0)
      continue;
    Entry entry;
    entry.name = st.name;
    // libzip marks the fields it could fill in; one it did not falls back to 0.
    entry.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    entry.mtime = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
    entry.packed_size = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    // The archive's own index goes along, since skipped entries make list positions differ from
    // it.
    all.emplace_back(std::move(entry), static_cast<std::uint64_t>(i));
  }
  drive->AddEntries(std::move(all));
  return drive;
}

zip_file* ZipDrive::OpenFile(std::size_t i) {
  return zip_fopen_index(archive_, ArchiveIndex(i), 0);
}

void ZipDrive::CloseFile(zip_file* file) { zip_fclose(file); }

std::int64_t ZipDrive::ReadFile(zip_file* file, void* buffer, std::uint64_t count, int& error) {
  const zip_int64_t n = zip_fread(file, buffer, count);
  if (n < 0) {
    error = ReadError(file);
    return -1;
  }
  // A count of 0 marks the entry's end and adds nothing here.
  bytes_inflated_ += static_cast<std::uint64_t>(n);
  return n;
}

}  // namespace pc
