#include "pc/printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "pc/dos_codes.h"

extern char** environ;

namespace pc {
namespace {

// Runs lpr with the job on its standard input; no shell, fixed arguments.
bool RunLpr(const std::string& job) {
  // An lpr that ends early must give a failed write, not a SIGPIPE that kills the program.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  char arg0[] = "lpr";
  char* argv[] = {arg0, nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "lpr", &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(fds[0]);
  if (rc != 0) {
    close(fds[1]);
    return false;
  }
  bool ok = true;
  std::size_t done = 0;
  while (done < job.size()) {
    const ssize_t n = write(fds[1], job.data() + done, job.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  close(fds[1]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

Printer::Printer() {
  if (const char* path = std::getenv("PC_LPT1"); path != nullptr && *path != '\0') SendToFile(path);
}

int Printer::Write(std::string_view bytes) {
  int result = dos::kOk;
  for (char ch : bytes) {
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
    if (ch == '\f') {
      std::string job;
      job.swap(pending_);
      if (int rc = Submit(job); rc != dos::kOk) result = rc;
    }
  }
  return result;
}

int Printer::Flush() {
  // What follows a job's form feed is only the end of its last line: no page to print.
  if (pending_.find_first_not_of("\r\n") == std::string::npos) {
    pending_.clear();
    return dos::kOk;
  }
  std::string job;
  job.swap(pending_);
  return Submit(job);
}

int Printer::Submit(const std::string& job) {
  switch (target_) {
    case Target::kMemory: jobs_.push_back(job); return dos::kOk;
    case Target::kFile: {
      std::FILE* f = std::fopen(path_.c_str(), "ab");
      if (f == nullptr) return dos::kDeviceWriteFault;
      const bool ok = std::fwrite(job.data(), 1, job.size(), f) == job.size();
      const bool closed = std::fclose(f) == 0;
      return ok && closed ? dos::kOk : dos::kDeviceWriteFault;
    }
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
