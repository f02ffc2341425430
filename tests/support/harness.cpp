/*
 * Gives tests their surroundings: a temporary current folder, a headless machine, a way to run a
 * program to its end, and access to corpus and golden files. A fixture that cannot be made or read
 * throws std::runtime_error, while differing cells are recorded as a test failure. The current
 * directory belongs to the whole process, so nested TempDir objects must end in the reverse order
 * of their making.
 */
#include "support/harness.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "sdtest-XXXXXX").string();
  // mkdtemp replaces the X's in place, so afterwards tmpl holds the real name.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  previous_cwd_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Leaves the folder before it is removed; the error goes to ec because an exception leaving a
  // destructor would end the program.
  std::filesystem::current_path(previous_cwd_, ec);
  // Read-only files and folders a test made must not stop the clean-up.
  for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  // The iteration covers what is inside the folder but not the folder itself, which must be
  // writable for its entries to be removed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, std::string_view bytes) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write fixture " + name);
}

std::string TempDir::Read(const std::string& name) const { return ReadFile(path_ + "/" + name); }

bool TempDir::Exists(const std::string& name) const {
  return std::filesystem::exists(path_ + "/" + name);
}

void TempDir::CopyFromCorpus(const std::string& corpus_path, const std::string& name) const {
  const std::string target =
      name.empty() ? std::filesystem::path(corpus_path).filename().string() : name;
  Write(target, ReadFile(CorpusPath(corpus_path)));
}

HeadlessMachine::HeadlessMachine() {
  // Members are built before this body runs, so the machine is already installed here.
  machine.console().Init();
  machine.dos().printer().Capture();
}

// A program that simply returns leaves exit_code at -1, as does one that runs out of input, which
// out_of_input tells apart. Other exceptions pass through to the caller.
RunResult RunProgram(const std::function<void()>& program) {
  RunResult result;
  try {
    program();
  } catch (const pc::ProgramExit& e) {
    result.exit_code = e.code;
  } catch (const pc::OutOfInput&) {
    result.out_of_input = true;
  }
  return result;
}

bool HaveCorpus() { return std::filesystem::is_directory(SD_CORPUS_DIR); }

bool InCi() {
  const char* ci = std::getenv("CI");
  // A CI variable that is set but empty counts as not set.
  return ci != nullptr && *ci != '\0';
}

std::string CorpusPath(const std::string& relative) {
  return std::string(SD_CORPUS_DIR) + "/" + relative;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Only the file's extension is raised to upper case, so `extension` must come in upper case with
// its dot: ".RIP" finds "a.rip". Subfolders are not searched, the order is whatever the file
// system gives, and a missing folder throws.
std::vector<std::string> CorpusAndDemoFiles(const std::string& extension) {
  std::vector<std::string> files;
  for (const std::string& dir : {CorpusPath("other"), std::string(SD_SOURCE_DIR) + "/demo"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      std::string ext = entry.path().extension().string();
      for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (ext == extension) files.push_back(entry.path().string());
    }
  }
  return files;
}

namespace {

// The first few cells that differ, as row/col (1-based) and char/attr pairs.
std::string Differences(std::string_view want, std::string_view got, int cols) {
  std::string out;
  int shown = 0;
  // Moves two bytes at a time and stops after eight differing cells or at the end of the shorter
  // dump.
  for (std::size_t i = 0; i + 1 < want.size() && i + 1 < got.size() && shown < 8; i += 2) {
    if (want[i] == got[i] && want[i + 1] == got[i + 1]) continue;
    // With 80 columns, byte 162 is cell 81, reported as row 2, col 2.
    const int cell = static_cast<int>(i / 2);
    char line[96];
    // Without the casts a byte such as 0xFE could be sign-extended and print as FFFFFFFE.
    std::snprintf(line, sizeof line, "  row %d col %d: want %02X/%02X got %02X/%02X\n",
                  cell / cols + 1, cell % cols + 1, static_cast<unsigned char>(want[i]),
                  static_cast<unsigned char>(want[i + 1]), static_cast<unsigned char>(got[i]),
                  static_cast<unsigned char>(got[i + 1]));
    out += line;
    ++shown;
  }
  return out;
}

}  // namespace

void ExpectGoldenCells(const std::string& name, std::string_view cells, int cols) {
  const std::string path = std::string(SD_SOURCE_DIR) + "/tests/golden/" + name;
  // Being set is enough, whatever the value; nothing is compared in such a run.
  if (std::getenv("SD_WRITE_GOLDEN") != nullptr) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(cells.data(), static_cast<std::streamsize>(cells.size()));
    ASSERT_TRUE(out) << "cannot write " << path;
    return;
  }
  const std::string want = ReadFile(path);
  // A different size ends only this function, and the calling test goes on.
  ASSERT_EQ(want.size(), cells.size()) << name;
  // Comparing inside EXPECT_TRUE keeps the raw cells out of the failure message, which shows the
  // list of differences instead.
  EXPECT_TRUE(want == cells) << name << "\n" << Differences(want, cells, cols);
}

}  // namespace test
