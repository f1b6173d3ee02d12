#pragma once
// Remarks about an edit before it is published: a slow opening, dead air,
// outputs over their length limits or that could not be planned.

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/json/json.h"
#include "project/src/launch/cuts.h"
#include "project/src/launch/output.h"

namespace palvoro {

struct SlowOpening {
  bool operator==(const SlowOpening&) const = default;
};
struct DeadAir {
  bool active = false;  // clicks or key presses happen in the stretch
  bool operator==(const DeadAir&) const = default;
};
struct OverLimit {
  Output output = Output::Full;
  double limit_ms = 0;
  bool operator==(const OverLimit&) const = default;
};
struct NoCut {
  Output output = Output::Full;
  bool operator==(const NoCut&) const = default;
};
using FindingKind = std::variant<SlowOpening, DeadAir, OverLimit, NoCut>;
PV_JSON(FindingKind);

enum class Severity : std::uint8_t { Info, Warning };
PV_JSON(Severity);

struct Finding {
  std::string message;
  FindingKind kind;
  double start_ms = 0;
  double end_ms = 0;
  Severity severity = Severity::Info;
  bool operator==(const Finding&) const = default;
};
PV_JSON(Finding);

namespace findings {

std::vector<Finding> edit_findings(const Highlights& h);
std::vector<Finding> output_findings(const Highlights& h,
                                     std::span<const std::pair<Output, std::optional<Cut>>> outputs);

// "4.5 s" below ten seconds, "12 s" from there on.
std::string duration_label(double ms);
// "03:07", or "1:02:03" from an hour on.
std::string clock_label(double ms);

}  // namespace findings
}  // namespace palvoro
