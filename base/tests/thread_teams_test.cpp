#include "base/src/thread_teams.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/src/cores.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

// The probe's stdout and stderr together (the OpenMP library shows what it
// took on stderr as it loads), started with `env` alone and, when `cores`
// is set, narrowed to that many of this test's processors.
std::string run_probe(const std::vector<std::string>& env, std::optional<int> cores,
                      const std::filesystem::path& out) {
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  cpu_set_t mine, narrowed;
  CPU_ZERO(&narrowed);
  EXPECT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  for (int c = 0, taken = 0; c < CPU_SETSIZE && cores && taken < *cores; ++c)
    if (CPU_ISSET(c, &mine)) {
      CPU_SET(c, &narrowed);
      ++taken;
    }
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) ::_exit(126);
    if (cores && ::sched_setaffinity(0, sizeof narrowed, &narrowed) != 0) ::_exit(125);
    char* argv[] = {const_cast<char*>(PALVORO_THREAD_TEAMS_PROBE), nullptr};
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return test::read_text(out);
}

// The cores a thread narrowed as the probe is would be told.
unsigned usable_when_narrowed_to(int cores) {
  unsigned n = 0;
  std::thread([&] {
    cpu_set_t mine, narrowed;
    CPU_ZERO(&narrowed);
    sched_getaffinity(0, sizeof mine, &mine);
    for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < cores; ++c)
      if (CPU_ISSET(c, &mine)) {
        CPU_SET(c, &narrowed);
        ++taken;
      }
    sched_setaffinity(0, sizeof narrowed, &narrowed);
    n = usable_cores();
  }).join();
  return n;
}

bool holds(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

// Whatever the environment asks (threads that spin for ever, more of them
// than there are cores), the library's teams wait asleep with no more
// threads than the cores; the programs started afterwards get the
// environment as the person set it.
TEST(ThreadTeams, WaitAsleepAtTheUsableCoresWhateverTheEnvironment) {
  if (!::dlopen("libgomp.so.1", RTLD_LAZY)) GTEST_SKIP() << "no OpenMP library here";
  test::TempDir dir("thread-teams");
  const int cores = std::min(2, int(cores::affinity_cores()));
  const std::string limit = std::to_string(usable_when_narrowed_to(cores));
  const std::string spinning = run_probe({"OMP_DISPLAY_ENV=verbose", "OMP_WAIT_POLICY=active",
                                          "GOMP_SPINCOUNT=infinite", "OMP_THREAD_LIMIT=4096"},
                                         cores, dir / "spinning.txt");
  EXPECT_TRUE(holds(spinning, "settled 0\n")) << spinning;
  EXPECT_TRUE(holds(spinning, "OMP_WAIT_POLICY = 'PASSIVE'")) << spinning;
  EXPECT_TRUE(holds(spinning, "GOMP_SPINCOUNT = '0'")) << spinning;
  EXPECT_TRUE(holds(spinning, "limit " + limit + "\n")) << spinning;
  EXPECT_TRUE(holds(spinning, "OMP_WAIT_POLICY=active\nGOMP_SPINCOUNT=infinite\nOMP_THREAD_LIMIT=4096\n"))
      << "the person's environment as it was:\n" << spinning;

  // A lower limit of the person's own stays; nothing set stays unset.
  const std::string one = run_probe({"OMP_DISPLAY_ENV=verbose", "OMP_THREAD_LIMIT=1"}, std::nullopt, dir / "one.txt");
  EXPECT_TRUE(holds(one, "OMP_WAIT_POLICY = 'PASSIVE'")) << one;
  EXPECT_TRUE(holds(one, "limit 1\n")) << one;
  EXPECT_TRUE(holds(one, "OMP_WAIT_POLICY=(none)\nGOMP_SPINCOUNT=(none)\nOMP_THREAD_LIMIT=1\n")) << one;
}

// In a process that had the library loaded before (a test program linked
// to it), settling says so and changes nothing.
TEST(ThreadTeams, ALibraryLoadedBeforeIsSaidToBe) {
  void* gomp = ::dlopen("libgomp.so.1", RTLD_NOW);
  if (!gomp) GTEST_SKIP() << "no OpenMP library here";
  const test::ScopedEnv wait("OMP_WAIT_POLICY", "active");
  EXPECT_EQ(thread_teams::settle(), thread_teams::Settled::AlreadyLoaded);
  EXPECT_STREQ(std::getenv("OMP_WAIT_POLICY"), "active");
}

// A team started on a thread that reads on its own is that thread alone,
// whatever number of threads the library's code asks for; another thread's
// team at the same time, and the same thread's afterwards, are as wide as
// asked.
TEST(ThreadTeams, OneThreadHereKeepsTheCallingThreadsTeamsToItself) {
  void* gomp = ::dlopen("libgomp.so.1", RTLD_NOW);
  if (!gomp) GTEST_SKIP() << "no OpenMP library here";
  using Parallel = void (*)(void (*)(void*), void*, unsigned, unsigned);
  using Count = int (*)();
  const auto parallel = reinterpret_cast<Parallel>(::dlsym(gomp, "GOMP_parallel"));
  static Count team_size = nullptr;
  team_size = reinterpret_cast<Count>(::dlsym(gomp, "omp_get_num_threads"));
  ASSERT_TRUE(parallel && team_size);
  // The team's size as its first thread sees it, for a team of four asked.
  const auto team_of_four = [&] {
    int size = 0;
    parallel([](void* out) {
      if (team_size() > 0) __atomic_store_n(static_cast<int*>(out), team_size(), __ATOMIC_RELAXED);
    }, &size, 4, 0);
    return size;
  };
  const int wide = team_of_four();
  if (wide <= 1) GTEST_SKIP() << "the library gives no team of more than one here (OMP_THREAD_LIMIT?)";
  {
    const thread_teams::OneThreadHere one;
    EXPECT_EQ(team_of_four(), 1);
    int elsewhere = 0;
    std::thread([&] { elsewhere = team_of_four(); }).join();
    EXPECT_EQ(elsewhere, wide);
  }
  EXPECT_EQ(team_of_four(), wide);
}

}  // namespace
}  // namespace palvoro
