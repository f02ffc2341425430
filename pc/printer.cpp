#include "pc/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include "pc/dos_codes.h"
#include "pc/services.h"

extern char** environ;

namespace pc {
namespace {

using Clock = std::chrono::steady_clock;

// How often a job on its way lets the machine look at its keys and signals.
constexpr int kStepMs = 10;
// How long an lpr that was asked to stop may take before it is killed.
constexpr int kStopMs = 200;

// The lpr child and its process group: whatever way the job ends, even by an exception that
// ends the program, the child is reaped, and killed first when it has not ended.
class LprChild {
 public:
  explicit LprChild(pid_t pid) : pid_(pid) {}
  LprChild(const LprChild&) = delete;
  LprChild& operator=(const LprChild&) = delete;
  ~LprChild() {
    if (pid_ > 0) Stop();
  }

  // Whether it has ended; `status` then holds how.
  bool Ended(int& status) {
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno != EINTR)) {
      if (r < 0) status = -1;
      pid_ = -1;
      return true;
    }
    return false;
  }

  void Stop() {
    kill(-pid_, SIGTERM);
    int status = 0;
    for (int waited = 0; waited < kStopMs; waited += kStepMs) {
      if (Ended(status)) return;
      poll(nullptr, 0, kStepMs);
    }
    kill(-pid_, SIGKILL);
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_;
};

// lpr with the job on its standard input; no shell, fixed arguments, a process group of its
// own so that a stop reaches whatever it started. Returns the child's pid, or -1.
pid_t SpawnLpr(int stdin_fd, int other_end) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  posix_spawn_file_actions_addclose(&actions, other_end);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  char arg0[] = "lpr";
  char* argv[] = {arg0, nullptr};
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "lpr", &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

}  // namespace

bool Printer::RunLpr(const std::string& job) {
  // An lpr that ends early must give a failed write, not a SIGPIPE that kills the program.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t pid = SpawnLpr(fds[0], fds[1]);
  close(fds[0]);
  if (pid < 0) {
    close(fds[1]);
    return false;
  }
  LprChild child(pid);
  // Written a pipe's worth at a time, so that a queue that does not read cannot hold the
  // machine: between steps it answers Ctrl-Break and signals, which may end the program here.
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  int out = fds[1];
  std::size_t done = 0;
  bool ok = true;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(queue_timeout_ms_);
  struct CloseOnExit {
    int& fd;
    ~CloseOnExit() {
      if (fd >= 0) close(fd);
    }
  } close_on_exit{out};
  for (;;) {
    while (out >= 0 && done < job.size()) {
      const ssize_t n = write(out, job.data() + done, job.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ok = false;
        break;
      }
    }
    if (out >= 0 && (done == job.size() || !ok)) {
      close(out);  // the end of the job: lpr can finish now
      out = -1;
    }
    int status = 0;
    if (child.Ended(status)) {  // taken only when all of it was read
      const bool taken = ok && done == job.size() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (taken) sent_ += job.size();
      return taken;
    }
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;  // the child is stopped and reaped
    const int wait_ms = static_cast<int>(std::min<long long>(
        kStepMs, std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1));
    pollfd fd{out, POLLOUT, 0};
    poll(out >= 0 ? &fd : nullptr, out >= 0 ? 1 : 0, wait_ms);
    if (services_ != nullptr) {
      services_->WaitUs(1000);
      services_->CheckBreak();
    }
  }
}

bool Printer::AppendToFile(const std::string& job) {
  // The file may be a FIFO or a device, which can block as a queue can: opened and written
  // without blocking, within the queue's bound, answering Ctrl-Break and signals meanwhile. A
  // FIFO that nobody reads fails to open at once.
  int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct CloseOnExit {
    int& fd;
    ~CloseOnExit() {
      if (fd >= 0) close(fd);
    }
  } close_on_exit{fd};
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::size_t done = 0;
  if (WriteFile(fd, job, done)) {
    const int closing = fd;
    fd = -1;
    if (close(closing) == 0) {
      sent_ += job.size();
      return true;
    }
  }
  // A regular file takes a job whole or not at all; what went into a FIFO or a device is out.
  if (regular && fd >= 0 && ftruncate(fd, st.st_size) == 0) return false;
  sent_ += done;
  return false;
}

bool Printer::WriteFile(int fd, const std::string& job, std::size_t& done) {
  std::signal(SIGPIPE, SIG_IGN);  // a reader that goes away gives a failed write
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(queue_timeout_ms_);
  while (done < job.size()) {
    const ssize_t n = write(fd, job.data() + done, job.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    if (Clock::now() >= deadline) return false;
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, kStepMs);
    if (services_ != nullptr) {
      services_->WaitUs(1000);
      services_->CheckBreak();
    }
  }
  return true;
}

Printer::Printer(MachineServices* services) : services_(services) {
  if (const char* path = std::getenv("PC_LPT1"); path != nullptr && *path != '\0') SendToFile(path);
}

int Printer::Write(std::string_view bytes) {
  int result = dos::kOk;
  for (char ch : bytes) {
    if (after_form_feed_) {
      // The page's line end belongs to its job; anything else starts the next one.
      if (ch == '\r' || ch == '\n') {
        pending_.push_back(ch);
        column_ = 0;
        if (ch == '\n') {
          if (int rc = EndJob(); rc != dos::kOk) result = rc;
        }
        continue;
      }
      if (int rc = EndJob(); rc != dos::kOk) result = rc;
    }
    // The printer is 80 columns wide: the 81st character of a line starts a new line by itself.
    if (ch == '\r' || ch == '\f') {
      column_ = 0;
    } else if (ch == '\b') {
      if (column_ > 0) --column_;
    } else if (ch != '\n') {
      if (column_ == kColumns) {
        pending_ += "\r\n";
        column_ = 0;
      }
      ++column_;
    }
    pending_.push_back(ch);
    if (ch == '\f') after_form_feed_ = true;
  }
  return result;
}

int Printer::Flush() { return pending_.empty() ? dos::kOk : EndJob(); }

int Printer::EndJob() {
  after_form_feed_ = false;
  std::string job;
  job.swap(pending_);
  return Submit(job);
}

int Printer::Submit(const std::string& job) {
  switch (target_) {
    case Target::kMemory:
      jobs_.push_back(job);
      sent_ += job.size();
      return dos::kOk;
    case Target::kFile: return AppendToFile(job) ? dos::kOk : dos::kDeviceWriteFault;
    case Target::kQueue: return RunLpr(job) ? dos::kOk : dos::kDeviceWriteFault;
  }
  return dos::kDeviceWriteFault;
}

std::string Printer::printed() const {
  std::string all;
  for (const auto& j : jobs_) all += j;
  return all + pending_;
}

}  // namespace pc
