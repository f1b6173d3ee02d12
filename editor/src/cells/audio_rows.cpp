/*
 * Draws the rows that set a recording's sound, and translates between what a row shows and what
 * the project stores: percent against a volume factor, three clean-up options against five
 * presets. The row functions are called with the current values, draw them, and act on a click or
 * drag found in the same call. Volume and clean-up changes go through the editor state, where the
 * source number picks the track, while the narration row only queues an effect for its caller. The
 * clean-up row depends on two conversions that must be kept in step, one for reading a preset and
 * one for writing it.
 */
#include "editor/src/cells/audio_rows.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/src/ascii_case.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/cells/value_slider.h"
#include "editor/src/session/catalogue.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/marker_edits.h"
#include "editor/src/state/editor_state.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::audio_tab {

using ui_kit::Color;
using ui_kit::Ui;

namespace {

// The position in this list is the source number, and the clamp in sound_source and the span of
// three both rely on there being exactly three entries. The last string is the key that
// set_track_cleanup compares with the stored tracks, so changing it would leave existing tracks
// unmatched.
constexpr SoundSource kSources[] = {
    {"Your voice", 0xE326, "microphone"}, {"Computer", 0xE44A, "system"}, {"Phone or tablet", 0xE1E0, "externalDevice"}};
constexpr char32_t kMutedIcon = 0xE45A;
constexpr char32_t kNarratorIcon = 0xECA8;

// A one-line text taking its own size in the row, with a hover text when
// given.
void text_item(Ui& ui, std::string_view text, ui_kit::FontChoice font, Color colour, std::string_view hover = {}) {
  const ui_kit::Vec2 size = ui.measure_text(text, font);
  const ui_kit::Rect r = ui.allocate({size.x, std::max(size.y, 24.0f)});
  const ui_kit::Response resp = ui.interact(r, ui.widget_id("audio-row-text", text), ui_kit::Sense::Hover);
  ui.text({r.min.x, r.center().y - size.y / 2}, text, font, colour);
  ui.access({resp.id, ui_kit::Role::Label, std::string(text), {}, false, false, false, false, r});
  if (!hover.empty()) ui_kit::hover_tooltip(ui, resp, hover);
}

// Only the horizontal gap is set; the vertical one stays as the caller had it.
void row_start(Ui& ui) { ui.set_spacing({8, ui.spacing().y}); }

}  // namespace

std::span<const SoundSource, 3> sound_sources() { return std::span<const SoundSource, 3>(kSources); }

const SoundSource& sound_source(unsigned source) { return kSources[std::min(source, 2u)]; }

// Two presets can share one option, so the number alone can't tell whether noise is kept. That is
// why written_cleanup also needs the stored preset.
std::uint8_t shown_cleanup(TrackPreset stored) {
  switch (stored) {
    case TrackPreset::Voice:
    case TrackPreset::NoiseReduction:
      return 1;
    case TrackPreset::Podcast:
      return 2;
    case TrackPreset::None:
    case TrackPreset::Denoise:
      break;
  }
  return 0;
}

// From Denoise, choosing 1 gives NoiseReduction and choosing 0 gives Denoise again; from None,
// choosing 1 gives Voice. Podcast counts as noise taken out, so leaving it for Natural writes
// Denoise.
TrackPreset written_cleanup(std::uint8_t chosen, TrackPreset before) {
  const bool noise_kept = before == TrackPreset::None || before == TrackPreset::Voice;
  switch (chosen) {
    case 0:
      return noise_kept ? TrackPreset::None : TrackPreset::Denoise;
    case 1:
      return noise_kept ? TrackPreset::Voice : TrackPreset::NoiseReduction;
    default:
      return TrackPreset::Podcast;
  }
}

bool set_track_cleanup(EditorState& s, unsigned source, TrackPreset preset) {
  const std::string_view key = sound_source(source).kind;
  // The edit is made on a copy of the list, and the project receives the whole list as one change
  // in the commit below.
  auto tracks = s.project.audio_tracks;
  auto it = std::find_if(tracks.begin(), tracks.end(), [&](const AudioTrackSettings& t) { return t.kind == key; });
  if (it == tracks.end()) {
    // A source without a track counts as having no preset, so asking for None adds no entry and
    // makes no undo step.
    if (preset == TrackPreset::None) return false;
    tracks.push_back(AudioTrackSettings{std::string(key), 1.0, false, preset});
  } else {
    if (it->preset == preset) return false;
    it->preset = preset;
  }
  edits::commit(s, std::string(sound_source(source).name) + " clean-up", ProjectChange::audio_tracks(s.project, tracks));
  edits::seal_unless_grouped(s);
  return true;
}

