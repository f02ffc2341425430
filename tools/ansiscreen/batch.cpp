#include "tools/ansiscreen/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "artshow/sauce.h"
#include "pc/ansi_parser.h"

namespace ansiscreen {
namespace {

// Bytes outside printable ASCII as \xNN: names and reasons reach the terminal only so.
std::string Printable(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c != '\n') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

struct Running {
  std::size_t job;
  pid_t pid;
  int fd;  // the child's stderr
  std::string said;
  bool open = true;
};

void DrawBar(std::size_t done, std::size_t total, std::size_t failed) {
  constexpr int kWidth = 30;
  const int filled = total == 0 ? kWidth : static_cast<int>(done * kWidth / total);
  std::string bar = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                    std::string(static_cast<std::size_t>(kWidth - filled), ' ') + "] " +
                    std::to_string(done) + "/" + std::to_string(total);
  if (failed != 0) bar += ", " + std::to_string(failed) + " failed";
  bar += "\x1b[K";
  std::fputs(bar.c_str(), stderr);
  std::fflush(stderr);
}

// The rows a block of a piece draws, roughly, on 80 columns: its line feeds, the lines that
// wrap, the cursor's moves down, as the console's parser reads them.
std::uint64_t EstimatedRows(const std::uint8_t* block, std::size_t n) {
  constexpr std::uint64_t kColumns = 80;
  std::uint64_t row = 0, rows = 0, column = 0;
  const auto pass = [&](std::uint64_t columns) {
    column += columns;
    row += column / kColumns;
    column %= kColumns;
  };
  pc::AnsiParser parser;
  parser.Feed(block, block + n, [&](const pc::AnsiAction& a) {
    switch (a.kind) {
      case pc::AnsiActionKind::kPrint: pass(a.length); break;
      case pc::AnsiActionKind::kTab: pass(8 - column % 8); break;
      case pc::AnsiActionKind::kLineFeed: ++row, column = 0; break;
      case pc::AnsiActionKind::kCarriageReturn: column = 0; break;
      case pc::AnsiActionKind::kSequence: {
        const auto count = static_cast<std::uint64_t>(a.ParamOr(0, 1));
        if (a.final_byte == 'B') row += count;
        if (a.final_byte == 'A') row -= std::min(row, count);
        if (a.final_byte == 'C') pass(count);
        break;
      }
      default: break;
    }
    rows = std::max(rows, row);
  });
  return rows + 1;
}

// How long a file's picture takes, roughly: its rows, which a few kilobytes of long lines can
// make many, or its record (4 KB that it says are 708 lines of 160 columns take longer than
// 40 KB of colours on 200), and its bytes. One block of 8 KiB and the record are read, the
// parent's only look at a file before its child reads it: a larger file's rows are taken to run
// on as they began.
std::uint64_t EstimatedWork(const std::string& path) {
  constexpr std::uint64_t kRowWork = 1024;  // a row's drawing and compression, in file bytes
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat st;
  std::uint64_t work = 0;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::uint8_t block[8192];
    const ssize_t n = read(fd, block, sizeof block);
    work = size;
    if (n > 0) {
      const auto read_bytes = static_cast<std::uint64_t>(n);
      // The piece ends at its end-of-file mark, a record after it.
      const auto* mark = static_cast<const std::uint8_t*>(std::memchr(block, 0x1A, read_bytes));
      const std::size_t piece =
          mark != nullptr ? static_cast<std::size_t>(mark - block) : read_bytes;
      // Taken as at most a row a byte: no overflow for any size a file can have.
      std::uint64_t rows = std::min(EstimatedRows(block, piece), read_bytes);
      rows *= std::max(size, read_bytes) / read_bytes;
      // A character file's record: the lines it has at least, the columns they take.
      std::string tail(artshow::kSauceRecordBytes + 1, '\0');
      const std::uint64_t tail_bytes = std::min<std::uint64_t>(size, tail.size());
      tail.resize(tail_bytes);
      if (pread(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail_bytes)) ==
          static_cast<ssize_t>(tail.size())) {
        const std::optional<artshow::SauceRecord> sauce = artshow::ParseSauce(tail, size);
        if (sauce && sauce->data_type == 1) {
          rows = std::max<std::uint64_t>(rows, sauce->tinfo[1]) *
                 std::clamp<std::uint64_t>(sauce->tinfo[0], 80, 255) / 80;
        }
      }
      work += kRowWork * rows;
    }
  }
  close(fd);
  return work;
}

}  // namespace

