// The window as a module of its own, loaded only for --window, so that no other run maps SDL
// and the display, sound and bus libraries it brings. Its one entry point makes the session.
#pragma once

#include <string>

#include "pc/start/arguments.h"
#include "pc/start/session.h"

// A session in a window titled `title`, or null with `error` set. `build` is the program's
// build (SD_MODULE_BUILD): a module of another build is refused, not trusted to match.
extern "C" pc::start::Session* sd_open_window(const char* build,
                                              const pc::start::WindowRequest* request,
                                              const char* title, std::string* error);

namespace pc::start {
using OpenWindowFunction = decltype(&sd_open_window);
inline constexpr const char* kOpenWindowSymbol = "sd_open_window";
}  // namespace pc::start
