// A program that settles its OpenMP thread teams first thing, as ours do,
// then says what the OpenMP library took and what the environment holds
// afterwards. The thread teams test starts it with an environment of its
// choosing.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "base/src/thread_teams.h"

int main() {
  const auto settled = palvoro::thread_teams::settle();
  std::printf("settled %d\n", static_cast<int>(settled));
  using Limit = int (*)();
  const auto limit = reinterpret_cast<Limit>(::dlsym(RTLD_DEFAULT, "omp_get_thread_limit"));
  std::printf("limit %d\n", limit ? limit() : -1);
  for (const char* name : {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT", "OMP_THREAD_LIMIT"}) {
    const char* v = std::getenv(name);
    std::printf("%s=%s\n", name, v ? v : "(none)");
  }
  return 0;
}
