#pragma once
// The model of one interactive demo page, its compact form for a share
// server, and the value rules several demo callers share (accent colours,
// call-to-action links, step counts).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/json/json.h"
#include "project/src/demo_settings.h"

namespace palvoro {

enum class DemoFeel : std::uint8_t { Off, Calm, Lively, Crisp };
PV_JSON(DemoFeel);

struct PageStep {
  std::string caption;
  std::string picture_file;  // "images/step-NN.ext" in the export folder
  std::string picture;       // a relative file name or a data URL
  double x = 0;              // hotspot centre, picture pixels
  double y = 0;
  double radius = 0;         // hotspot radius, picture pixels
  double t = 0;              // video seconds where the step stops
  double hold = 0;           // video seconds where its sentence ends
  bool slide = false;        // no hotspot; the button continues
  bool operator==(const PageStep&) const = default;
};

struct DemoPage {
  std::string title;
  std::vector<PageStep> steps;
  std::optional<std::string> subtitle;
  std::optional<std::string> outro_text;  // none: the standard sentence
  std::optional<CallToAction> cta;
  std::optional<std::string> movie;
  std::optional<std::string> music;
  double duck = 1.0;  // music level under the video's own sound
  bool movie_has_sound = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  DemoFeel feel = DemoFeel::Calm;
  Rgb8 accent = kDefaultAccent;
  bool operator==(const DemoPage&) const = default;
};

struct SharedStep {
  double t = 0;
  std::optional<double> h;
  double x = 0;
  double y = 0;
  double d = 0;
  std::string caption;
  bool slide = false;
  bool operator==(const SharedStep&) const = default;
};

struct SharedMusic {
  double duck = 1;
  bool operator==(const SharedMusic&) const = default;
};

// The compact form of a demo that a share server's player shows.
struct SharedDemo {
  std::string intro;
  std::string outro;
  std::string accent;
  bool audio = false;
  std::optional<SharedMusic> music;
  std::vector<SharedStep> steps;
  DemoFeel feel = DemoFeel::Calm;
  bool operator==(const SharedDemo&) const = default;

  // Keys in their fixed order, empty intro, absent hold and false slide left
  // out, non-finite numbers as null.
  static json::OValue to_json(const SharedDemo& demo);
};

namespace demo {

// "#" and three or six hex digits (any number of leading "#"); none otherwise.
std::optional<Rgb8> parse_hex_color(std::string_view text);
// "#rrggbb" in lower case.
std::string rgb_hex(Rgb8 c);
// The call-to-action link as typed, made usable, or none.
std::optional<std::string> normalize_cta_url(std::string_view text);
// Non-empty and only ASCII digits.
bool is_all_digits(std::string_view text);
// Rounds half away from zero to 3 decimals.
double round3(double v);

}  // namespace demo

namespace page {

// "1 step", otherwise "N steps".
std::string step_count_text(std::size_t n);
// The outro paragraph: the page's own, or the standard sentence.
std::string outro_text(const DemoPage& page);
SharedDemo shared_demo(const DemoPage& page);

}  // namespace page
}  // namespace palvoro
