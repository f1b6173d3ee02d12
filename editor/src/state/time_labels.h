#pragma once
// The short time texts of the timeline and its bars: clock times to the
// hundredth, length labels, the edit's summary, the in/out marks and the
// ruler's tick labels. Each rule is one named function, so a label reads
// the same wherever it is shown.

#include <cstddef>
#include <optional>
#include <string>

namespace palvoro::timeline {

// m:ss.cc from whole hundredths, floor(max(ms, 0) / 10): 0:04.25, 12:00.00.
std::string format_clock_centis(double ms);
// A length: under 60 s one decimal (rounded) and "s", else m:ss (whole
// minutes and seconds, floored): "4.5s", "1:00", "62:05".
std::string format_duration(double ms);
// A clip's length label: under 60 s one decimal, floored, and "s", else
// m:ss, floored: 4.59 s reads "4.5s".
std::string clip_length_label(double ms);
// Two decimals with trailing zeros and point removed, then "×": 2×, 1.33×.
std::string format_trimmed_number(double value);
// The edit's length rounded to whole seconds: m:ss, or h:mm:ss from an hour.
std::string summary_length(double ms);
// "12 clips · 3:45".
std::string clips_summary(std::size_t clips, double total_ms);
// "In 0:01.00", "Out 0:02.00", or "0:58.00 → 1:02.50  ·  4.5s"; none
// without either mark.
std::optional<std::string> marks_text(std::optional<double> in, std::optional<double> out);
// A ruler label at time t for a step of `step_ms`: "0:05.5" under a second
// ("0:00.75" for a step that is not a whole tenth), else "1:05".
std::string tick_label(double t_ms, double step_ms);

}  // namespace palvoro::timeline

namespace palvoro::timeline::joins {

// "Fixed 2 restarts · 3.4s shorter".
std::string restart_summary(std::uint64_t restarts, double saved_ms);

}  // namespace palvoro::timeline::joins
