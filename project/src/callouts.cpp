/*
 * Holds the JSON form of callouts and the rules that derive what is shown from their stored
 * fields. Callout's static functions fill in what a callout leaves open, such as its look,
 * numbering, marked area and span in the output. The functions in `callouts` work on whole lists,
 * or turn colours to and from text for the JSON code. Stored times are source or slide times, and
 * a timeline::Layout built from the slices maps them to output time, so a callout can have no
 * output time at all. normalize repairs values and sorts, and the other functions do not call it.
 */
#include "project/src/callouts.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/src/json/record.h"
#include "base/src/unicode.h"
#include "project/src/callout_styles.h"

namespace palvoro {

// The names carry no values, so they pair with the members of CalloutLook by position; a new look
// has to go in the same place in both lists.
constexpr auto kCalloutLook =
    json::enumeration<CalloutLook>("CalloutLook", {"label", "steps", "spotlight", "ring", "tooltip", "tag", "bubble", "glass",
                                                   "sticky", "leader", "banner", "frame", "beacon", "circle", "arrow",
                                                   "underline", "marker"})
        .read_also("pill", CalloutLook::Label)
        .listing_aliases();
PV_JSON_IMPL(CalloutLook, kCalloutLook)

constexpr auto kCalloutLine = json::enumeration<CalloutLine>("CalloutLine", {"none", "nub", "straight", "curved", "elbow"});
PV_JSON_IMPL(CalloutLine, kCalloutLine)

constexpr auto kLineEnd = json::enumeration<LineEnd>("LineEnd", {"dot", "arrow", "plain"});
PV_JSON_IMPL(LineEnd, kLineEnd)

constexpr auto kCalloutMotion = json::enumeration<CalloutMotion>("CalloutMotion", {"pop", "fade", "rise", "cut", "type", "draw"});
PV_JSON_IMPL(CalloutMotion, kCalloutMotion)

constexpr auto kPlacement = json::enumeration<Placement>("Placement", {"auto", "above", "below", "left", "right"});
PV_JSON_IMPL(Placement, kPlacement)

Status json_read(json::In in, CalloutColor& out) {
  if (in.kind() != json::Kind::String) return tl::unexpected(in.invalid_type("a string"));
  std::string text(in.string());
  auto c = callouts::parse_color(text);
  if (!c) return tl::unexpected(in.fail("no callout colour " + json::quote_debug(text)));
  out = *c;
  return ok();
}

// Writes the one canonical spelling, so a colour read as "apricot" is stored again as "vovozez",
// and "#1af" as "#11AAFF".
json::OValue json_write(const CalloutColor& v, const json::WriteOpts&) { return json::OValue(callouts::color_key(v)); }

namespace {
bool is_unit(const double& v) { return std::abs(v - 1.0) < 1e-9; }
bool is_zero(const double& v) { return v == 0; }
bool is_auto_placement(const Placement& p) { return p == Placement::Auto; }
bool is_auto_color(const CalloutColor& c) { return c.kind == CalloutColorKind::Auto; }
}  // namespace

// Only the id and the two times are required. Members with a skip rule are left out while they
// hold their default, so a changed default in Callout would also change how files that lack the
// member are read.
constexpr auto kCallout = json::record<Callout>(
    "Callout",                                                   //
    json::req("id", &Callout::id),                               //
    json::req("sourceStartMs", &Callout::source_start_ms),       //
    json::req("sourceEndMs", &Callout::source_end_ms),           //
    json::def("clickMs", &Callout::click_ms).skip_if_none(),     //
    json::def("point", &Callout::point),                         //
    json::def("target", &Callout::target).skip_if_none(),        //
    json::def("text", &Callout::text),                           //
    json::def("look", &Callout::look).skip_if_none(),            //
    json::def("placement", &Callout::placement).skip_if(is_auto_placement),
    json::def("pinned", &Callout::pinned).skip_if_none(),        //
    json::def("disabled", &Callout::disabled).skip_if(json::is_false),  //
    json::def("drafted", &Callout::drafted).skip_if(json::is_false),   //
    json::def("tail", &Callout::tail).skip_if(json::is_false),         //
    json::def("spotScale", &Callout::spot_scale).skip_if(is_unit),
    json::def("bend", &Callout::bend).skip_if(is_zero),          //
    json::def("slide", &Callout::slide).skip_if_none(),          //
    json::def("detail", &Callout::detail).skip_if_empty(),       //
    json::def("number", &Callout::number).skip_if_none(),        //
    json::def("size", &Callout::size).skip_if(is_unit),          //
    json::def("color", &Callout::color).skip_if(is_auto_color),  //
    json::def("line", &Callout::line).skip_if_none(),            //
    json::def("lineEnd", &Callout::line_end).skip_if_none(),     //
    json::def("motion", &Callout::motion).skip_if_none(),        //
    json::def("hold", &Callout::hold).skip_if(json::is_false));
PV_JSON_IMPL(Callout, kCallout)

Callout Callout::new_note(std::uint64_t id, double start_ms, double end_ms, Point2 point) {
  Callout c;
  c.id = id;
  c.source_start_ms = start_ms;
  c.source_end_ms = end_ms;
  c.text = "A short note";
  c.point = point;
  // `pinned` fixes the place of the note itself, while `point` is the spot it refers to; a new
  // note starts with both the same.
  c.pinned = point;
  return c;
}

double Callout::effective_size(const Callout& c) {
  // Tested before the clamp, which would let NaN through. Infinity also gives 1.0 here, not the
  // upper limit of 2.5.
  if (!std::isfinite(c.size)) return 1.0;
  return std::clamp(c.size, 0.5, 2.5);
}

bool Callout::is_numbered(const Callout& c, CalloutLook default_look) {
  // An explicit choice wins, even a false one on a Steps callout. Without it Steps is numbered,
  // and Ring only when its text is blank, so that the ring has something to show.
  if (c.number) return *c.number;
  CalloutLook look = c.look.value_or(default_look);
  if (look == CalloutLook::Steps) return true;
  if (look == CalloutLook::Ring) return unicode::trim(c.text).empty();
  return false;
}

// The name stays empty, for callouts::add_style to fill in. Numbering is not part of a style,
// which is why Steps is turned into Label; the size is stored already clamped.
CalloutStyle Callout::to_style(const Callout& c, CalloutLook default_look) {
  CalloutStyle style;
  style.look = c.look.value_or(default_look);
  if (style.look == CalloutLook::Steps) style.look = CalloutLook::Label;
  style.size = effective_size(c);
  style.color = c.color;
  style.line = c.line;
  style.line_end = c.line_end;
  style.motion = c.motion;
  return style;
}

// Widens a usable target by 0.006 on each side, or takes a box of 0.12 by 0.07 centred on the
// point, then scales it about its centre. The target {0.4, 0.4, 0.2, 0.1} at scale 2 gives {0.288,
// 0.338, 0.424, 0.224}. The result is not clipped, so it can reach outside 0..1.
Rect4 Callout::spot_rect(const Callout& c) {
  Rect4 base;
  if (c.target && (*c.target)[2] > 0 && (*c.target)[3] > 0) {
    const auto& t = *c.target;
    base = {t[0] - 0.006, t[1] - 0.006, t[2] + 0.012, t[3] + 0.012};
  } else {
    base = {c.point[0] - 0.06, c.point[1] - 0.035, 0.12, 0.07};
  }
  double scale = std::clamp(c.spot_scale, 0.3, 4.0);
  // std::clamp returns NaN for NaN, so that case is replaced afterwards.
  if (std::isnan(c.spot_scale)) scale = 1.0;
  double cx = base[0] + base[2] / 2, cy = base[1] + base[3] / 2;
  double w = base[2] * scale, h = base[3] * scale;
  return {cx - w / 2, cy - h / 2, w, h};
}

namespace {
// Finds the one stretch of output time in which a callout shows, or none if its part of the source
// is not in the output. Both public overloads and numbering go through here and so agree.
std::optional<TimeRange> output_span_in(const Callout& c, const timeline::Layout& layout) {
  if (c.slide) {
    auto i = layout.find_slide(*c.slide, false);
    if (!i) return std::nullopt;
    double s = layout.start_of(*i);
    double limit = s + layout.slices()[*i].slide->len_ms;
    // Times count from the start of the slide and are cut at its end. On a slide that starts at
    // 10000 and lasts 3000 ms, a callout from 500 to 4000 shows from 10500 to 13000; one that
    // starts at 3000 or later does not show.
    double start = std::min(std::max(c.source_start_ms, 0.0) + s, limit);
    double end = std::min(c.source_end_ms + s, limit);
    if (end > start) return TimeRange{start, end};
    return std::nullopt;
  }
  // Cuts in the source can split one callout into several output ranges, of which a single one is
  // chosen below.
  auto ranges = layout.output_ranges(c.source_start_ms, c.source_end_ms);
  if (ranges.empty()) return std::nullopt;
  auto longest = [&]() {
    const TimeRange* best = &ranges[0];
    for (const auto& r : ranges) {
      // The strict comparison keeps the earliest of equally long ranges.
      if (r.end - r.start > best->end - best->start) best = &r;
    }
    return *best;
  };
  if (c.click_ms) {
    auto click = layout.try_source_to_output_ms(*c.click_ms);
    // When the click itself is not in the output, the callout is hidden even if other parts of its
    // time are still there.
    if (!click) return std::nullopt;
    for (const auto& r : ranges) {
      // One millisecond of slack accepts a click that lies on the edge of a range. If no range
      // holds the click, the longest one is used.
      if (r.start - 1 <= *click && *click <= r.end + 1) return r;
    }
  }
  return longest();
}
}  // namespace

std::optional<TimeRange> Callout::output_span(const Callout& c, std::span<const Slice> slices) {
  // Builds a new layout on each call; to ask about many callouts, build one and use the other
  // overload.
  return output_span_in(c, timeline::Layout(slices));
}

std::optional<TimeRange> Callout::output_span(const Callout& c, const timeline::Layout& layout) {
  return output_span_in(c, layout);
}

namespace callouts {

// Brings each callout to finite values within their ranges and sorts the list by start time. The
// start is settled before the end, because the end is kept at least 600 ms after it: times of -200
// and 100 become 0 and 600.
std::vector<Callout> normalize(std::vector<Callout> list) {
  for (auto& c : list) {
    if (c.source_start_ms > c.source_end_ms) std::swap(c.source_start_ms, c.source_end_ms);
    // NaN is tested first, since std::max(NaN, 0.0) returns NaN.
    c.source_start_ms = std::isnan(c.source_start_ms) ? 0.0 : std::max(c.source_start_ms, 0.0);
    c.source_end_ms =
        std::isnan(c.source_end_ms) ? c.source_start_ms + 600 : std::max(c.source_end_ms, c.source_start_ms + 600);
    // Infinite times pass the steps above. The start is reset first, so that the new end is
    // counted from a finite value: two infinite times become 0 and 600.
    if (!std::isfinite(c.source_start_ms)) c.source_start_ms = 0;
    if (!std::isfinite(c.source_end_ms)) c.source_end_ms = c.source_start_ms + 600;
    c.text = std::string(unicode::first_chars(c.text, 120));
    c.detail = std::string(unicode::first_chars(c.detail, 120));
    c.size = Callout::effective_size(c);
    auto fix = [](Point2& p) {
      // A coordinate that is not finite goes to the middle, not to an edge, as its direction means
      // nothing.
      for (auto& v : p) v = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.5;
    };
    fix(c.point);
    if (c.pinned) fix(*c.pinned);
    // Values the rules above leave alone but that could not be stored as numbers.
    if (!std::isfinite(c.spot_scale)) c.spot_scale = 1.0;
    if (!std::isfinite(c.bend)) c.bend = 0;
    if (c.click_ms && !std::isfinite(*c.click_ms)) c.click_ms.reset();
    // One bad number drops the whole rectangle, and spot_rect then falls back to the point.
    if (c.target && !std::all_of(c.target->begin(), c.target->end(), [](double v) { return std::isfinite(v); })) {
      c.target.reset();
    }
  }
  // Equal start times are ordered by id, so the result does not depend on the incoming order as
  // long as ids are unique.
  std::stable_sort(list.begin(), list.end(), [](const Callout& a, const Callout& b) {
    if (timeline::total_less(a.source_start_ms, b.source_start_ms)) return true;
    if (timeline::total_less(b.source_start_ms, a.source_start_ms)) return false;
    return a.id < b.id;
  });
  return list;
}

// One above the highest id, so gaps are not filled: 3 and 7 give 8.
std::uint64_t next_id(std::span<const Callout> list) {
  std::uint64_t max = 0;
  for (const auto& c : list) max = std::max(max, c.id);
  return list.empty() ? 1 : max + 1;
}

std::vector<std::pair<std::uint64_t, std::uint32_t>> numbering(std::span<const Callout> list, CalloutLook default_look,
                                                               std::span<const Slice> slices) {
  timeline::Layout layout(slices);
  std::vector<std::pair<double, std::uint64_t>> moments;
  for (const auto& c : list) {
    if (c.disabled || !Callout::is_numbered(c, default_look)) continue;
    std::optional<double> moment;
    // A callout with a click is placed by that click and not by its start, which may lie earlier.
    // Slide callouts, and those without a click, use the start of their output span.
    if (c.slide || !c.click_ms) {
      if (auto span = output_span_in(c, layout)) moment = span->start;
    } else {
      moment = layout.try_source_to_output_ms(*c.click_ms);
    }
    // Callouts without an output moment are left out before counting, so the steps have no gaps.
    // With id 4 at 5000 ms, id 9 at 2000 ms and id 6 cut away, the result is (9, 1), (4, 2).
    if (moment) moments.emplace_back(*moment, c.id);
  }
  std::stable_sort(moments.begin(), moments.end(),
                   [](const auto& a, const auto& b) { return timeline::total_less(a.first, b.first); });
  std::vector<std::pair<std::uint64_t, std::uint32_t>> out;
  std::uint32_t n = 0;
  for (const auto& m : moments) out.emplace_back(m.second, ++n);
  return out;
}

std::string color_key(const CalloutColor& color) {
  switch (color.kind) {
    case CalloutColorKind::Auto:
      return "auto";
    case CalloutColorKind::Ink:
      return "ink";
    case CalloutColorKind::Paper:
      return "paper";
    case CalloutColorKind::Vovozez:
      return "vovozez";
    case CalloutColorKind::Glow:
      return "glow";
    case CalloutColorKind::Midnight:
      return "midnight";
    case CalloutColorKind::Custom:
      break;
  }
  // Reached for Custom only. The mask drops bits above the three colour bytes, so there are always
  // six digits and parse_color can read the result back.
  return fmt::format("#{:06X}", color.rgb & 0xFFFFFFu);
}

// Takes a colour name in any ASCII letter case, or "#" with three or six hex digits, with white
// space around it ignored. Anything else gives none, including hex digits without the "#".
std::optional<CalloutColor> parse_color(std::string_view text) {
  std::string t(unicode::trim(text));
  std::string lower;
  for (char ch : t) lower += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
  static constexpr std::pair<std::string_view, CalloutColorKind> kNames[] = {
      {"auto", CalloutColorKind::Auto},       {"ink", CalloutColorKind::Ink},   {"paper", CalloutColorKind::Paper},
      {"vovozez", CalloutColorKind::Vovozez}, {"glow", CalloutColorKind::Glow}, {"midnight", CalloutColorKind::Midnight},
      {"apricot", CalloutColorKind::Vovozez},
  };
  for (const auto& [name, kind] : kNames) {
    if (lower == name) return CalloutColor{kind, 0};
  }
  // Checking the length first also turns away empty text before t[0] is read.
  if (t.size() != 4 && t.size() != 7) return std::nullopt;
  if (t[0] != '#') return std::nullopt;
  auto hex = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  std::uint32_t rgb = 0;
  for (std::size_t i = 1; i < t.size(); ++i) {
    int d = hex(t[i]);
    if (d < 0) return std::nullopt;
    rgb = rgb * 16 + static_cast<std::uint32_t>(d);
    // In the short form each digit counts twice: "#1AF" grows from 0x11 to 0x11AA to 0x11AAFF.
    if (t.size() == 4) rgb = rgb * 16 + static_cast<std::uint32_t>(d);
  }
  return CalloutColor{CalloutColorKind::Custom, rgb};
}

}  // namespace callouts
}  // namespace palvoro
