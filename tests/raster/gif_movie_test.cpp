// ansiscreen --gif: a frame each time the screen changes, each shown for as long as the chosen
// pace leaves it, only the box that changed written, the cursor drawn.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

struct Frame {
  int delay_cs = 0;
  int left = 0, top = 0, width = 0, height = 0;
};

struct Movie {
  int width = 0, height = 0;
  std::vector<Frame> frames;
  std::vector<std::uint8_t> last;  // the picture once every frame is drawn, palette indices
};

bool ReadMovie(const std::string& path, Movie& movie) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return false;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return false;
  }
  movie.width = gif->SWidth;
  movie.height = gif->SHeight;
  movie.last.assign(static_cast<std::size_t>(movie.width) * movie.height, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    const GifImageDesc& d = image.ImageDesc;
    movie.frames.push_back({control.DelayTime, d.Left, d.Top, d.Width, d.Height});
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x)
        movie.last[static_cast<std::size_t>(d.Top + y) * movie.width + d.Left + x] =
            image.RasterBits[y * d.Width + x];
  }
  DGifCloseFile(gif, &error);
  return true;
}

int RunTool(const std::string& args) {
  const std::string command = std::string("'") + SD_ANSISCREEN + "' " + args + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GifMovie, AFrameForEachChangeShownAsLongAsThePaceLeavesIt) {
  test::TempDir dir;
  struct Case {
    const char* what;
    std::string bytes, options;
    std::vector<int> delays;  // of each frame, the last held three seconds
    int box[4];               // what the last frame's box stays inside: x0, y0, x1, y1
  };
  const Case cases[] = {
      // Speed 1: 40 ms after each line; the first frame the empty screen with its cursor.
      {"lines at Speed 1", "one\r\ntwo\r\nthree\r\n", "--speed 1", {4, 4, 4, 300}, {0, 32, 45, 64}},
      // At Speed 10 a line still takes a frame's shortest time.
      {"lines at Speed 10", "one\r\ntwo\r\n", "", {1, 1, 300}, {0, 16, 27, 48}},
      // At 1000 bits a second a byte a hundredth: bytes that change nothing make no frame.
      {"bytes at a modem's pace",
       "ab" + std::string(10, '\x07') + "c",
       "--raw --baud 1000",
       {1, 1, 11, 300},
       {18, 0, 36, 16}},
  };
  for (const Case& c : cases) {
    dir.Write("art.ans", c.bytes);
    ASSERT_EQ(RunTool("--gif out.gif " + c.options + " art.ans"), 0) << c.what;
    Movie movie;
    ASSERT_TRUE(ReadMovie("out.gif", movie)) << c.what;
    EXPECT_EQ(movie.width, 720) << c.what;
    EXPECT_EQ(movie.height, 400) << c.what;
    std::vector<int> delays;
    for (const Frame& f : movie.frames) delays.push_back(f.delay_cs);
    EXPECT_EQ(delays, c.delays) << c.what;
    ASSERT_FALSE(movie.frames.empty());
    EXPECT_EQ(movie.frames.front().width, 720) << c.what << ": the first frame is whole";
    const Frame& last = movie.frames.back();
    EXPECT_GE(last.left, c.box[0]) << c.what;
    EXPECT_GE(last.top, c.box[1]) << c.what;
    EXPECT_LE(last.left + last.width, c.box[2]) << c.what;
    EXPECT_LE(last.top + last.height, c.box[3]) << c.what;
  }
  // The cursor: lines 13 and 14 of its cell in the text's colour (light grey, 7), after the
  // last character written.
  dir.Write("art.ans", "ab");
  ASSERT_EQ(RunTool("--gif out.gif --raw art.ans"), 0);
  Movie movie;
  ASSERT_TRUE(ReadMovie("out.gif", movie));
  for (int y = 12; y < 16; ++y) {
    const bool cursor = y == 13 || y == 14;
    for (int x = 18; x < 27; ++x)
      EXPECT_EQ(movie.last[static_cast<std::size_t>(y) * 720 + x], cursor ? 7 : 0) << x << "," << y;
  }
  // A file that cannot be written is said so, and nothing is left.
  EXPECT_EQ(RunTool("--gif no/such/dir/out.gif art.ans"), 1);
  EXPECT_EQ(RunTool("--gif out.gif --speed 11 art.ans"), 2);
  EXPECT_EQ(RunTool("--speed 3 art.ans"), 2);
}

}  // namespace
