#include "base/src/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/src/log.h"
#include "base/src/log_print.h"

// The generated stand-ins put a pointer to each of their libraries in this
// section; the linker marks where it starts and ends. Weak: a program
// without lazily linked libraries has no such section.
extern "C" {
extern PalvoroLazyLibrary* const __start_palvoro_lazy_libs[] __attribute__((weak, visibility("hidden")));
extern PalvoroLazyLibrary* const __stop_palvoro_lazy_libs[] __attribute__((weak, visibility("hidden")));
}

namespace palvoro::lazy_libraries {

namespace {
// dlopen is safe from any thread; the lock keeps two first calls from
// opening one library twice and keeps `handle` whole.
std::mutex& load_lock() {
  static std::mutex m;
  return m;
}
}  // namespace

std::vector<PalvoroLazyLibrary*> all() {
  std::vector<PalvoroLazyLibrary*> out;
  if (!__start_palvoro_lazy_libs || !__stop_palvoro_lazy_libs) return out;
  for (auto* p = __start_palvoro_lazy_libs; p != __stop_palvoro_lazy_libs; ++p) out.push_back(*p);
  return out;
}

bool loaded(const PalvoroLazyLibrary& library) {
  return __atomic_load_n(&library.handle, __ATOMIC_ACQUIRE) != nullptr;
}

bool load(PalvoroLazyLibrary& library, std::string* error) {
  if (loaded(library)) return true;
  std::lock_guard lock(load_lock());
  if (library.handle) return true;
  // Global, as a library the loader mapped at start is: what it loads in
  // turn (codec or backend modules) finds its symbols as before.
  void* handle = ::dlopen(library.soname, RTLD_LAZY | RTLD_GLOBAL);
  if (!handle) {
    if (error) {
      const char* why = ::dlerror();
      *error = why ? why : "unknown error";
    }
    return false;
  }
  __atomic_store_n(&library.handle, handle, __ATOMIC_RELEASE);
  return true;
}

int load_all() {
  int count = 0;
  for (PalvoroLazyLibrary* library : all()) {
    if (loaded(*library)) continue;
    std::string error;
    if (load(*library, &error))
      ++count;
    else
      log::line("libraries", std::string("couldn't load ") + library->soname + ": " + error);
  }
  return count;
}

}  // namespace palvoro::lazy_libraries

extern "C" void* palvoro_lazy_resolve(PalvoroLazyLibrary* library, void** slot, const char* name) {
  std::string error;
  if (!palvoro::lazy_libraries::load(*library, &error)) {
    palvoro::log::print("error while loading shared libraries: %s: %s\n", library->soname, error.c_str());
    std::abort();
  }
  void* function = ::dlsym(library->handle, name);
  if (!function) {
    palvoro::log::print("symbol lookup error: %s: undefined symbol: %s\n", library->soname, name);
    std::abort();
  }
  __atomic_store_n(slot, function, __ATOMIC_RELEASE);
  return function;
}
