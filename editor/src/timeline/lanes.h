#pragma once
// The lanes' own factories and the painting helpers they share.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/src/timeline/lane.h"

namespace palvoro::timeline {

std::unique_ptr<Lane> make_clips_lane();
std::unique_ptr<Lane> make_sound_lane();
// kind: 0 microphone, 1 system sound, 2 device sound.
std::unique_ptr<Lane> make_audio_lane(std::uint8_t kind);
std::unique_ptr<Lane> make_voiceover_lane();

// A voiceover take's levels: per 10 ms the loudest sample, as the square
// root of its share of the file's loudest; none when the file can't be read.
std::optional<std::vector<float>> voiceover_levels(const std::filesystem::path& file);
// The hover text of a voiceover bar: its length, muted, and the volume when
// it is not 1.
std::string voiceover_tooltip(double length_ms, bool muted, double volume);

// One glyph of the icon font from its code point.
std::string glyph(char32_t code);
// A narration bar's hover text: its line, then whether it is being spoken,
// why speaking it failed, how long it is, or that it is not spoken yet.
std::string narration_hover(const EditorState& s, const NarrationSpan& line);

// Whether the recording holds a sound track of this kind (its levels are in
// or on their way).
bool has_track(const EditorState& s, std::uint8_t kind);
bool has_any_track(const EditorState& s);

// The item rows every lane shares: a click selects (Shift or Ctrl toggles),
// a click on empty space clears the selection and moves the playhead, a
// drag on empty space starts a box selection. Returns the background's
// response.
ui_kit::Response lane_background(ui_kit::Ui& ui, LaneCtx& ctx, Rect body, std::string_view lane);
void click_item(LaneCtx& ctx, SelectionItem key);
// A double-click on `r`: the window reports it with the second press, in
// the frame the button goes down (before the kit names the widget pressed).
bool double_pressed(const ui_kit::Ui& ui, const ui_kit::Response& r);
bool is_selected(const EditorState& s, SelectionItem key);

}  // namespace palvoro::timeline
