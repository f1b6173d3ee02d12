#include "app/src/agents/page_input.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "agent/src/wire/identity.h"

namespace palvoro::agents {

std::string age_text(double seconds) {
  const double s = std::max(0.0, seconds);
  if (s < 10) return "just now";
  if (s < 60) return fmt::format("{} s ago", std::int64_t(std::floor(s)));
  if (s < 3600) return fmt::format("{} min ago", std::int64_t(std::floor(s / 60)));
  return fmt::format("{} h ago", std::int64_t(std::floor(s / 3600)));
}

std::string activity_line(std::string_view label, std::string_view text, std::uint64_t count, double age_seconds,
                          bool failed) {
  std::string line = agent_label_short(label) + " " + std::string(text);
  if (count >= 2) line += fmt::format(" \u00d7{}", count);
  if (failed) line += " (failed)";
  return line + " \u00b7 " + age_text(age_seconds);
}

}  // namespace palvoro::agents
