// A library opened when first needed: its functions as its header types them, and a clear
// reason when the library or a function is not there.
#include "pc/host/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SharedLibrary, FunctionsOrTheReasonThereAreNone) {
  struct Case {
    const char* soname;
    const char* function;
    bool loaded, found;
  };
  const Case cases[] = {
      {"libc.so.6", "strlen", true, true},
      {"libc.so.6", "no_such_function_here", true, false},
      {"libno-such-library.so.1", "strlen", false, false},
  };
  for (const Case& c : cases) {
    pc::host::SharedLibrary library(c.soname);
    EXPECT_EQ(library.loaded(), c.loaded) << c.soname;
    decltype(&std::strlen) length = nullptr;
    EXPECT_EQ(library.Get(c.function, length), c.found) << c.soname << " " << c.function;
    if (c.found) {
      EXPECT_EQ(length("four"), 4u);
      EXPECT_TRUE(library.error().empty());
    } else {
      EXPECT_EQ(length, nullptr);
      EXPECT_FALSE(library.error().empty()) << c.soname << " " << c.function;
    }
  }
}

// Opened again after the first one is gone, it is the same library, still mapped.
TEST(SharedLibrary, StaysMappedAfterItsObjectIsGone) {
  decltype(&std::strlen) first = nullptr;
  {
    pc::host::SharedLibrary library("libc.so.6");
    ASSERT_TRUE(library.Get("strlen", first));
  }
  EXPECT_EQ(first("still here"), 10u);
  pc::host::SharedLibrary again("libc.so.6");
  decltype(&std::strlen) second = nullptr;
  ASSERT_TRUE(again.Get("strlen", second));
  EXPECT_EQ(first, second);
}

}  // namespace
