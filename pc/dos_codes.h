// The numbers DOS and its callers share: error codes, file attributes, the disk transfer area's
// layout and the device information bits. Kept apart so that a device (the printer) can return
// a DOS error without knowing DOS.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::dos {
// clang-format off
inline constexpr int kOk = 0;
inline constexpr int kInvalidFunction = 1;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kNoMoreFiles = 18;
inline constexpr int kWriteProtected = 19;    // a read-only drive (the ZIP drive)
inline constexpr int kCrcError = 23;          // an entry whose checksum does not match
inline constexpr int kReadFault = 30;         // an entry that cannot be read
inline constexpr int kDiskWriteError = 101;   // a write the disk did not take in full
inline constexpr int kDeviceWriteFault = 160; // the printer refused the job

// File attributes, as in the directory entry and the search mask.
inline constexpr std::uint8_t kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrSystem = 0x04,
                              kAttrVolume = 0x08, kAttrDirectory = 0x10, kAttrArchive = 0x20;

// Offsets in the disk transfer area that a search fills.
inline constexpr std::size_t kDtaAttr = 21, kDtaTime = 22, kDtaDate = 24, kDtaSize = 26,
                             kDtaName = 30, kDtaBytes = 43;

// Device information word (IOCTL 4400h/4401h).
inline constexpr std::uint16_t kDevIsDevice = 0x80, kDevRaw = 0x20;
// clang-format on
}  // namespace pc::dos