int RunBatch(const std::vector<BatchJob>& list, int jobs,
             const std::function<int(const BatchJob&)>& one) {
  const auto start = std::chrono::steady_clock::now();
  const bool bar = isatty(STDERR_FILENO) == 1;
  std::map<std::size_t, std::string> failures;  // in the order of the list
  // A picture's name goes to the first file in the list that gives it.
  std::set<std::string> outs;
  std::vector<bool> taken(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) taken[i] = !outs.insert(list[i].out).second;
  std::vector<Running> running;
  // The largest pictures first, so that the last to finish is a small one.
  std::vector<std::size_t> order(list.size());
  std::vector<std::uint64_t> work(list.size(), 0);
  for (std::size_t i = 0; i < list.size(); ++i) {
    order[i] = i;
    work[i] = EstimatedWork(list[i].file);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&work](std::size_t a, std::size_t b) { return work[a] > work[b]; });
  std::size_t next = 0, done = 0;
  std::cout.flush();
  while (next < list.size() || !running.empty()) {
    while (next < list.size() && running.size() < static_cast<std::size_t>(std::max(jobs, 1))) {
      const std::size_t i = order[next++];
      if (taken[i]) {
        failures[i] = "its picture's name is an earlier file's";
        ++done;
        continue;
      }
      int pipe_fds[2];
      if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        failures[i] = std::string("cannot start: ") + std::strerror(errno);
        ++done;
        continue;
      }
      const pid_t pid = fork();
      if (pid == 0) {
        // The child: its stdout is nobody's, its stderr the reason.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        dup2(pipe_fds[1], STDERR_FILENO);
        int rc = 1;
        try {
          rc = one(list[i]);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "ansiscreen: %s\n", e.what());
        }
        std::cout.flush();
        std::fflush(nullptr);
        _exit(rc);
      }
      close(pipe_fds[1]);
      if (pid < 0) {
        close(pipe_fds[0]);
        failures[i] = std::string("cannot start: ") + std::strerror(errno);
        ++done;
        continue;
      }
      running.push_back({i, pid, pipe_fds[0], {}});
    }
    if (running.empty()) continue;
    // Wait for any child to say something or to end (its pipe closes).
    std::vector<pollfd> fds;
    fds.reserve(running.size());
    for (const Running& r : running) fds.push_back({r.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
      // Nothing to wait on: wait for the children themselves.
      for (Running& r : running) r.open = false;
    }
    for (std::size_t k = 0; k < fds.size(); ++k) {
      if (fds[k].revents == 0) continue;
      char block[4096];
      const ssize_t n = read(running[k].fd, block, sizeof block);
      if (n > 0) {
        if (running[k].said.size() < 4096)
          running[k].said.append(block, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        running[k].open = false;
      }
    }
    for (std::size_t k = 0; k < running.size();) {
      if (running[k].open) {
        ++k;
        continue;
      }
      // Its stderr closed: the child has ended, or is just ending.
      close(running[k].fd);
      int status = 0;
      while (waitpid(running[k].pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string why = running[k].said;
        while (!why.empty() && why.back() == '\n') why.pop_back();
        if (why.rfind("ansiscreen: ", 0) == 0) why.erase(0, 12);
        if (why.empty())
          why = WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                    : "exit code " + std::to_string(WEXITSTATUS(status));
        failures[running[k].job] = why;
      }
      ++done;
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
      if (bar) DrawBar(done, list.size(), failures.size());
    }
  }
  if (bar) std::fputs("\r\x1b[K", stderr);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu files, %zu pictures, %zu failed, %.2f s\n", list.size(),
              list.size() - failures.size(), failures.size(), seconds);
  for (const auto& [i, why] : failures)
    std::printf("  %s: %s\n", Printable(list[i].file).c_str(), Printable(why).c_str());
  return failures.empty() ? 0 : 1;
}

}  // namespace ansiscreen
