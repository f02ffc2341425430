#include "pc/dos_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Text(const pc::PaddedName& p) { return std::string(p.begin(), p.end()); }

TEST(DosNames, NativeFormsOfHostNames) {
  struct Case {
    const char* host;
    const char* native;  // empty: the name needs an alias
  };
  const Case cases[] = {
      {"kia3a.ans", "KIA3A.ANS"},
      {"README", "README"},
      {"12345678.123", "12345678.123"},
      {"$ad~1!.{}", "$AD~1!.{}"},
      {"123456789.ans", ""},  // base too long
      {"a.ansi", ""},         // extension too long
      {"x.y.z", ""},          // a second dot
      {"a b.ans", ""},        // a space
      {"a+b.ans", ""},        // a character DOS refuses
      {"trail.", ""},         // a dot with nothing after it
      {".hidden", ""},        // no base
      {"con.ans", ""},        // under DOS the device
      {"lpt1", ""},
      {"Clock$.txt", ""},
      {"esc\x1b.ans", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::NativeDosName(c.host), c.native) << c.host;
}

TEST(DosNames, WildcardMatchAsDosPadsPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.ANS", "KIA3A.ANS", true},
      {"*.ans", "KIA3A.ANS", true},  // without regard to case
      {"*.ANS", "KIA3A.ASC", false},
      {"*.ANS", "README", false},
      {"*.*", "README", true},
      {"*", "README", true},
      {"*", "A.ANS", false},  // no extension in the pattern: only names without one
      {"K?A*.A?S", "KIA3A.ANS", true},
      {"K?A*.A?S", "KXB3A.ANS", false},
      {"AB*CD.ANS", "ABXYZ.ANS", true},  // all after a star is ignored
      {"????????.???", "12345678.123", true},
      {"???.ANS", "ABCD.ANS", false},
      {"LONGNAMEXX.ANSI", "LONGNAME.ANS", true},  // cut to 8.3
  };
  for (const Case& c : cases)
    EXPECT_EQ(pc::WildcardMatch(pc::Padded(c.pattern), pc::Padded(c.name)), c.match)
        << c.pattern << " " << c.name;
  EXPECT_EQ(Text(pc::Padded("a*.b")), "A???????B  ");
}

TEST(DosNames, AFolderIsNamedInItsOrderWithAliasesForTheRest) {
  struct Case {
    std::vector<std::string> hosts;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{"a.ans", "b.ans"}, {"A.ANS", "B.ANS"}},
      {{"A.ANS", "a.ans"}, {"A.ANS", "A~1.ANS"}},  // a second host name of one 8.3 form
      {{"long name.ans", "LONGNA~1.ANS"}, {"LONGNA~2.ANS", "LONGNA~1.ANS"}},
      {{"x.ANSI", "a b"}, {"X~1.AN~", "AB~1"}},
      {{".ans"}, {"ANS~1"}},  // a hidden host file: its dot is no extension
      {{"...."}, {"FILE~1"}},
      {{"con.ans", "CON~1.ANS"}, {"CON~2.ANS", "CON~1.ANS"}},
  };
  for (const Case& c : cases) {
    std::uint64_t tries = 0;
    const pc::FolderNames names = pc::NameAll(c.hosts, tries);
    std::vector<std::string> got;
    for (const auto& e : names.entries) got.push_back(e.dos_name);
    EXPECT_EQ(got, c.names) << c.hosts[0];
    for (std::size_t i = 0; i < c.hosts.size(); ++i) {
      const pc::FolderNames::Entry* e = names.Find(pc::UpperCase(c.names[i]));
      ASSERT_NE(e, nullptr) << c.names[i];
      EXPECT_EQ(e->host_name, c.hosts[i]);
    }
  }
}

TEST(DosNames, PathsSplitIntoFolderAndName) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
  };
  const Case cases[] = {
      {"A.ANS", ".", "A.ANS"},         {".\\*.ANS", ".", "*.ANS"},     {"C:A.ANS", ".", "A.ANS"},
      {"C:.\\.\\A.ANS", ".", "A.ANS"}, {"sub\\A.ANS", "sub", "A.ANS"}, {"\\A.ANS", "/", "A.ANS"},
      {"a\\b\\c.txt", "a/b", "c.txt"},
  };
  for (const Case& c : cases) {
    const auto [dir, name] = pc::SplitDosPath(c.path);
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}

}  // namespace