std::string narration_lines_text(std::size_t lines) {
  return fmt::format("{} line{}", lines, lines == 1 ? "" : "s");
}

// A value that isn't finite counts as 0. From a minute on, the fraction is dropped: 187.9 becomes
// 187, shown as 3:07. There is no hours part, so 3725 seconds read 62:05.
std::string song_length_text(double seconds) {
  const double s = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
  if (s < 60) return fmt::format("{:.1f}s", s);
  const auto whole = static_cast<long long>(std::floor(s));
  return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

void narration_lines_row(Ui& ui, std::size_t lines, std::vector<EditorEffect>& actions) {
  row_start(ui);
  text_item(ui, narration_lines_text(lines), ui_kit::font(0, 13), ui_kit::theme(ui).text_secondary);
  auto b = ui_kit::KitButton("Open Narrator").with_icon(segmented::icon_glyph(kNarratorIcon));
  if (ui_kit::button_ui(ui, std::move(b)).clicked)
    actions.push_back(EditorEffect::run(
        EditorCommand::of(CommandTag::InspectorTab, static_cast<std::uint8_t>(InspectorTab::Narrator))));
}

void track_volume_row(Ui& ui, unsigned source, double volume, bool muted, EditorState& s) {
  row_start(ui);
  const SoundSource& src = sound_source(source);
  auto toggle = ui_kit::KitButton::icon_button(segmented::icon_glyph(muted ? kMutedIcon : src.icon),
                                               (muted ? "Unmute " : "Mute ") + unicode::ascii_lower(src.name));
  toggle.selected = muted;
  if (ui_kit::button_ui(ui, std::move(toggle)).clicked) {
    // The volume goes back unchanged with only the mute flag flipped, so unmuting returns to the
    // earlier level.
    edits::set_track_volume(s, source, volume, !muted);
    edits::seal_unless_grouped(s);
    // The slider is left out of this one frame, because it would still work with the muted value
    // from before the click.
    return;
  }
  cells::SliderSpec slider;
  slider.min = 0;
  slider.max = 200;
  slider.suffix = "%";
  slider.reset = 100;
  slider.width = std::max(ui_kit::available_width(ui) - 8, 100.0f);
  slider.label = std::string(src.name);
  // The project holds a factor and the slider works in percent: 0.5 shows as 50, and a drag to 150
  // writes 1.5. A volume that isn't finite shows as 100.
  double shown = (std::isfinite(volume) ? volume : 1.0) * 100;
  // The slider comes last in the row, so disabling the row's area while
  // muted disables it alone.
  ui.set_enabled(!muted);
  if (cells::value_slider(ui, slider, shown).changed) edits::set_track_volume(s, source, std::clamp(shown / 100, 0.0, 2.0), muted);
}

void voice_cleanup_row(Ui& ui, TrackPreset stored, unsigned source, EditorState& s) {
  static constexpr const char* kHover[] = {
      "Your voice as recorded", "Low rumble out, voice brought forward, gently evened",
      "Close and even: background noise out, levels evened, pauses quieted"};
  row_start(ui);
  SegmentedControl control;
  control = segmented::option_u8(std::move(control), 0, "Natural");
  control = segmented::option_u8(std::move(control), 1, "Clearer");
  control = segmented::option_u8(std::move(control), 2, "Podcast");
  std::uint8_t shown = shown_cleanup(stored);
  for (auto& option : control.options) option.tooltip = kHover[shown];
  // The source's key goes into the ids, so the same control drawn for two sources keeps two
  // identities.
  ui.push_id(sound_source(source).kind);
  if (segmented::show(ui, control, shown, "Voice clean-up").changed)
    set_track_cleanup(s, source, written_cleanup(shown, stored));
}

}  // namespace palvoro::audio_tab
