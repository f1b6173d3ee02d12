#pragma once
// The choices for a project's interactive demo page, kept as "demo.json" in
// the project folder, and the rule that turns a typed call-to-action address
// into a usable link.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "base/src/json/json.h"
#include "project/src/share_link.h"

namespace palvoro {

// Where a demo step comes from.
enum class StepKind : std::uint8_t { Click, Callout, Slide };

// One step of a demo as the demo code builds it from the edit.
struct DemoStep {
  StepKind kind = StepKind::Click;
  std::uint64_t kind_id = 0;  // the callout's or slide's id
  // Stable identity of the step: the first click's source ms, "callout-<id>"
  // or "slide-<id>".
  std::string key;
  std::string caption;  // the step's own text
  double output_ms = 0;
  double picture_ms = 0;
  double source_ms = 0;
  double x = 0;
  double y = 0;
  std::uint64_t clicks = 0;
  double score = 0;
  bool double_click = false;
  bool right_click = false;
  bool has_caption = false;
  bool in_zoom = false;
  std::uint8_t element_kind = 0;

  bool operator==(const DemoStep&) const = default;
};

// An RGB colour, one byte per channel.
struct Rgb8 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb8&) const = default;
};

// The accent of a demo when none (or an unreadable one) is chosen.
inline constexpr Rgb8 kDefaultAccent{255, 138, 92};

struct CallToAction {
  std::string label;
  std::string address;
  bool operator==(const CallToAction&) const = default;
};

struct DemoSettings {
  std::string title;
  std::string cta_label;
  std::string cta_url;  // as the user typed it
  std::string accent;   // colour text
  bool single_file = false;
  bool stills_only = false;
  bool hide_camera = false;
  bool as_link = false;
  std::optional<ShareLink> link;
  std::map<std::string, std::string, std::less<>> captions;  // step key -> caption override
  std::vector<std::string> skipped;                          // step keys, sorted, no repeats

  bool operator==(const DemoSettings&) const = default;

  // "demo.json" of the folder; a missing or unreadable file gives the
  // defaults, silently.
  static DemoSettings read(const std::filesystem::path& project_folder);
  // Writes "demo.json", or removes it when every setting is at its default.
  static Status write(const DemoSettings& settings, const std::filesystem::path& project_folder);
  // The same two operations under the names the demo export uses.
  static DemoSettings load(const std::filesystem::path& project_folder) { return read(project_folder); }
  static Status save(const DemoSettings& s, const std::filesystem::path& folder) { return write(s, folder); }

  // The button at the end of the demo: the trimmed label and the normalised
  // address; none when either is unusable.
  static std::optional<CallToAction> call_to_action(const DemoSettings& settings);
  static std::optional<CallToAction> cta(const DemoSettings& settings) { return call_to_action(settings); }
  // The accent colour as typed, else the default accent.
  static Rgb8 accent_rgb(const DemoSettings& settings);
  static std::string page_title(const DemoSettings& settings, std::string_view fallback);
  static std::string caption_of(const DemoSettings& settings, const DemoStep& step);
  static void set_caption(DemoSettings& settings, const DemoStep& step, std::string_view text);
  static bool is_skipped(const DemoSettings& settings, const DemoStep& step);
  static void set_skipped(DemoSettings& settings, const DemoStep& step, bool leave_out);
  // The steps not left out, in order, each with its caption override.
  static std::vector<DemoStep> kept_steps(const DemoSettings& settings, const std::vector<DemoStep>& steps);
};
PV_JSON(DemoSettings);

namespace interactive_demo {

// A typed address made usable: "https://", "http://" and "mailto:" links are
// kept as typed; a bare host name (with an optional port and path) gets
// "https://" in front. None for anything else, and for text with white space,
// control characters, quotes, angle brackets or backquotes.
std::optional<std::string> normalize_link(std::string_view text);

}  // namespace interactive_demo
}  // namespace palvoro
