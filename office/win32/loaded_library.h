// The Windows program carries the office libraries inside it (linked
// statically, no DLL of their own): binding a function takes the function
// itself, and nothing can fail.  The POSIX form opens them when first used.
#pragma once

#include <string>

namespace tabelko::office {

/// Stands where the POSIX form opens a library; here it is part of the program.
class LoadedLibrary {};

/// |Api|'s functions, bound by |bind| at the first call and kept ever after;
/// its member `failure` stays empty.
template <class Api, class Bind>
const Api& BoundOnce(const char* /*soname*/, Bind bind) {
  static const Api bound = [&] {
    Api api;
    LoadedLibrary library;
    bind(library, api);
    return api;
  }();
  return bound;
}

}  // namespace tabelko::office

/// Binds |api|'s member |name| to the function of that name.
#define TABELKO_BIND(library, api, name) ((void)(library), (api).name = &::name)
