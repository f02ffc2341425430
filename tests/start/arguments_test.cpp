/*
 * Checks how one command-line word at a time is taken into a WindowRequest, and how the finished
 * request is then judged as a whole. TakeWindowOption returns whether it handled the word and
 * reports a bad value through the error text, while CheckWindowRequest turns down options that are
 * valid alone but not together.
 */
#include "pc/start/arguments.h"

#include <gtest/gtest.h>

#include <string>

namespace pc::start {
namespace {

TEST(Arguments, TheGraphicsOption) {
  using G = Graphics;
  const struct {
    const char* arg;
    bool taken;
    G graphics;
    bool error;
  } cases[] = {
      {"--graphics=auto", true, G::kAuto, false},   {"--graphics=sixel", true, G::kSixel, false},
      {"--graphics=kitty", true, G::kKitty, false}, {"--graphics=off", true, G::kOff, false},
      {"--graphics", true, G::kOff, true},          {"--graphics=", true, G::kOff, true},
      {"--graphics=SIXEL", true, G::kOff, true},    {"--graphics=sixel2", true, G::kOff, true},
      {"--graphicsx", true, G::kOff, true},         {"--graph", false, G::kOff, false},
  };
  for (const auto& c : cases) {
    WindowRequest request;
    std::string error;
    // A malformed value still counts as taken: "--graphics=SIXEL" returns true, sets an error and
    // leaves graphics at kOff.
    EXPECT_EQ(TakeWindowOption(c.arg, request, error), c.taken) << c.arg;
    EXPECT_EQ(request.graphics, c.graphics) << c.arg;
    EXPECT_EQ(!error.empty(), c.error) << c.arg << ": " << error;
  }
}

TEST(Arguments, GraphicsAreForTheTerminalNotTheWindow) {
  WindowRequest request;
  std::string error;
  ASSERT_TRUE(TakeWindowOption("--graphics=sixel", request, error));
  EXPECT_TRUE(CheckWindowRequest(request, error)) << error;
  // The request still holds the sixel choice, so adding the window creates the conflict.
  ASSERT_TRUE(TakeWindowOption("--window", request, error));
  EXPECT_FALSE(CheckWindowRequest(request, error));
  EXPECT_NE(error.find("--graphics"), std::string::npos);
  // off is what a window does anyway
  error.clear();
  ASSERT_TRUE(TakeWindowOption("--graphics=off", request, error));
  EXPECT_TRUE(CheckWindowRequest(request, error)) << error;
}

}  // namespace
}  // namespace pc::start
