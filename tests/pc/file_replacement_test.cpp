// The replacing create: a file written whole or not at all, over whatever the folder holds.
#include "pc/file_replacement.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <vector>

#include "support/child.h"
#include "support/fault_drive.h"
#include "support/harness.h"

namespace {

// Stands in for the group id as well; chown takes a bare number, so no passwd entry is needed.
constexpr uid_t kOtherUser = 4321;
const std::string kOld = "the earlier request\r\n";

// Every name in a folder, hidden ones too, sorted.
std::string Names(const std::string& dir) {
  // A folder that cannot be opened gives the same empty string as an empty one. readdir promises
  // no order, so the sort is what lets a check compare the whole folder with one literal.
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string n = e->d_name; n != "." && n != "..") names.push_back(n);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

std::string Slurp(const std::string& path) {
  struct stat st {};
  // stat follows links, so a symbolic link gives its target's content. A missing file, a dangling
  // link or a folder gives an empty string.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const std::string& path, const std::string& bytes, mode_t mode) {
  // The unnamed stream is closed at the end of this statement, so the bytes are in the file before
  // the mode changes. The chmod makes the mode exact: under a umask of 022, a file wanted as 0666
  // would otherwise stay at 0644.
  std::ofstream(path, std::ios::binary) << bytes;
  chmod(path.c_str(), mode);
}

// Fills the file system the folder is on, to the last byte.
void FillDisk() {
  std::ofstream out("FILLER", std::ios::binary);
  const std::string block(512, 'f');
  // Ends only when a write fails, so it may run only where the file system is small. FILLER stays
  // behind and shows up in the names the full-disk cases expect.
  while (out.write(block.data(), block.size())) {
  }
}

// The numbers stay zero when the file does not exist, so a uid of 0 means root's file only
// together with a check of the content or the inode.
struct Facts {
  std::string content, names;
  mode_t mode = 0;
  uid_t uid = 0;
  ino_t ino = 0;
  nlink_t links = 0;
};

Facts Look(const std::string& file) {
  Facts f;
  f.content = Slurp(file);
  f.names = Names(".");
  struct stat st {};
  if (stat(file.c_str(), &st) == 0) {
    // Drops the file type bits, so that the mode compares equal to a plain 0644.
    f.mode = st.st_mode & 07777;
    f.uid = st.st_uid;
    f.ino = st.st_ino;
    f.links = st.st_nlink;
  }
  return f;
}

// The condition the write runs under; RunCase does the set-up and the final checks as root in each
// of them.
enum class Run { kRoot, kNobody, kFullDisk, kFileSizeLimit };

struct Case {
  const char* folder;
  Run run;
  // A plain function pointer, so the lambdas in the table cannot capture; what they need comes
  // from constants or from the folder itself.
  void (*setup)();
  std::size_t size;  // bytes of new content
  // close_rc is compared only when the create gave 0; in rows where the create is refused it has
  // no effect.
  int create_rc, close_rc;
  // What must hold afterwards, `before` taken of AB-ANSI.REQ after the setup; empty when it does.
  std::string (*check)(const Facts& before, const Facts& after, const std::string& written);
};

// Failures are joined rather than stopping at the first: a wrong mode and a wrong owner give
// "mode; owner; ", and an empty string means that all held.
std::string Expect(bool ok, const std::string& what) { return ok ? "" : what + "; "; }

const Case kCases[] = {
    {"empty", Run::kRoot, [] {}, 100, 0, 0,
     [](const Facts&, const Facts& a, const std::string& w) {
       // RunCase sets the umask to 022, which turns 0666 into 0644.
       return Expect(a.content == w, "content") + Expect(a.mode == 0644, "mode from umask") +
              Expect(a.names == "AB-ANSI.REQ", "names: " + a.names);
     }},
    {"earlier request 0600 with a second hard link", Run::kRoot,
     [] {
       Put("AB-ANSI.REQ", kOld, 0600);
       link("AB-ANSI.REQ", "COPY.REQ");
     },
     100, 0, 0,
     [](const Facts& b, const Facts& a, const std::string& w) {
       // Renaming a new file over the name would leave COPY.REQ with the old bytes and give
       // AB-ANSI.REQ a new inode. The same inode with two links shows that the write went into the
       // existing file.
       return Expect(a.content == w && Slurp("COPY.REQ") == w, "both names show the new content") +
              Expect(a.ino == b.ino && a.links == 2, "the link kept") +
              Expect(a.mode == 0600, "mode") + Expect(a.names == "AB-ANSI.REQ COPY.REQ", a.names);
     }},
    {"earlier request 0640 of another user", Run::kRoot,
     [] {
       Put("AB-ANSI.REQ", kOld, 0640);
       chown("AB-ANSI.REQ", kOtherUser, kOtherUser);
     },
     100, 0, 0,
     [](const Facts&, const Facts& a, const std::string& w) {
       // Root may give files away, so here the owner can be kept whichever way the content gets
       // in.
       return Expect(a.content == w, "content") + Expect(a.mode == 0640, "mode") +
              Expect(a.uid == kOtherUser, "owner") + Expect(a.names == "AB-ANSI.REQ", a.names);
     }},
    // A request goes into its own folder and nowhere else, even through the user's own link.
    {"symbolic link to a request elsewhere", Run::kRoot,
     [] {
       mkdir("real", 0755);
       Put("real/x.req", kOld, 0640);
       symlink("real/x.req", "AB-ANSI.REQ");
     },
     100, 5, 0,
     [](const Facts&, const Facts& a, const std::string&) {
       struct stat st {};
       // Look follows the link and so reports on real/x.req; only lstat can tell whether the name
       // itself is still a link.
       lstat("AB-ANSI.REQ", &st);
       return Expect(S_ISLNK(st.st_mode), "still a link") + Expect(a.content == kOld, "content") +
              Expect(Names("real") == "x.req", "real/") +
              Expect(a.names == "AB-ANSI.REQ real", a.names);
     }},
    {"dangling symbolic link", Run::kRoot, [] { symlink("new.req", "AB-ANSI.REQ"); }, 100, 5, 0,
     [](const Facts&, const Facts& a, const std::string&) {
       // Had the create followed the link, new.req would now be listed too.
       return Expect(a.names == "AB-ANSI.REQ", a.names);
     }},
    {"a file of the user's at the old temporary name", Run::kRoot,
     [] { Put("AB-ANSI.$$$", "mine", 0644); }, 100, 0, 0,
     [](const Facts&, const Facts& a, const std::string& w) {
       // '$' sorts before 'R', which puts the .$$$ name first in the list.
       return Expect(a.content == w, "content") + Expect(Slurp("AB-ANSI.$$$") == "mine", "$$$") +
              Expect(a.names == "AB-ANSI.$$$ AB-ANSI.REQ", a.names);
     }},
    {"a link planted at the old temporary name", Run::kRoot,
     [] {
       Put("VICTIM.TXT", "victim", 0644);
       symlink("VICTIM.TXT", "AB-ANSI.$$$");
     },
     100, 0, 0,
     [](const Facts&, const Facts& a, const std::string& w) {
       // Writing through the planted link would change VICTIM.TXT, so its content is checked as
       // well as its name.
       return Expect(a.content == w, "content") +
              Expect(Slurp("VICTIM.TXT") == "victim", "victim") +
              Expect(a.names == "AB-ANSI.$$$ AB-ANSI.REQ VICTIM.TXT", a.names);
     }},
    {"read-only earlier request", Run::kRoot, [] { Put("AB-ANSI.REQ", kOld, 0444); }, 100, 5, 0,
     [](const Facts& b, const Facts& a, const std::string&) {
       // The kernel lets root write a file of mode 0444, so a plain open would succeed in this
       // case; the refusal has to come from the mode bits.
       return Expect(a.content == kOld && a.ino == b.ino, "kept") +
              Expect(a.names == "AB-ANSI.REQ", a.names);
     }},
    {"a folder of that name", Run::kRoot, [] { mkdir("AB-ANSI.REQ", 0755); }, 100, 5, 0,
     [](const Facts&, const Facts& a, const std::string&) {
       return Expect(a.names == "AB-ANSI.REQ", a.names);
     }},
    {"unwritable folder, writable earlier request", Run::kNobody,
     [] { Put("AB-ANSI.REQ", kOld + kOld + kOld, 0666); }, 30, 0, 0,
     [](const Facts& b, const Facts& a, const std::string& w) {
       // The folder is root's with mode 0755, so nobody can add no temporary there. The old
       // content is 3 * 21 = 63 bytes and the new one 30; without a cut at the end, 33 old bytes
       // would follow it.
       return Expect(a.content == w, "written in place, the old tail gone") +
              Expect(a.ino == b.ino && a.uid == 0 && a.mode == 0666, "same file") +
              Expect(a.names == "AB-ANSI.REQ", a.names);
     }},
    {"unwritable folder, no earlier request", Run::kNobody, [] {}, 100, 5, 0,
     [](const Facts&, const Facts& a, const std::string&) {
       return Expect(a.names.empty(), "names: " + a.names);
     }},
    {"writable folder, earlier request of an owner the user may not give it to", Run::kNobody,
     [] {
       // Now a temporary could be made and renamed, but the new file would belong to nobody. The
       // unchanged inode and uid 0 show that the existing file was written instead.
       chmod(".", 0777);
       Put("AB-ANSI.REQ", kOld, 0666);
     },
     100, 0, 0,
     [](const Facts& b, const Facts& a, const std::string& w) {
       return Expect(a.content == w, "content") + Expect(a.uid == 0 && a.ino == b.ino, "owner") +
              Expect(a.names == "AB-ANSI.REQ", a.names);
     }},
    {"full disk, new content fits the earlier file's room", Run::kFullDisk,
     [] { Put("AB-ANSI.REQ", std::string(3000, 'o'), 0640); }, 2000, 0, 0,
     [](const Facts&, const Facts& a, const std::string& w) {
       // tmpfs hands out whole pages, so the 3000-byte file already has the room for 2000 bytes,
       // although a second file would find none.
       return Expect(a.content == w && a.mode == 0640, "written in place") +
              Expect(a.names == "AB-ANSI.REQ FILLER", a.names);
     }},
    {"full disk, new content larger than the earlier file's room", Run::kFullDisk,
     [] { Put("AB-ANSI.REQ", kOld, 0644); }, 9000, 0, 101,
     [](const Facts&, const Facts& a, const std::string&) {
       // One page holds the 21 old bytes, and 9000 do not fit in it. The old content has to be
       // whole again after the failed attempt, and the size in the message tells how much of it is
       // there.
       return Expect(a.content == kOld, "put back: " + std::to_string(a.content.size())) +
              Expect(a.names == "AB-ANSI.REQ FILLER", a.names);
     }},
    {"full disk, no earlier request", Run::kFullDisk, [] {}, 2000, 0, 101,
     [](const Facts&, const Facts& a, const std::string&) {
       return Expect(a.names == "FILLER", a.names);
     }},
    {"file-size limit", Run::kFileSizeLimit, [] { Put("AB-ANSI.REQ", kOld, 0644); }, 2000, 0, 101,
     [](const Facts&, const Facts& a, const std::string&) {
       // The limit is 1000 bytes and the content 2000, so it fails for size although the disk has
       // room.
       return Expect(a.content == kOld, "kept") + Expect(a.names == "AB-ANSI.REQ", a.names);
     }},
};

// Set-up as root, the write under the case's conditions, the checks as root again.
std::string RunCase(const Case& c, const std::string& dir) {
  // Umask, user, limits and mount belong to the process, which is why TableOfFolders calls this in
  // a child.
  umask(022);
  // The mount comes before the set-up so that the case's files land on the 65536-byte file system.
  // Where it cannot be mounted, the case passes unrun, except on CI, where the reason is reported
  // as a failure.
  if (c.run == Run::kFullDisk)
    if (std::string why = test::MountSmallTmpfs(dir, 64 * 1024); !why.empty())
      return std::getenv("CI") ? why : "";
  chmod(".", 0755);  // the temporary folder starts private
  c.setup();
  // Filled only after the set-up, so that the earlier request already has its room.
  if (c.run == Run::kFullDisk) FillDisk();
  // Taken while still root and after the filler, so it shows the folder just as the create will
  // find it.
  const Facts before = Look("AB-ANSI.REQ");
  const std::string written(c.size, 'n');
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  // Dropping root has to wait until here, because the set-ups chown files and write in a folder
  // that nobody cannot write.
  if (c.run == Run::kNobody)
    if (std::string why = test::BecomeNobody(); !why.empty()) return why;
  if (c.run == Run::kFileSizeLimit) {
    // By default SIGXFSZ kills the process at the limit; ignored, it lets the write fail with
    // EFBIG, which the code under test can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    // Only the soft limit goes down; the hard one stays, so the old value can be set again below.
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  std::string report;
  {
    // The machine lives in this inner block, so it is destroyed before the limit and the user
    // change back and the folder is checked.
    test::HeadlessMachine hm;
    pc::Dos& dos = hm.machine.dos();
    int h = -1;
    const int create_rc = dos.CreateReplacing("AB-ANSI.REQ", h);
    report += Expect(create_rc == c.create_rc, "create gave " + std::to_string(create_rc));
    if (create_rc == 0) {
      // In pieces, as a program writes its lines.
      for (std::size_t at = 0; at < written.size(); at += 700) {
        const std::string piece = written.substr(at, 700);
        // Each piece has to be accepted even on a full disk: 2000 bytes go as 700, 700 and 600,
        // and the shortage is reported by the close.
        report += Expect(dos.Write(h, piece.data(), piece.size()) == 0, "write");
      }
      const int close_rc = dos.Close(h);
      report += Expect(close_rc == c.close_rc, "close gave " + std::to_string(close_rc));
    }
  }
  setrlimit(RLIMIT_FSIZE, &old_limit);
  if (c.run == Run::kNobody)
    if (std::string why = test::BecomeRoot(); !why.empty()) return report + why;
  return report + c.check(before, Look("AB-ANSI.REQ"), written);
}

TEST(FileReplacement, TableOfFolders) {
  for (const Case& c : kCases) {
    test::TempDir dir;
    // The child hands its report back as a string; a fresh folder for each row keeps one case's
    // files out of the next.
    EXPECT_EQ(test::InChild([&] { return RunCase(c, dir.path()); }), "") << c.folder;
  }
}

TEST(FileReplacement, AWriteThatFailedIsNeverCommitted) {
  for (bool earlier : {false, true}) {
    test::TempDir dir;
    if (earlier) dir.Write("AB-ANSI.REQ", kOld);
    test::HeadlessMachine hm;
    pc::Dos& dos = hm.machine.dos();
    test::FaultDrive& faults = test::MountFaults(dos);
    int h = -1;
    ASSERT_EQ(dos.CreateReplacing("AB-ANSI.REQ", h), 0);
    EXPECT_EQ(dos.Write(h, "1", 1), 0);
    faults.FailWrite(pc::dos::kDiskWriteError);
    EXPECT_EQ(dos.Write(h, "2", 1), pc::dos::kDiskWriteError);
    // The write after the failed one succeeds again, so the error has to be remembered: the close
    // must still return it, or a file holding "1" and "3" but not "2" would replace the request.
    EXPECT_EQ(dos.Write(h, "3", 1), 0);
    EXPECT_EQ(dos.Close(h), pc::dos::kDiskWriteError);
    EXPECT_EQ(Names("."), earlier ? "AB-ANSI.REQ" : "");
    EXPECT_EQ(dir.Exists("AB-ANSI.REQ") ? dir.Read("AB-ANSI.REQ") : "", earlier ? kOld : "");
  }
}

// A program that ends between the create and the close leaves the folder as it found it.
TEST(FileReplacement, NoCloseLeavesNothingBehind) {
  test::TempDir dir;
  dir.Write("AB-ANSI.REQ", kOld);
  {
    test::HeadlessMachine hm;
    int h = -1;
    ASSERT_EQ(hm.machine.dos().CreateReplacing("AB-ANSI.REQ", h), 0);
    // The handle is left open on purpose; the end of the block destroys the machine with the
    // replacement still uncommitted.
    ASSERT_EQ(hm.machine.dos().Write(h, "new", 3), 0);
  }
  EXPECT_EQ(Names("."), "AB-ANSI.REQ");
  EXPECT_EQ(dir.Read("AB-ANSI.REQ"), kOld);
}

uid_t Nobody() {
  const passwd* pw = getpwnam("nobody");
  // Falls back to the usual number where the passwd database has no such name.
  return pw ? pw->pw_uid : 65534;
}

// The kernel's refusal to follow another user's link in a sticky folder, on while it lives.
class ProtectedSymlinks {
 public:
  ProtectedSymlinks() {
    // The old value has to be read before the 1 is written, as the destructor puts it back. The
    // setting holds for the whole system, not just for this process.
    std::ifstream("/proc/sys/fs/protected_symlinks") >> old_;
    ok_ = static_cast<bool>(std::ofstream(kPath) << 1);
  }
  ~ProtectedSymlinks() { std::ofstream(kPath) << old_; }
  ProtectedSymlinks(const ProtectedSymlinks&) = delete;
  ProtectedSymlinks& operator=(const ProtectedSymlinks&) = delete;
  bool ok() const { return ok_; }

 private:
  static constexpr const char* kPath = "/proc/sys/fs/protected_symlinks";
  int old_ = 0;
  bool ok_ = false;
};

// Another user's link at the request's name in a /tmp-like folder, to a file of the user's
// elsewhere: refused at the create, and nothing is written in either folder.
TEST(FileReplacement, AnotherUsersLinkInAStickyFolderWritesNothingAnywhere) {
  ProtectedSymlinks on;
  if (!on.ok()) {
    // On CI a setting that cannot be changed is a failure, so the test cannot drop out there
    // unnoticed; elsewhere it is skipped.
    if (std::getenv("CI")) FAIL() << "cannot set fs.protected_symlinks";
    GTEST_SKIP() << "fs.protected_symlinks cannot be set here";
  }
  test::TempDir dir;
  chmod(".", 0755);
  mkdir("shared", 01777);
  // The umask cuts the mode given to mkdir, so the chmod is needed to make the folder writable for
  // everyone.
  chmod("shared", 01777);
  mkdir("elsewhere", 0755);
  Put("elsewhere/precious.txt", "precious", 0644);
  // The target and its folder belong to the user who follows the link, so ordinary permissions
  // would allow the write; what forbids it is the link's owner, who is neither that user nor the
  // owner of the sticky folder.
  chown("elsewhere", Nobody(), Nobody());
  chown("elsewhere/precious.txt", Nobody(), Nobody());
  symlink("../elsewhere/precious.txt", "shared/AB-ANSI.REQ");
  // lchown changes the link itself; chown would follow it and give away precious.txt.
  lchown("shared/AB-ANSI.REQ", kOtherUser, kOtherUser);
  const std::string report = test::InChild([]() -> std::string {
    if (std::string why = test::BecomeNobody(); !why.empty()) return why;
    // Changes the folder of the child only, so the relative paths checked below still start from
    // the temporary folder.
    if (chdir("shared") != 0) return "chdir";
    test::HeadlessMachine hm;
    int h = -1;
    const int rc = hm.machine.dos().CreateReplacing("AB-ANSI.REQ", h);
    if (rc != pc::dos::kAccessDenied) return "create gave " + std::to_string(rc);
    return {};
  });
  EXPECT_EQ(report, "");
  EXPECT_EQ(Slurp("elsewhere/precious.txt"), "precious");
  EXPECT_EQ(Names("elsewhere"), "precious.txt");
  EXPECT_EQ(Names("shared"), "AB-ANSI.REQ");
  struct stat st {};
  EXPECT_EQ(lstat("shared/AB-ANSI.REQ", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A replacement that lets a test change the folder between the steps of its commit, on a file
// system with or without unnamed files.
class SteppedReplacement : public pc::FileReplacement {
 public:
  using Step = pc::FileReplacement::Step;
  // With unnamed false, the replacement takes its named-temporary path even on a file system that
  // has unnamed files, so both paths can be tested on one machine.
  SteppedReplacement(bool unnamed, Step when, std::function<void()> act)
      : unnamed_(unnamed), when_(when), act_(std::move(act)) {}

 protected:
  void BetweenSteps(Step step) override {
    if (step == when_) act_();
  }
  bool OffersUnnamedFiles() const override { return unnamed_; }

 private:
  bool unnamed_;
  Step when_;
  std::function<void()> act_;
};
using Step = SteppedReplacement::Step;

// The folder turns read-only (its owner, the user, takes the write bit away) once the content is
// complete and before it is named: the commit is refused with EACCES, which DOS gives as 5, and
// the folder holds what it held, with no temporary.
TEST(FileReplacement, AFolderTurnedReadOnlyBeforeTheRenameKeepsNoTemporary) {
  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "earlier request" : "no earlier request");
    test::TempDir dir;
    chmod(".", 0755);
    // Only the owner may change a folder's mode, so the child, running as nobody, has to own it
    // for the chmod in its step.
    chown(".", Nobody(), Nobody());
    if (earlier) {
      Put("AB-ANSI.REQ", kOld, 0644);
      chown("AB-ANSI.REQ", Nobody(), Nobody());
    }
    const std::string report = test::InChild([]() -> std::string {
      if (std::string why = test::BecomeNobody(); !why.empty()) return why;
      SteppedReplacement r(true, Step::kWritten, [] { chmod(".", 0555); });
      if (const int err = r.Begin("./AB-ANSI.REQ"); err != 0) return "begin " + std::to_string(err);
      r.Append("the new request\r\n");
      const int err = r.Commit();
      return err == EACCES ? "" : "commit gave " + std::to_string(err);
    });
    // Gives the folder its write bit back before the checks and the clean-up.
    chmod(".", 0755);
    EXPECT_EQ(report, "");
    EXPECT_EQ(Names("."), earlier ? "AB-ANSI.REQ" : "");
    if (earlier) {
      EXPECT_EQ(Slurp("AB-ANSI.REQ"), kOld);
    }
  }
}

// A rename that fails once the temporary has its name takes the name away again; with or
// without unnamed files.
TEST(FileReplacement, AFailedRenameRemovesTheNamedTemporary) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed files" : "named temporary");
    test::TempDir dir;
    Put("AB-ANSI.REQ", kOld, 0644);
    std::string names_when_named;
    SteppedReplacement r(unnamed, Step::kNamed, [&] {
      // The names are taken first, while the temporary still stands beside the request. Then a
      // folder with a file in it takes the request's name, and a file cannot be renamed over a
      // folder.
      names_when_named = Names(".");
      unlink("AB-ANSI.REQ");
      mkdir("AB-ANSI.REQ", 0755);
      Put("AB-ANSI.REQ/inside", "x", 0644);
    });
    ASSERT_EQ(r.Begin("AB-ANSI.REQ"), 0);
    EXPECT_EQ(r.temp_name().empty(), unnamed);
    r.Append("the new request\r\n");
    EXPECT_NE(r.Commit(), 0);
    // rfind from position 0 tests for a prefix. '.' sorts before 'A', so the hidden temporary is
    // first in the list.
    EXPECT_EQ(names_when_named.rfind(".AB-ANSI.REQ.", 0), 0u) << names_when_named;
    EXPECT_EQ(Names("."), "AB-ANSI.REQ");
  }
}

// An owner the user may not give the new file: written in place, commit after commit, and no
// temporary stays, named or not.
TEST(FileReplacement, InPlaceForAnOwnerKeepsNoTemporary) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed files" : "named temporary");
    test::TempDir dir;
    chmod(".", 0777);
    // The file is root's but writable by all: nobody can change its content but cannot give a new
    // file the same owner.
    Put("AB-ANSI.REQ", kOld, 0666);
    const std::string report = test::InChild([unnamed]() -> std::string {
      if (std::string why = test::BecomeNobody(); !why.empty()) return why;
      std::string out;
      for (int i = 0; i < 20; ++i) {
        SteppedReplacement r(unnamed, Step::kWritten, [] {});
        if (r.Begin("AB-ANSI.REQ") != 0) return "begin";
        r.Append("request " + std::to_string(i));
        if (r.Commit() != 0) return "commit";
      }
      // The last of the 20 rounds writes "request 19"; each round starts from what the previous
      // commit left.
      if (Slurp("AB-ANSI.REQ") != "request 19") out += "content; ";
      if (Names(".") != "AB-ANSI.REQ") out += Names(".");
      return out;
    });
    EXPECT_EQ(report, "");
    struct stat st {};
    stat("AB-ANSI.REQ", &st);
    EXPECT_EQ(st.st_uid, 0u);
  }
}

}  // namespace
