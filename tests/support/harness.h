// Shared test support: a headless machine installed for one test, a fixture folder as the
// current directory, and a way to run a program to its end.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/headless/headless_backend.h"
#include "pc/machine.h"

namespace test {

// A fresh folder that is the current directory while the object lives.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  void Write(const std::string& name, std::string_view bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // Copies a file of the shared corpus in under `name` (its own name when empty).
  void CopyFromCorpus(const std::string& corpus_path, const std::string& name = {}) const;

 private:
  std::string path_;
  std::string previous_cwd_;
};

// A headless machine, installed, with the console's start state and a capturing printer.
struct HeadlessMachine {
  HeadlessMachine();
  pc::HeadlessBackend backend;
  pc::Machine machine{backend};
  pc::MachineInstall install{machine};
  pc::Screen screen{machine.video()};
  pc::Console& console() { return machine.console(); }
};

struct RunResult {
  int exit_code = -1;         // the program's exit code, -1 when it did not end
  bool out_of_input = false;  // it was still waiting for a key when the script ran out
};

// Runs `program` until it exits or waits for a key the script will not give.
RunResult RunProgram(const std::function<void()>& program);

// The shared corpus of real BBS-era files, when this checkout has it beside it.
bool HaveCorpus();
// Under CI (the CI variable set) a missing corpus fails the test, so it cannot pass unseen.
bool InCi();
#define SD_REQUIRE_CORPUS()                                                          \
  do {                                                                               \
    if (!::test::HaveCorpus()) {                                                     \
      if (::test::InCi()) FAIL() << "the shared corpus is not beside this checkout"; \
      GTEST_SKIP() << "the shared corpus is not beside this checkout";               \
    }                                                                                \
  } while (false)
std::string CorpusPath(const std::string& relative);
std::string ReadFile(const std::string& path);
// The files of the corpus's other/ folder and of the demo pack whose extension is `extension`
// (".RIP", any case).
std::vector<std::string> CorpusAndDemoFiles(const std::string& extension);

// Cells (character, attribute, `cols` cells a row) against the dump tests/golden/`name`, with
// the first cells that differ in the failure. With SD_WRITE_GOLDEN set it writes the dump
// instead, to be checked by eye before it is committed.
void ExpectGoldenCells(const std::string& name, std::string_view cells, int cols);

}  // namespace test
