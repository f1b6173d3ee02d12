#include "base/src/thread_teams.h"

#include <dlfcn.h>

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/cores.h"

namespace palvoro::thread_teams {
namespace {

constexpr const char* kLibrary = "libgomp.so.1";

// An environment variable as it was, put back when this goes.
class Held {
 public:
  explicit Held(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) value_ = v;
  }
  ~Held() {
    if (value_) ::setenv(name_, value_->c_str(), 1);
    else ::unsetenv(name_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  const std::optional<std::string>& value() const { return value_; }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

// The environment's own thread limit, when it reads as one.
std::optional<unsigned> limit_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view s = *text;
  unsigned v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v == 0) return std::nullopt;
  return v;
}

}  // namespace

Settled settle() {
  if (::dlopen(kLibrary, RTLD_LAZY | RTLD_NOLOAD)) return Settled::AlreadyLoaded;
  const Held wait("OMP_WAIT_POLICY"), spin("GOMP_SPINCOUNT"), limit("OMP_THREAD_LIMIT");
  unsigned threads = usable_cores();
  if (const auto own = limit_of(limit.value()); own && *own < threads) threads = *own;
  ::setenv("OMP_WAIT_POLICY", "PASSIVE", 1);
  // A spin count of the environment's would stand over the wait policy.
  ::unsetenv("GOMP_SPINCOUNT");
  ::setenv("OMP_THREAD_LIMIT", std::to_string(threads).c_str(), 1);
  // Kept loaded for the process's life: the libraries that use it find it.
  return ::dlopen(kLibrary, RTLD_NOW | RTLD_GLOBAL) ? Settled::Now : Settled::NoLibrary;
}

// The library's levels of nested teams are the calling thread's own: none
// active makes every team it starts a team of one, whatever number of
// threads the library's code asks for.
OneThreadHere::OneThreadHere() {
  void* library = ::dlopen(kLibrary, RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return;
  using Get = int (*)();
  using Set = void (*)(int);
  const auto get = reinterpret_cast<Get>(::dlsym(library, "omp_get_max_active_levels"));
  set_levels_ = reinterpret_cast<Set>(::dlsym(library, "omp_set_max_active_levels"));
  // The library stays loaded: settle() or a library that uses it holds it.
  ::dlclose(library);
  if (!get || !set_levels_) {
    set_levels_ = nullptr;
    return;
  }
  levels_before_ = get();
  set_levels_(0);
}

OneThreadHere::~OneThreadHere() {
  if (set_levels_) set_levels_(levels_before_);
}

}  // namespace palvoro::thread_teams
