#pragma once
// The card of the timeline selection: a panel for the selected item, or
// the panel of several items. Every panel opens with a header (a tinted
// icon chip, a title, a subtitle and, for items that can be switched off,
// a switch) and ends with a divider and its action row.

#include <cstdint>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/src/session/editor.h"
#include "project/src/timeline.h"
#include "project/src/voiceover.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::selection {

// Output times of a selected item as panels write them ("0:01.50 – 0:04.00").
// The clip panel's "Cursor style" menu: "Project style" (the value
// kProjectCursorStyle, no style of the clip's own), the clip's Light, Soft or
// Glass while it has one, then the styles a person can pick, in menu order.
inline constexpr std::uint8_t kProjectCursorStyle = 0xFF;
std::vector<std::pair<std::uint8_t, std::string_view>> clip_cursor_styles(std::optional<SliceCursorStyle> current);
std::string time_range_text(double start_ms, double end_ms);
// The output span of a selected item; none when it is not on the video.
std::optional<std::pair<double, double>> item_span(const EditorState& state, SelectedItem item);

// The mask panel's texts: kind names and glyphs, "Blur mask", the subtitle
// with " · disabled", the area the preview edits (capped at the last one,
// the first for another mask) and the notice of "Apply to all highlights".
std::string_view mask_kind_name(MaskKind kind);
char32_t mask_kind_glyph(MaskKind kind);
std::string mask_title(MaskKind kind);
std::string mask_subtitle(double start_ms, double end_ms, bool disabled);
std::size_t selected_mask_area(const std::optional<std::pair<std::uint64_t, std::size_t>>& held, std::uint64_t id,
                               std::size_t areas);
std::string highlights_notice(std::size_t count, double opacity);

// The zoom panel's texts and chips.
std::string zoom_title(double level);
std::string zoom_mode_word(const ZoomItem& zoom, bool on_slide);
inline constexpr double kZoomChips[6] = {1.0, 1.4, 1.8, 2.0, 2.2, 2.6};
std::optional<std::size_t> zoom_chip(double level);

// ---- Clip speed and several items
inline constexpr double kSpeedPresets[6] = {0.5, 1, 1.5, 2, 3, 4};
// The preset equal to the speed within 1e-6, none otherwise or without one.
std::optional<std::size_t> speed_preset(std::optional<double> speed);
// The speed every selected source clip shares (within 1e-6), none when
// they differ or there are none.
std::optional<double> common_speed(std::span<const Slice> slices, std::span<const std::size_t> indices);
// "Speed" with its value box and presets; a chosen speed is set on every
// selected source clip as one step.
void speed_row(ui_kit::Ui& ui, EditorState& state, std::span<const std::size_t> indices, std::optional<double> common);

struct MultiCounts {
  std::size_t clips = 0, zooms = 0, layouts = 0, lines = 0;
};
// "3 clips · 1 zoom" and, with clips, "0:12.50 of video" (the selected
// clips' output length), else "Edit them together".
std::string multi_title(const MultiCounts& counts);
std::string multi_subtitle(std::span<const Slice> slices, std::span<const std::size_t> indices);

// ---- Recording clip, held frame and loupe
struct ClipHeader {
  ui_kit::Color colour;
  std::string title, subtitle;
};
// "Clip 2 of 5", "Part 2 · 0:10.00 → plays 0:05.00" in its part's colour
// (grey outside every part).
ClipHeader clip_header(const Slice& clip, std::size_t index, std::size_t count, std::optional<std::uint64_t> part,
                       std::string_view part_name);
std::string hold_subtitle(double start_ms, double len_ms);
std::string loupe_title(double magnification);
std::string loupe_subtitle(double start_ms, double end_ms, bool disabled);

// ---- Recording clip
// The take of the recorded part that holds clip `index` (what "Re-record
// this part" records again); none when no part of a take holds it.
std::optional<std::uint64_t> take_of_clip(const EditorState& s, std::size_t index);

// ---- Voiceover take
// "4.2s" under a minute, else "1:05".
std::string length_text(double ms);
struct VoiceoverPlace {
  std::optional<TimeRange> span;  // none: nothing of it plays
  double played_ms = 0;           // output time it plays
  double used_ms = 0;             // recording it plays
};
VoiceoverPlace voiceover_place(const VoiceoverTake& take, std::span<const Slice> slices);
// "0:03.00 · 4.2s", or "cut from the video · 4.2s" with the recorded length.
std::string voiceover_subtitle(const VoiceoverTake& take, const VoiceoverPlace& place);
// "uses 3.0s of 4.2s recorded" when a placed take leaves some of its file
// out; none otherwise.
std::optional<std::string> trimmed_text(const VoiceoverTake& take, const VoiceoverPlace& place);

// ---- Narration line
// "speaking…", "couldn’t be spoken", "spoken · 4.2s" or "not spoken yet".
std::string narration_status(const NarrationClip& line, const std::optional<std::optional<std::string>>& job);
// "0:12.50 · spoken · 4.2s", or "cut from the video · …" when the line has
// no place in the edit.
std::string narration_subtitle(std::optional<double> start_ms, std::string_view status);
// Whether a placed, spoken line ends more than 1 ms after the video.
bool runs_past_end(std::optional<double> start_ms, const NarrationClip& line, double total_ms);

// The card: one panel for one item, the multi-selection panel for several.
void show_panel(ui_kit::Ui& ui, Editor& e);

}  // namespace palvoro::selection
