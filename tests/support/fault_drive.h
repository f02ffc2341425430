// The host's drive with failures on demand, for the paths a real disk seldom takes.
#pragma once

#include <memory>
#include <string_view>

#include "pc/host_drive.h"

namespace pc {
class Dos;
}

namespace test {

class FaultDrive : public pc::HostDrive {
 public:
  // The next create fails with `code`.
  void FailNextCreate(int code) { fail_create_ = code; }
  // The write after `writes_before` more successful writes to a file fails with `code`; a close
  // that comes first fails with it instead. A file whose write failed is never committed.
  void FailWrite(int code, int writes_before = 0) {
    fail_write_ = code;
    fail_write_after_ = writes_before;
  }

  int Create(std::string_view name, std::unique_ptr<pc::DriveFile>& file) override;
  int CreateReplacing(std::string_view name, std::unique_ptr<pc::DriveFile>& file) override;
  int Open(std::string_view name, pc::OpenMode mode, std::unique_ptr<pc::DriveFile>& file) override;

 private:
  class File;
  int TakeCreateFailure();
  int Wrapped(int rc, bool replacing, std::unique_ptr<pc::DriveFile>& file);

  int fail_create_ = 0;
  int fail_write_ = 0;
  int fail_write_after_ = 0;
};

// Mounts a FaultDrive as the machine's drive.
FaultDrive& MountFaults(pc::Dos& dos);

}  // namespace test
