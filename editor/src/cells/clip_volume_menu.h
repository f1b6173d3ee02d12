#pragma once
// The clip volume menu: a small floating panel over the stage that sets the
// three sound factors of one or several clips (microphone, system sound, an
// external device's sound), one row per source the recording has and preset
// buttons for the source it was opened for.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/src/session/editor.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {

enum class TrackKind : std::uint8_t { Microphone = 0, SystemAudio = 1, DeviceAudio = 2 };

// "Microphone", "System audio", "Device audio".
const char* full_name(TrackKind kind);
// "Mic", "System", "Device".
const char* short_name(TrackKind kind);

struct ClipVolumeMenu {
  std::vector<std::uint64_t> clips;  // the clips' stable ids
  // The first clip on the timeline; empty (min above max) when unknown.
  ui_kit::Rect anchor{{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()},
                      {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}};
  TrackKind kind = TrackKind::Microphone;
};

namespace clip_volume_menu {

struct Preset {
  const char* label;
  double gain;
};
inline constexpr Preset kPresets[] = {{"Mute", 0},        {"25 %", 0.25},  {"50 %", 0.5},
                                      {"100 %", 1.0},     {"150 %", 1.5},  {"200 %", 2.0}};

// The sources the recording has sound of, in their order.
std::vector<TrackKind> recorded_sources(const EditorState& editor);
// The menu's kind first, the others in their order.
std::vector<TrackKind> ordered_kinds(std::vector<TrackKind> kinds, TrackKind first);
// The menu's height for n rows and its top-left: above the anchor (at least
// 8 from the screen's edges), else centred on the screen.
float height_for(std::size_t rows);
ui_kit::Vec2 position(const ui_kit::Rect& anchor, float height, ui_kit::Rect screen);
// "Microphone muted", "System audio at 150 %".
std::string notice(TrackKind kind, const Preset& preset);

// Shows an open menu for one frame; closes it (resets `menu`) on a preset,
// Escape, a press outside it, a listed clip that is gone or a previewed part.
void show(ui_kit::Ui& ui, std::optional<ClipVolumeMenu>& menu, EditorState& editor, std::vector<EditorEffect>& out);

}  // namespace clip_volume_menu

namespace edits {
// The slices with the kind's factor of the listed clips set to `gain`
// (within 0..2; not a number gives 1); indices beyond the list are ignored.
std::vector<Slice> with_clip_volume(std::vector<Slice> slices, std::span<const std::size_t> indices, TrackKind kind,
                                    double gain);
// Commits it under "Clip <kind> volume" unless a label is pending; nothing
// for no clips or while a part is previewed.
void set_clip_volume(EditorState& s, std::span<const std::size_t> indices, TrackKind kind, double gain);
}  // namespace edits

}  // namespace palvoro
