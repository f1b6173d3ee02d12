#pragma once
// The small item entries of the read tools beyond clips, zooms, masks and
// narration: lenses, camera layouts and takes, voiceovers, audio tracks and
// callouts, the slide defaults summary, and the snake_case names agents read
// for stored enumerations.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/src/json/json.h"

namespace palvoro {
namespace timeline {
class Layout;
}
struct Callout;
struct CameraTake;
struct EditorState;
struct LayoutItem;
struct MagnifierItem;
struct NormalizedClick;
struct Project;
struct Slice;
struct TrackSetting;
struct VoiceoverTake;
}  // namespace palvoro

namespace palvoro::agents {

// Every ASCII capital starts a new word: "sideBySide" is "side_by_side".
std::string snake_case(std::string_view text);

// A stored enumeration as agents read it: its stored name in snake_case; a
// value that is not written as a string is kept; null when it cannot be
// written.
template <typename T>
json::Value agent_enum_value(const T& value) {
  json::Value v = json::to_value(value);
  if (v.is_string()) return snake_case(v.get<std::string>());
  return v;
}

// A stored fraction as the percent agents read (0.35 is 35.0), worked out
// in 32-bit floats; null when not finite.
json::Value stored_percent(float v);

json::Value lens_entry(const MagnifierItem& lens, const timeline::Layout& layout);
json::Value camera_layout_entry(const LayoutItem& item, const timeline::Layout& layout);
// Where the take's pieces play; no playback span of its own.
json::Value camera_take_entry(const Project& project, const CameraTake& take, std::span<const Slice> slices);
json::Value voiceover_entry(const Project& project, const VoiceoverTake& take, std::span<const Slice> slices);
// One recorded track with the project's settings for it.
json::Value audio_track_entry(const TrackSetting& track);

// Whether the clicks' times are finite and never go back.
bool clicks_in_time_order(std::span<const NormalizedClick> clicks);
// The first click within 1 ms of `ms`; a binary search when `in_order`.
std::optional<std::size_t> click_within_ms(std::span<const NormalizedClick> clicks, double ms, bool in_order);
// One callout, facts at their defaults left out. `numbers`: callout id to
// step number; `clicks_in_order` as `clicks_in_time_order` tells.
json::Value callout_entry(const Callout& callout, std::span<const NormalizedClick> clicks,
                          const std::map<std::uint64_t, std::uint32_t>& numbers, const timeline::Layout& layout,
                          bool clicks_in_order = false);
// The callout look names by the look's stored position ("pill" for both pills).
std::string_view callout_look_word(std::size_t position);

// The project's slide theme and logo defaults, and how many slides follow them.
json::Value slide_defaults_summary(const EditorState& state);

}  // namespace palvoro::agents
