// ZIP archives made byte by byte for tests, so that damage can be put exactly where wanted.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/dos.h"
#include "pc/zip_drive.h"
#include "support/harness.h"

namespace test {

struct ZipEntry {
  ZipEntry(std::string entry_name, std::string bytes, bool deflated_entry = true)
      : name(std::move(entry_name)), data(std::move(bytes)), deflate(deflated_entry) {}
  ZipEntry& Crc(std::uint32_t c) { return crc = c, *this; }
  ZipEntry& Size(std::uint32_t s) { return size = s, *this; }
  ZipEntry& Stream(std::string s) { return deflated = std::move(s), *this; }
  ZipEntry& Bzip2Stream(std::string s) { return bzip2 = true, Stream(std::move(s)); }

  std::string name;
  std::string data;
  bool deflate = true;
  std::optional<std::uint32_t> crc;   // a checksum other than the data's
  std::optional<std::uint32_t> size;  // a size other than the data's
  std::string deflated;               // a deflate stream to store instead of `data`
  bool bzip2 = false;                 // `deflated` is a bzip2 stream
};

std::string MakeZip(const std::vector<ZipEntry>& entries);

// A deflate stream of `mebibytes` MiB of zero bytes, about a kilobyte for each.
std::string DeflatedZeros(std::uint32_t mebibytes);

// An entry of `head`, `zero_mebibytes` MiB of NULs and `tail`, compressed with bzip2: a few
// hundred bytes of archive however many NULs it holds.
ZipEntry Bzip2Zeros(std::string name, const std::string& head, std::uint32_t zero_mebibytes,
                    const std::string& tail);

// Writes `zip` as pack.zip into `dir` and mounts it as the machine's drive; the drive, or null
// with a failure recorded when it cannot be opened.
inline pc::ZipDrive* MountZip(const TempDir& dir, HeadlessMachine& hm, const std::string& zip) {
  dir.Write("pack.zip", zip);
  std::string error;
  auto drive = pc::ZipDrive::Open(dir.path() + "/pack.zip", error);
  EXPECT_NE(drive, nullptr) << error;
  pc::ZipDrive* raw = drive.get();
  if (drive) hm.machine.dos().MountArchive(std::move(drive));
  return raw;
}

}  // namespace test
