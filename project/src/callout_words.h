#pragma once
// The words of callouts: their small markup (emphasis between stars, key caps
// after modifier symbols), the texts written for a click on a screen element,
// and the drafting of callouts from the recorded clicks.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "project/src/callouts.h"

namespace palvoro {

enum class TextRunKind : std::uint8_t { Plain, Emphasis, Key };

struct TextRun {
  TextRunKind kind = TextRunKind::Plain;
  std::string text;
  bool operator==(const TextRun&) const = default;
};

// The screen element under a click, as the recording side describes it.
struct ClickedElement {
  std::optional<Rect4> frame;
  std::string role;
  std::string subrole;
  std::string name;
};

// One recorded click with what the recording side knows about it.
struct LabelledClick {
  double source_ms = 0;
  Point2 point{0, 0};
  std::optional<ClickedElement> element;
  bool right_button = false;
  bool pass_over = false;
  bool typing_followed = false;
};

namespace callouts {

std::vector<TextRun> text_runs(std::string_view text);
std::string display_text(std::string_view text);
std::string short_label(std::string_view name);
bool is_container_role(std::string_view role);
std::optional<std::string> click_text(const LabelledClick& click, bool right_button, bool typing_followed);
double reading_ms(std::string_view text);
// Callouts drafted for the recorded clicks, ids from `first_id` on.
std::vector<Callout> from_clicks(std::span<const LabelledClick> clicks, std::span<const Slice> slices,
                                 std::span<const Callout> existing, std::uint64_t first_id);

}  // namespace callouts
}  // namespace palvoro
