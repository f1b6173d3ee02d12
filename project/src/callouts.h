#pragma once
// Callouts: short texts shown over the video at a moment of the demo, each
// with its own look, line, colour, motion and place.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/json/json.h"
#include "project/src/timeline.h"

namespace palvoro {

// "pill" reads as `Label`. `Label` and `Steps` both show as the pill.
enum class CalloutLook : std::uint8_t {
  Label,
  Steps,
  Spotlight,
  Ring,
  Tooltip,
  Tag,
  Bubble,
  Glass,
  Sticky,
  Leader,
  Banner,
  Frame,
  Beacon,
  Circle,
  Arrow,
  Underline,
  Marker,
};
PV_JSON(CalloutLook);

enum class CalloutLine : std::uint8_t { None, Nub, Straight, Curved, Elbow };
PV_JSON(CalloutLine);

// The end of a line: a dot, an arrow head, or just the line.
enum class LineEnd : std::uint8_t { Dot, Arrow, Plain };
PV_JSON(LineEnd);

enum class CalloutMotion : std::uint8_t { Pop, Fade, Rise, Cut, Type, Draw };
PV_JSON(CalloutMotion);

enum class Placement : std::uint8_t { Auto, Above, Below, Left, Right };
PV_JSON(Placement);

enum class CalloutColorKind : std::uint8_t { Auto, Ink, Paper, Vovozez, Glow, Midnight, Custom };

// Stored as a string: a colour name, or "#RRGGBB" for a custom colour.
struct CalloutColor {
  CalloutColorKind kind = CalloutColorKind::Auto;
  std::uint32_t rgb = 0;  // 0xRRGGBB, for `Custom` only
  bool operator==(const CalloutColor&) const = default;
};
PV_JSON(CalloutColor);

struct CalloutStyle;

using Point2 = std::array<double, 2>;
using Rect4 = std::array<double, 4>;  // x, y, width, height

struct Callout {
  std::uint64_t id = 0;
  double source_start_ms = 0;  // recording time; ms from the slide's start when `slide` is set
  double source_end_ms = 0;
  std::optional<double> click_ms;
  Point2 point{0, 0};
  std::optional<Rect4> target;
  std::string text;
  std::optional<CalloutLook> look;  // none: the project's callout style
  Placement placement = Placement::Auto;
  std::optional<Point2> pinned;
  bool disabled = false;
  bool drafted = false;
  bool tail = false;
  double spot_scale = 1.0;
  double bend = 0;
  std::optional<std::uint64_t> slide;
  std::string detail;
  std::optional<bool> number;
  double size = 1.0;
  CalloutColor color;
  std::optional<CalloutLine> line;
  std::optional<LineEnd> line_end;
  std::optional<CalloutMotion> motion;
  bool hold = false;

  // A free note pinned at `point`.
  static Callout new_note(std::uint64_t id, double start_ms, double end_ms, Point2 point);
  // "size" within 0.5..2.5; not a number gives 1.
  static double effective_size(const Callout& c);
  static bool is_numbered(const Callout& c, CalloutLook default_look);
  // The callout's look as a saved style ("steps" kept as "label").
  static CalloutStyle to_style(const Callout& c, CalloutLook default_look);
  // The area marked by the spotlight, ring and marker looks.
  static Rect4 spot_rect(const Callout& c);
  static std::optional<TimeRange> output_span(const Callout& c, std::span<const Slice> slices);
  static std::optional<TimeRange> output_span(const Callout& c, const timeline::Layout& layout);

  bool operator==(const Callout&) const = default;
};
PV_JSON(Callout);

namespace callouts {

std::vector<Callout> normalize(std::vector<Callout> list);
std::uint64_t next_id(std::span<const Callout> list);
// (id, step number) of the numbered callouts, in the order they play.
std::vector<std::pair<std::uint64_t, std::uint32_t>> numbering(std::span<const Callout> list, CalloutLook default_look,
                                                               std::span<const Slice> slices);
std::string color_key(const CalloutColor& color);
std::optional<CalloutColor> parse_color(std::string_view text);

}  // namespace callouts
}  // namespace palvoro
