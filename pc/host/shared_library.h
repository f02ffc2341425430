// A shared library opened when a feature first needs it, so that a run which never uses the
// feature maps nothing of it (a picture made from a file needs neither the terminal's image
// encoder nor terminfo nor the GIF writer). Once opened it stays mapped for the rest of the
// process: what is taken from it outlives the object that opened it.
#pragma once

#include <string>

namespace pc::host {

class SharedLibrary {
 public:
  explicit SharedLibrary(const char* soname);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // Why the library or a symbol could not be had, for a message.
  const std::string& error() const { return error_; }

  // A function of the library as its own header declares it; null when it has none so named.
  template <typename Function>
  bool Get(const char* name, Function*& function) {
    function = reinterpret_cast<Function*>(Find(name));
    return function != nullptr;
  }

 private:
  void* Find(const char* name);

  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace pc::host
