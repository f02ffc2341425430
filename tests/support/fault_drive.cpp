/*
 * Wraps the files that HostDrive creates or opens for writing, passing calls through until an
 * armed failure is due. The armed codes and the write countdown live in the drive, so all its
 * wrapped files share them and the first to get there takes the failure. Taking a code resets it
 * to 0, so each one strikes once.
 */
#include "support/fault_drive.h"

#include <utility>

#include "pc/dos.h"
#include "pc/dos_codes.h"

namespace test {

class FaultDrive::File : public pc::DriveFile {
 public:
  File(FaultDrive& drive, std::unique_ptr<pc::DriveFile> inner, bool replacing)
      : drive_(drive), inner_(std::move(inner)), replacing_(replacing) {}

  int Read(void* buffer, std::size_t count, std::size_t& got) override {
    return inner_->Read(buffer, count, got);
  }
  int Write(const void* data, std::size_t count) override {
    // After FailWrite(code, 2) the countdown goes from 2 to 0 over two writes that are passed on;
    // the third returns the code without reaching the inner file.
    if (drive_.fail_write_ != 0) {
      if (drive_.fail_write_after_ == 0) {
        failed_ = true;
        return std::exchange(drive_.fail_write_, 0);
      }
      --drive_.fail_write_after_;
    }
    return inner_->Write(data, count);
  }
  int Seek(std::int64_t offset, int origin, std::int64_t& position) override {
    return inner_->Seek(offset, origin, position);
  }
  int ReadTail(void* buffer, std::size_t count, std::size_t& got, std::uint64_t& size) override {
    return inner_->ReadTail(buffer, count, got, size);
  }
  int Close() override {
    int rc = pc::dos::kOk;
    // A close takes the failure only when the countdown is at 0; otherwise it stays armed for a
    // later file.
    if (drive_.fail_write_ != 0 && drive_.fail_write_after_ == 0)
      rc = std::exchange(drive_.fail_write_, 0);
    // An earlier failed write has already used up the code, so failed_ makes this close fail as
    // well. The inner Close is then never called.
    if (replacing_) {
      // An incomplete content is dropped with the file; the earlier one stays.
      if (rc != pc::dos::kOk || failed_) return rc != pc::dos::kOk ? rc : pc::dos::kDiskWriteError;
      return inner_->Close();
    }
    // A plain file is closed even when a failure was injected, and the injected code wins over the
    // inner result.
    const int closed = inner_->Close();
    return rc != pc::dos::kOk ? rc : closed;
  }

 private:
  FaultDrive& drive_;
  std::unique_ptr<pc::DriveFile> inner_;
  bool replacing_;
  bool failed_ = false;
};

int FaultDrive::TakeCreateFailure() { return std::exchange(fail_create_, 0); }

int FaultDrive::Wrapped(int rc, bool replacing, std::unique_ptr<pc::DriveFile>& file) {
  // The host call fills `file` before this runs; on failure it is left unwrapped.
  if (rc == pc::dos::kOk) file = std::make_unique<File>(*this, std::move(file), replacing);
  return rc;
}

int FaultDrive::Create(std::string_view name, std::unique_ptr<pc::DriveFile>& file) {
  // Checked before the host is asked, so an injected failure leaves the disk untouched.
  if (const int code = TakeCreateFailure(); code != 0) return code;
  return Wrapped(HostDrive::Create(name, file), false, file);
}

int FaultDrive::CreateReplacing(std::string_view name, std::unique_ptr<pc::DriveFile>& file) {
  if (const int code = TakeCreateFailure(); code != 0) return code;
  return Wrapped(HostDrive::CreateReplacing(name, file), true, file);
}

int FaultDrive::Open(std::string_view name, pc::OpenMode mode,
                     std::unique_ptr<pc::DriveFile>& file) {
  if (mode == pc::OpenMode::kRead) return HostDrive::Open(name, mode, file);
  return Wrapped(HostDrive::Open(name, mode, file), false, file);
}

FaultDrive& MountFaults(pc::Dos& dos) {
  auto drive = std::make_unique<FaultDrive>();
  // The reference is taken before ownership moves to the Dos, and is good only while that keeps
  // the drive.
  FaultDrive& faults = *drive;
  dos.Mount(std::move(drive));
  return faults;
}

}  // namespace test
