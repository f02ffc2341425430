// Many files' pictures in one run, spread over the cores.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ansiscreen {

struct BatchJob {
  std::string file;  // the piece
  std::string out;   // its picture
};

// Runs `one` for each job in a process of its own, `jobs` at a time, so that one bad file
// (even one that crashes) never stops the others; what a failed job wrote to stderr is its
// reason. Shows a progress bar on stderr when it is a terminal, then a summary on stdout: the
// files, the failures with their reasons, the time. Returns 0 when every job succeeded, else 1.
int RunBatch(const std::vector<BatchJob>& list, int jobs,
             const std::function<int(const BatchJob&)>& one);

}  // namespace ansiscreen
