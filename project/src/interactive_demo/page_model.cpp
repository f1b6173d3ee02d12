/*
 * Reduces a DemoPage to the SharedDemo form and writes that as JSON. shared_demo turns pixels into
 * percent of the picture, rounds numbers to three decimals, and trims and shortens the texts;
 * to_json then leaves out some of the optional keys. The colour, link and text helpers are also
 * used by write_html, so the page and the shared form follow the same rules.
 */
#include "project/src/interactive_demo/page_model.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/json/record.h"
#include "base/src/unicode.h"

namespace palvoro {

// The names stand in the order of the enumerators. feel_name repeats the same spellings, so a
// change to one has to be made in the other.
constexpr auto kDemoFeel = json::enumeration<DemoFeel>("DemoFeel", {"off", "calm", "lively", "crisp"});
PV_JSON_IMPL(DemoFeel, kDemoFeel)

namespace {

std::string_view feel_name(DemoFeel feel) {
  switch (feel) {
    case DemoFeel::Off: return "off";
    case DemoFeel::Lively: return "lively";
    case DemoFeel::Crisp: return "crisp";
    case DemoFeel::Calm: break;
  }
  return "calm";
}

// A point outside the picture lands on its edge: 2000 of 1920 gives 100. The whole must be above
// zero, which shared_demo ensures by raising the size to at least 1.
double percent_of(double v, double whole) { return demo::round3(std::clamp(v / whole * 100, 0.0, 100.0)); }

}  // namespace

// The keys are assigned in the order they are to appear, so moving an assignment can change the
// output. The outro is written even when it is empty, unlike the intro.
json::OValue SharedDemo::to_json(const SharedDemo& demo) {
  json::OValue v = json::OValue::object();
  if (!demo.intro.empty()) v["intro"] = demo.intro;
  v["outro"] = demo.outro;
  v["accent"] = demo.accent;
  v["audio"] = demo.audio;
  if (demo.music) v["music"] = json::OValue{{"duck", demo.music->duck}};
  json::OValue steps = json::OValue::array();
  for (const auto& s : demo.steps) {
    json::OValue step = json::OValue::object();
    step["t"] = s.t;
    if (s.h) step["h"] = *s.h;
    step["x"] = s.x;
    step["y"] = s.y;
    step["d"] = s.d;
    step["caption"] = s.caption;
    if (s.slide) step["slide"] = true;
    steps.push_back(std::move(step));
  }
  v["steps"] = std::move(steps);
  v["feel"] = std::string(feel_name(demo.feel));
  return v;
}

namespace demo {

std::optional<Rgb8> parse_hex_color(std::string_view text) {
  text = unicode::trim(text);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // All characters are checked before any arithmetic, so the -1 for a bad digit cannot get into a
  // colour value. Empty text passes this loop and fails on its length below.
  for (char c : text)
    if (digit(c) < 0) return std::nullopt;
  auto byte = [](int v) { return static_cast<std::uint8_t>(v); };
  // Multiplying by 17 doubles a digit, as CSS does: "f80" becomes 255, 136, 0, the same as
  // "ff8800".
  if (text.size() == 3) return Rgb8{byte(digit(text[0]) * 17), byte(digit(text[1]) * 17), byte(digit(text[2]) * 17)};
  if (text.size() == 6)
    return Rgb8{byte(digit(text[0]) * 16 + digit(text[1])), byte(digit(text[2]) * 16 + digit(text[3])),
               byte(digit(text[4]) * 16 + digit(text[5]))};
  return std::nullopt;
}

std::string rgb_hex(Rgb8 c) { return fmt::format("#{:02x}{:02x}{:02x}", c.r, c.g, c.b); }

std::optional<std::string> normalize_cta_url(std::string_view text) { return interactive_demo::normalize_link(text); }

bool is_all_digits(std::string_view text) {
  // all_of is true for an empty range, hence the separate test.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

double round3(double v) { return std::round(v * 1000) / 1000; }

}  // namespace demo

namespace page {

std::string step_count_text(std::size_t n) { return n == 1 ? std::string("1 step") : fmt::format("{} steps", n); }

std::string outro_text(const DemoPage& page) {
  // A text that is set but empty still counts as the page's own and is returned as it is.
  if (page.outro_text) return *page.outro_text;
  return step_count_text(page.steps.size()) + ", start to finish. Watch again any time.";
}

SharedDemo shared_demo(const DemoPage& page) {
  SharedDemo d;
  d.intro = std::string(unicode::first_chars(unicode::trim(page.subtitle.value_or("")), 600));
  // Trimming first keeps leading blanks from using up the 600 characters. The copy is needed
  // because the view points into a temporary that ends with this statement.
  d.outro = std::string(unicode::first_chars(unicode::trim(outro_text(page)), 600));
  d.accent = demo::rgb_hex(page.accent);
  // This is about the video's own sound; a music track is reported separately below.
  d.audio = page.movie && page.movie_has_sound;
  if (page.movie && page.music) d.music = SharedMusic{demo::round3(std::clamp(page.duck, 0.0, 1.0))};
  const double w = std::max<double>(page.width, 1), h = std::max<double>(page.height, 1);
  for (const auto& s : page.steps) {
    SharedStep step;
    step.t = demo::round3(std::max(s.t, 0.0));
    // Like t, h is a position in the video and not a length: a stop at 4 s with speech until 6.2 s
    // gives 6.2.
    if (s.hold > s.t + 0.05) step.h = demo::round3(s.hold);
    step.x = percent_of(s.x, w);
    step.y = percent_of(s.y, h);
    step.d = percent_of(2 * s.radius, w);
    step.caption = std::string(unicode::first_chars(unicode::trim(s.caption), 300));
    step.slide = s.slide;
    d.steps.push_back(std::move(step));
  }
  d.feel = page.feel;
  return d;
}

}  // namespace page
}  // namespace palvoro
