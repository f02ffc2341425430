/*
 * Runs a test step in a forked child whose report comes back through a pipe, and provides steps
 * that change the user or the mounts. Those helpers alter the whole process that calls them, so
 * they belong inside a body given to InChild. They return an empty text on success and the reason
 * otherwise, which the body can pass on as its report.
 */
#include "support/child.h"

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace test {

std::string InChild(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(fds[0]);
    std::string report;
    try {
      report = body();
    } catch (const std::exception& e) {
      report = std::string("exception: ") + e.what();
    } catch (...) {
      report = "exception";
    }
    for (std::size_t done = 0; done < report.size();) {
      const ssize_t n = write(fds[1], report.data() + done, report.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    _exit(0);  // no test framework teardown in the child
  }
  // While the parent held this end open, its read would never meet the end of the pipe.
  close(fds[1]);
  std::string report;
  char buffer[512];
  // The pipe is emptied before waiting, since a child with a long report would block in write and
  // never exit.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    report.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A crash adds its signal to the report, so it can't pass for an empty, good one.
  if (!WIFEXITED(status))
    return report + "[child ended by signal " + std::to_string(WTERMSIG(status)) + "]";
  return report;
}

std::string BecomeNobody() {
  const passwd* pw = getpwnam("nobody");
  const uid_t uid = pw ? pw->pw_uid : 65534;
  const gid_t gid = pw ? pw->pw_gid : 65534;
  // The groups go first, while the effective user may still change them; the user goes last.
  if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, 0) != 0 || setresuid(uid, uid, 0) != 0)
    return std::string("cannot become nobody: ") + std::strerror(errno);
  return {};
}

std::string BecomeRoot() {
  // The reverse order: the saved user 0 allows the first call, which brings back the right to
  // change the group.
  if (setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0)
    return std::string("cannot become root again: ") + std::strerror(errno);
  return {};
}

std::string MountSmallTmpfs(const std::string& dir, std::size_t bytes) {
  if (unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
  // Nothing mounted here may reach the rest of the system.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("private mounts: ") + std::strerror(errno);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
    return std::string("mount tmpfs: ") + std::strerror(errno);
  // Entering comes after mounting, or the current folder would be the one hidden beneath the
  // tmpfs.
  if (chdir(dir.c_str()) != 0) return std::string("chdir: ") + std::strerror(errno);
  return {};
}

}  // namespace test
