/*
 * Turns times in milliseconds, and a few plain numbers, into the short texts the timeline shows.
 * Most labels first replace a non-finite input by zero and clamp a negative one, then either floor
 * or round before splitting into minutes and seconds; which of the two is used is what sets
 * similar labels apart. The functions share no state and can be called in any order. Symbols
 * outside ASCII are written as UTF-8 byte escapes.
 */
#include "editor/src/state/time_labels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace palvoro::timeline {
namespace {

// Needed ahead of std::max and the integer casts: a NaN passes through std::max(v, 0.0) unchanged,
// and casting NaN or infinity to an integer is undefined.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0; }

// Floored minutes and seconds of a non-negative number of seconds.
std::string minutes_seconds_floor(double s) {
  const auto whole = static_cast<std::int64_t>(std::floor(s));
  char buf[48];
  // Minutes do not roll over into hours: 3725 s gives "62:05".
  std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
  return buf;
}

}  // namespace

std::string format_clock_centis(double ms) {
  // All three fields come from one whole count of hundredths, so they cannot disagree: 64259 ms
  // gives 6425, which splits into 1, 4 and 25, "1:04.25".
  const auto c = static_cast<std::int64_t>(std::floor(std::max(finite_or_zero(ms), 0.0) / 10));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld:%02lld.%02lld", static_cast<long long>(c / 6000),
                static_cast<long long>((c / 100) % 60), static_cast<long long>(c % 100));
  return buf;
}

std::string format_duration(double ms) {
  const double s = std::max(finite_or_zero(ms), 0.0) / 1000;
  if (s < 60) {
    char buf[32];
    // printf rounds here, so 4590 ms reads "4.6s", where clip_length_label gives "4.5s".
    std::snprintf(buf, sizeof buf, "%.1fs", s);
    return buf;
  }
  return minutes_seconds_floor(s);
}

std::string clip_length_label(double ms) {
  const double s = std::max(finite_or_zero(ms), 0.0) / 1000;
  if (s < 60) {
    // Tenths by floor; the small bias keeps 4.5 (stored as 4.4999…) at 4.5.
    const double tenths = std::floor(s * 10 + 1e-9);
    char buf[32];
    // The value is already a whole tenth, so printing cannot round it up: 59990 ms gives 599
    // tenths and "59.9s".
    std::snprintf(buf, sizeof buf, "%.1fs", tenths / 10);
    return buf;
  }
  return minutes_seconds_floor(s);
}

std::string format_trimmed_number(double value) {
  char buf[64];
  // The point stops the first loop below, so 100 goes from "100.00" to "100." to "100" and keeps
  // its own zeros; 1.5 ends as "1.5".
  std::snprintf(buf, sizeof buf, "%.2f", finite_or_zero(value));
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  while (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative such as -0.001 prints as "-0.00" and trims to "-0".
  if (s == "-0" || s.empty()) s = "0";
  return s + "\xC3\x97";
}

std::string summary_length(double ms) {
  // Rounding comes before the split and the hour test, so 59600 ms reads "1:00" and 3599500 ms
  // reads "1:00:00".
  const auto total = static_cast<std::int64_t>(std::llround(std::max(finite_or_zero(ms), 0.0) / 1000));
  char buf[48];
  if (total >= 3600)
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                  static_cast<long long>((total / 60) % 60), static_cast<long long>(total % 60));
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(total / 60), static_cast<long long>(total % 60));
  return buf;
}

std::string clips_summary(std::size_t clips, double total_ms) {
  return std::to_string(clips) + " clip" + (clips == 1 ? "" : "s") + " \xC2\xB7 " + summary_length(total_ms);
}

std::optional<std::string> marks_text(std::optional<double> in, std::optional<double> out) {
  if (in && out) {
    // The marks may be set in either order: in at 5000 and out at 2000 still reads from 0:02.00 to
    // 0:05.00.
    const double a = std::min(*in, *out), b = std::max(*in, *out);
    const double s = std::fabs(*out - *in) / 1000;
    std::string len;
    if (s < 60) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.1fs", s);
      len = buf;
    } else {
      len = minutes_seconds_floor(s);
    }
    return format_clock_centis(a) + " \xE2\x86\x92 " + format_clock_centis(b) + "  \xC2\xB7  " + len;
  }
  if (in) return "In " + format_clock_centis(*in);
  if (out) return "Out " + format_clock_centis(*out);
  return std::nullopt;
}

std::string tick_label(double t_ms, double step_ms) {
  const double t = std::max(finite_or_zero(t_ms), 0.0);
  char buf[48];
  if (step_ms < 1000) {
    const double minutes = std::floor(t / 60000);
    const double seconds = (t - minutes * 60000) / 1000;
    // Quarter-second ticks need the second decimal: one would call 0.25 s
    // and 0.75 s "0.2" and "0.8".
    if (std::fmod(step_ms, 100.0) != 0.0)
      std::snprintf(buf, sizeof buf, "%.0f:%05.2f", minutes, seconds);
    else
      std::snprintf(buf, sizeof buf, "%.0f:%04.1f", minutes, seconds);
    return buf;
  }
  // Rounded, not floored, so a tick computed as 4999.9999 ms still reads "0:05".
  const auto whole = static_cast<std::int64_t>(std::llround(t / 1000));
  std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
  return buf;
}

}  // namespace palvoro::timeline

namespace palvoro::timeline::joins {

std::string restart_summary(std::uint64_t n, double saved_ms) {
  // The saving reads like a length label floored to the tenth.
  const double s = std::max(std::isfinite(saved_ms) ? saved_ms : 0.0, 0.0);
  // s is still in milliseconds, since clip_length_label divides by 1000 itself: 3450 gives "3.4s
  // shorter".
  return "Fixed " + std::to_string(n) + " restart" + (n == 1 ? "" : "s") + " \xC2\xB7 " + clip_length_label(s) + " shorter";
}

}  // namespace palvoro::timeline::joins
