// Shared libraries opened when first needed instead of when the program
// starts.  The spreadsheet and archive libraries bring libcrypto with them:
// linked, they cost every run about 3.8 million instructions at start (5 ms
// of CPU on a busy machine), page-only runs and the Send To setup too, which
// never use them.
#pragma once

#include <dlfcn.h>

#include <string>

namespace tabelko::office {

class LoadedLibrary {
 public:
  /// Opens the library the loader knows as |soname|.  It stays loaded until
  /// the process ends: the functions bound from it are kept.
  explicit LoadedLibrary(const char* soname) : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) NoteFailure(soname);
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  /// Binds |function| to the library's symbol |name|, unless an earlier
  /// step failed; a missing symbol is the failure then.
  template <class Function>
  void Bind(const char* name, Function& function) {
    if (!failure_.empty()) return;
    void* symbol = ::dlsym(handle_, name);
    if (!symbol) return NoteFailure(name);
    function = reinterpret_cast<Function>(symbol);
  }

  /// Why the library or one of its functions could not be had; empty when
  /// every Bind so far succeeded.
  const std::string& failure() const { return failure_; }

 private:
  void NoteFailure(const char* what) {
    const char* why = ::dlerror();
    failure_ = why ? why : what;
  }

  void* handle_;
  std::string failure_;
};

/// |Api|'s functions, bound from the library |soname| by |bind| (given the
/// library and the Api to fill) at the first call and kept ever after.
/// Api's member `failure` says why they could not be had; empty once they are.
template <class Api, class Bind>
const Api& BoundOnce(const char* soname, Bind bind) {
  static const Api bound = [&] {
    Api api;
    LoadedLibrary library(soname);
    bind(library, api);
    api.failure = library.failure();
    return api;
  }();
  return bound;
}

}  // namespace tabelko::office

/// Binds the function of |library| that has the name of |api|'s member
/// |name| to that member.
#define TABELKO_BIND(library, api, name) (library).Bind(#name, (api).name)
