// The printer on LPT1, 80 columns wide. Each print job goes to the host's print queue (lpr), or,
// when the machine is told so, is appended to a file or kept in memory for tests. A job ends
// with the line end after a form feed (so the CR LF that closes a page belongs to it), at the
// first other byte after a form feed, or when the printer is flushed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

class MachineServices;

class Printer {
 public:
  enum class Target { kQueue, kFile, kMemory };

  // How long the print queue may take to accept a job (lpr has read it and ended). A spooler
  // takes a job in well under a second, a remote queue in one or two; a queue that has not
  // after this is taken as a printer that is not ready.
  static constexpr std::uint64_t kQueueTimeoutMs = 5000;

  // The environment variable PC_LPT1, when set, names a file that receives the jobs (a FIFO or
  // a device too, which must take a job within the queue's bound). While a
  // job is on its way to the queue, `services` keeps the machine answering (Ctrl-Break, signals).
  explicit Printer(MachineServices* services = nullptr);

  void SendToQueue() { target_ = Target::kQueue; }
  void SendToFile(std::string path) {
    target_ = Target::kFile;
    path_ = std::move(path);
  }
  void Capture() { target_ = Target::kMemory; }
  // For tests of a queue that does not answer, which need not wait the whole bound.
  void set_queue_timeout_ms(std::uint64_t ms) { queue_timeout_ms_ = ms; }

  // Returns 0, or the DOS error of a job the printer did not take.
  int Write(std::string_view bytes);
  int Flush();

  // What a capturing printer has received: the finished jobs, and everything with the
  // unfinished one.
  const std::vector<std::string>& jobs() const { return jobs_; }
  std::string printed() const;

  // Bytes that have gone out to the printer so far, a job that failed part-way included; a
  // program compares it before and after a print to tell "nothing printed" from "part of it".
  // A job the queue refused, or one a regular print file could be cut back from, counts nothing.
  std::uint64_t sent() const { return sent_; }

 private:
  int EndJob();
  int Submit(const std::string& job);
  bool RunLpr(const std::string& job);
  bool AppendToFile(const std::string& job);
  bool WriteFile(int fd, const std::string& job, std::size_t& done);

  static constexpr int kColumns = 80;

  MachineServices* services_;
  Target target_ = Target::kQueue;
  std::uint64_t queue_timeout_ms_ = kQueueTimeoutMs;
  int column_ = 0;
  bool after_form_feed_ = false;
  std::string path_;
  std::string pending_;
  std::vector<std::string> jobs_;
  std::uint64_t sent_ = 0;
};

}  // namespace pc
