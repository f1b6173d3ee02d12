// A program that links two libraries lazily: neither is loaded at start; the
// first calls, from several threads at once, load the one they call once and
// reach its functions with every argument; the other is loaded by load_all.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "base/src/lazy_library.h"

extern "C" {
int pv_lazy_a_initialised(void);
double pv_lazy_a_mix(int, double, long, float, int, double, int, int, double, double, double, double, double,
                     double, long, double, int);
double pv_lazy_a_sum(int, ...);
int pv_lazy_b_initialised(void);
}

namespace {

using namespace palvoro;

bool mapped(const char* soname) {
  void* h = ::dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
  if (h) ::dlclose(h);
  return h != nullptr;
}

PalvoroLazyLibrary* find(const std::string& soname) {
  for (PalvoroLazyLibrary* l : lazy_libraries::all())
    if (l->soname == soname) return l;
  return nullptr;
}

double expected_mix(int seed) {
  double s = 0;
  for (int place = 1; place <= 17; ++place) s += double(place) * double(seed + place);
  return s;
}

double call_mix(int seed) {
  const auto v = [seed](int place) { return seed + place; };
  return pv_lazy_a_mix(v(1), v(2), v(3), float(v(4)), v(5), v(6), v(7), v(8), v(9), v(10), v(11), v(12), v(13), v(14),
                       v(15), v(16), v(17));
}

// One case: what it checks happens once in a process, in this order.
TEST(LazyLibraries, LoadedOnFirstCallOnceFromManyThreadsAndTheRestByLoadAll) {
  ASSERT_EQ(lazy_libraries::all().size(), 2u);
  PalvoroLazyLibrary* a = find("libpv_lazy_a.so");
  PalvoroLazyLibrary* b = find("libpv_lazy_b.so");
  ASSERT_TRUE(a && b);
  // Linked, yet not in the program's needed list: not mapped at start.
  EXPECT_FALSE(mapped("libpv_lazy_a.so"));
  EXPECT_FALSE(mapped("libpv_lazy_b.so"));
  EXPECT_FALSE(lazy_libraries::loaded(*a));

  // Eight first calls at once, stack arguments and vector registers included.
  std::vector<double> got(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back([&got, t] { got[t] = call_mix(t * 100); });
  for (auto& t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_DOUBLE_EQ(got[t], expected_mix(t * 100)) << "thread " << t;
  EXPECT_EQ(pv_lazy_a_initialised(), 1);
  EXPECT_TRUE(lazy_libraries::loaded(*a));
  EXPECT_TRUE(mapped("libpv_lazy_a.so"));
  // A variadic function's first call keeps the vector count in %al.
  EXPECT_DOUBLE_EQ(pv_lazy_a_sum(4, 1.5, 2.5, 3.0, -1.0), 6.0);
  EXPECT_FALSE(mapped("libpv_lazy_b.so"));

  // The rest is loaded ahead of use, once.
  EXPECT_EQ(lazy_libraries::load_all(), 1);
  EXPECT_TRUE(mapped("libpv_lazy_b.so"));
  EXPECT_EQ(lazy_libraries::load_all(), 0);
  EXPECT_EQ(pv_lazy_b_initialised(), 1);
}

TEST(LazyLibraries, ALibraryThatCannotBeFoundIsReportedByLoad) {
  PalvoroLazyLibrary missing{"libpv_lazy_missing.so.9", nullptr};
  std::string error;
  EXPECT_FALSE(lazy_libraries::load(missing, &error));
  EXPECT_NE(error.find("libpv_lazy_missing.so.9"), std::string::npos) << error;
  EXPECT_FALSE(lazy_libraries::loaded(missing));
}

}  // namespace
