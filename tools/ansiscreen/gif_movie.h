// An animated GIF of a piece being played: the console's screen as a frame each time it
// changes, shown for as long as the playback at a chosen pace would leave it, the cursor drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "artshow/linereader.h"
#include "pc/ansi_console.h"
#include "pc/raster/raster.h"
#include "pc/video.h"

struct GifFileType;

namespace ansiscreen {

struct Giflib;

class GifMovie : public artshow::PlaySink {
 public:
  // The pace: `line_us` after each line, or with `baud` (bits a second, ten a byte) each byte's
  // share of the time instead.
  struct Pace {
    std::uint64_t line_us = 0;
    std::uint32_t baud = 0;
    std::uint64_t max_lines = 0;  // lines played; 0: all
  };
  GifMovie(pc::Video& video, pc::AnsiConsole& console, Pace pace);
  ~GifMovie() override;
  GifMovie(const GifMovie&) = delete;
  GifMovie& operator=(const GifMovie&) = delete;

  bool Open(const std::string& path, const pc::raster::Options& options, std::string& error);
  void Write(const std::uint8_t* bytes, std::size_t count) override;
  bool LineDone() override;
  // The last frame, held; the file is complete. A file that could not be written is removed.
  bool Finish(std::string& error);

  int frames() const { return frames_; }

 private:
  // Takes a frame if the screen or the cursor changed since the last one.
  void Sample();
  void Draw(std::vector<std::uint8_t>& out) const;
  // The frame shown until now goes out, to be replaced by `next` (the whole screen's indices).
  bool Emit(bool last);

  pc::Video& video_;
  pc::AnsiConsole& console_;
  Pace pace_;
  pc::raster::Options options_;
  pc::raster::TextRows look_;
  std::string path_;
  std::unique_ptr<Giflib> giflib_;  // opened with the file: only --gif needs it
  GifFileType* gif_ = nullptr;
  bool failed_ = false;
  int width_ = 0, height_ = 0;
  std::uint64_t now_us_ = 0;
  std::uint64_t shown_at_us_ = 0;    // when the pending frame appeared
  std::uint64_t written_cs_ = 0;     // the time the frames written so far add up to
  std::vector<std::uint8_t> cells_;  // the screen of the pending frame
  pc::CursorPos cursor_{};
  bool cursor_on_ = false;
  std::vector<std::uint8_t> written_;  // the picture as the frames written so far leave it
  std::vector<std::uint8_t> pending_;  // the pending frame
  bool have_pending_ = false;
  int frames_ = 0;
  std::uint64_t lines_ = 0;
};

}  // namespace ansiscreen
