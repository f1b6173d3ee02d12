#pragma once
// Shared libraries a program loads on first use instead of at its start.
//
// A program that links a library "lazily" (cmake/PalvoroLazyLibraries.cmake)
// carries, in place of the library's entry in its dynamic section, a small
// stand-in for each function the library exports. The first call of one
// loads the library (and what it needs) with dlopen, looks the function up
// and calls it; later calls jump straight to it. Until then the loader does
// not map the library, relocate it or run its initialisers, which is most of
// a large program's start.

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
// One lazily loaded library, as the generated stand-ins describe it. The
// layout is read by their assembly.
struct PalvoroLazyLibrary {
  const char* soname;  // what dlopen is given, e.g. "libavcodec.so.59"
  void* handle;        // set once the library is loaded
};

// Called by a stand-in on the first call of its function: loads the library
// when it is not yet, looks up `name`, stores it in `slot` and returns it.
// A library or function that cannot be found ends the program with a
// message, as the loader would have at start.
void* palvoro_lazy_resolve(PalvoroLazyLibrary* library, void** slot, const char* name);
}

namespace palvoro::lazy_libraries {

// The libraries this program loads on first use, in link order; none in a
// program that links every library at its start.
std::vector<PalvoroLazyLibrary*> all();

// Loads `library` now (dlopen); false with `error` set when it cannot be.
bool load(PalvoroLazyLibrary& library, std::string* error = nullptr);
bool loaded(const PalvoroLazyLibrary& library);

// Loads every one of them that is not loaded yet: run on a thread of its
// own once the first screen is drawn, so that the first use of an editor,
// export or speech function does not wait for its library. Returns how many
// it loaded; one that fails is logged and left for its first use to report.
int load_all();

}  // namespace palvoro::lazy_libraries
