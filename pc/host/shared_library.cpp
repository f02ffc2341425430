/*
 * Opens a library by name and looks up its symbols, keeping the first failure's text in error_
 * rather than throwing.
 */
#include "pc/host/shared_library.h"

#include <dlfcn.h>

namespace pc::host {

SharedLibrary::SharedLibrary(const char* soname) {
  // Never unloaded: a second opening finds it mapped and costs a lookup.
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    error_ = why != nullptr ? why : std::string(soname) + " cannot be opened";
  }
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* SharedLibrary::Find(const char* name) {
  if (handle_ == nullptr) return nullptr;
  // Clears any older failure, so the message read below belongs to this lookup.
  dlerror();
  void* symbol = dlsym(handle_, name);
  if (symbol == nullptr && error_.empty()) {
    const char* why = dlerror();
    error_ = why != nullptr ? why : std::string(name) + " is missing";
  }
  return symbol;
}

}  // namespace pc::host
