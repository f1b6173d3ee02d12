// Two small libraries the lazy-loading test links lazily (built twice, as
// `pv_lazy_a` and `pv_lazy_b`, with LAZY_NAME naming their functions). Their
// functions take more arguments than fit in registers, of both kinds, and a
// variadic list, so that a stand-in that lost one is seen.

#include <cstdarg>

#define JOIN2(a, b) a##b
#define JOIN(a, b) JOIN2(a, b)
#define NAME(f) JOIN(LAZY_NAME, f)

namespace {
int initialised;
__attribute__((constructor)) void on_load() { ++initialised; }
}  // namespace

extern "C" {

// How often the library's initialiser ran.
int NAME(_initialised)() { return initialised; }

// Each argument weighted by its place: a swapped or lost one changes the sum.
double NAME(_mix)(int a, double b, long c, float d, int e, double f, int g, int h, double i, double j, double k,
                  double l, double m, double n, long o, double p, int q) {
  return a * 1.0 + b * 2.0 + double(c) * 3.0 + d * 4.0 + e * 5.0 + f * 6.0 + g * 7.0 + h * 8.0 + i * 9.0 +
         j * 10.0 + k * 11.0 + l * 12.0 + m * 13.0 + n * 14.0 + double(o) * 15.0 + p * 16.0 + q * 17.0;
}

// The sum of `count` doubles.
double NAME(_sum)(int count, ...) {
  va_list list;
  va_start(list, count);
  double total = 0;
  for (int x = 0; x < count; ++x) total += va_arg(list, double);
  va_end(list);
  return total;
}

}  // extern "C"
