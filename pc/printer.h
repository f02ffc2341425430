// The printer on LPT1, 80 columns wide. Each print job goes to the host's print queue (lpr), or,
// when the machine is told so, is appended to a file or kept in memory for tests. A job ends at a
// form feed or when the printer is flushed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pc {

class Printer {
 public:
  enum class Target { kQueue, kFile, kMemory };

  // The environment variable PC_LPT1, when set, names a file that receives the jobs.
  Printer();

  void SendToQueue() { target_ = Target::kQueue; }
  void SendToFile(std::string path) {
    target_ = Target::kFile;
    path_ = std::move(path);
  }
  void Capture() { target_ = Target::kMemory; }

  // Returns 0, or the DOS error of a job the printer did not take.
  int Write(std::string_view bytes);
  int Flush();

  // What a capturing printer has received: the finished jobs, and everything with the
  // unfinished one.
  const std::vector<std::string>& jobs() const { return jobs_; }
  std::string printed() const;

 private:
  int Submit(const std::string& job);

  static constexpr int kColumns = 80;

  Target target_ = Target::kQueue;
  int column_ = 0;
  std::string path_;
  std::string pending_;
  std::vector<std::string> jobs_;
};

}  // namespace pc
