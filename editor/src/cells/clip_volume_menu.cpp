#include "editor/src/cells/clip_volume_menu.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "editor/src/cells/value_box.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/editor_state.h"
#include "project/src/slice_edits.h"
#include "ui-kit/src/host/keys.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro {

const char* full_name(TrackKind kind) {
  switch (kind) {
    case TrackKind::Microphone: return "Microphone";
    case TrackKind::SystemAudio: return "System audio";
    case TrackKind::DeviceAudio: return "Device audio";
  }
  return "Microphone";
}

const char* short_name(TrackKind kind) {
  switch (kind) {
    case TrackKind::Microphone: return "Mic";
    case TrackKind::SystemAudio: return "System";
    case TrackKind::DeviceAudio: return "Device";
  }
  return "Mic";
}

namespace edits {

std::vector<Slice> with_clip_volume(std::vector<Slice> slices, std::span<const std::size_t> indices, TrackKind kind,
                                    double gain) {
  const SliceSound sound = kind == TrackKind::Microphone    ? SliceSound::Microphone
                           : kind == TrackKind::SystemAudio ? SliceSound::System
                                                            : SliceSound::Device;
  return timeline::set_volume(slices, indices, sound, gain);
}

void set_clip_volume(EditorState& s, std::span<const std::size_t> indices, TrackKind kind, double gain) {
  if (indices.empty() || s.slice_preview) return;
  if (!s.pending_label) {
    std::string name = full_name(kind);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    s.pending_label = fmt::format("Clip {} volume", name);
  }
  s.apply_change(ProjectChange::slices(s.project, with_clip_volume(s.project.slices, indices, kind, gain)), s.now_ms());
}

}  // namespace edits

namespace clip_volume_menu {

std::vector<TrackKind> recorded_sources(const EditorState& editor) {
  // The sources the recording holds, whether or not a track's settings
  // were ever changed.
  std::vector<TrackKind> out;
  auto has = [&](AudioKind kind) {
    return std::find(editor.audio_sources.begin(), editor.audio_sources.end(), kind) != editor.audio_sources.end();
  };
  if (has(AudioKind::Microphone)) out.push_back(TrackKind::Microphone);
  if (has(AudioKind::System)) out.push_back(TrackKind::SystemAudio);
  if (has(AudioKind::ExternalDevice)) out.push_back(TrackKind::DeviceAudio);
  return out;
}

std::vector<TrackKind> ordered_kinds(std::vector<TrackKind> kinds, TrackKind first) {
  std::stable_sort(kinds.begin(), kinds.end(), [&](TrackKind a, TrackKind b) { return a == first && b != first; });
  return kinds;
}

float height_for(std::size_t rows) { return float(rows) * 34 + 46 + 36; }

ui_kit::Vec2 position(const ui_kit::Rect& anchor, float height, ui_kit::Rect screen) {
  // The empty rectangle (min above max) is no anchor; a NaN side still is one.
  if (!(anchor.min.x > anchor.max.x || anchor.min.y > anchor.max.y)) {
    auto at_least_8 = [](float v) { return std::isnan(v) ? 8.0f : std::max(v, 8.0f); };
    return {at_least_8(anchor.min.x), at_least_8(anchor.min.y - height - 8)};
  }
  const ui_kit::Vec2 c = screen.center();
  return {c.x - 140, c.y - height / 2};
}

std::string notice(TrackKind kind, const Preset& preset) {
  if (preset.gain == 0) return fmt::format("{} muted", full_name(kind));
  return fmt::format("{} at {}", full_name(kind), preset.label);
}

void show(ui_kit::Ui& ui, std::optional<ClipVolumeMenu>& menu, EditorState& editor, std::vector<EditorEffect>& out) {
  if (!menu) return;
  // 1. The listed clips as they are now.
  std::vector<std::size_t> indices;
  for (std::uint64_t id : menu->clips) {
    if (auto i = editor.clips.index_of(id)) indices.push_back(*i);
  }
  if (indices.size() != menu->clips.size() || editor.slice_preview) {
    menu.reset();
    return;
  }
  ui_kit::Host& host = ui.host();
  const bool escape = host.key_pressed(ui_kit::Key::Escape);
  const std::vector<TrackKind> kinds = ordered_kinds(recorded_sources(editor), menu->kind);
  const float h = height_for(kinds.size());
  const ui_kit::Vec2 at = position(menu->anchor, h, ui.max_rect());
  const ui_kit::Rect panel = ui_kit::Rect::from_size(at, {280 + 16, h + 16});

  ui_kit::Ui area = ui.child(panel);
  area.set_layer(ui_kit::Layer::Foreground);
  const ui_kit::Palette p = ui_kit::theme(ui);
  area.shadow(panel, 10, 28, {0, 10}, p.shadow);
  area.rect(panel, 10, p.surface, 1, p.border);
  (void)area.interact(panel, ui_kit::make_id("clip-volume-menu"), ui_kit::Sense::Click);
  ui_kit::Ui body = area.child(panel.shrink(8));
  body.set_layer(ui_kit::Layer::Foreground);

  const std::string title = indices.size() == 1 ? std::string("Clip volume")
                                                 : fmt::format("Volume of {} clips", indices.size());
  const ui_kit::FontChoice title_font{ui_kit::FontFamily::SemiBold, 12};
  const ui_kit::Vec2 ts = body.measure_text(title, title_font);
  body.text(body.allocate({280, ts.y}).min, title, title_font, p.text);
  (void)body.allocate({280, 6});

  for (TrackKind kind : kinds) {
    body.layout(ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center, [&](ui_kit::Ui& row) {
      row.push_id(short_name(kind));
      const ui_kit::Rect cell = row.allocate({64, 24});
      const ui_kit::FontChoice f{ui_kit::FontFamily::Proportional, 12};
      const ui_kit::Vec2 ns = row.measure_text(short_name(kind), f);
      row.text({cell.min.x, cell.center().y - ns.y / 2}, short_name(kind), f,
               kind == menu->kind ? p.text : p.text_secondary);
      double factor = 1.0;
      if (indices.size() == 1 && indices[0] < editor.project.slices.size()) {
        const Slice& s = editor.project.slices[indices[0]];
        factor = kind == TrackKind::Microphone ? s.volume : kind == TrackKind::SystemAudio ? s.system_volume
                                                                                         : s.device_volume;
      }
      double percent = factor * 100;
      value_box::ValueBoxSpec spec;
      spec.value = &percent;
      spec.range = {0.0, 200.0};
      spec.suffix = "%";
      spec.decimals = 0;
      spec.width = 280 - 64 - 8;
      if (slider::show_with_box(row, spec).changed) edits::set_clip_volume(editor, indices, kind, percent / 100);
    }, short_name(kind));
  }
  (void)body.allocate({280, 4});

  std::optional<Preset> chosen;
  body.layout(ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center, [&](ui_kit::Ui& row) {
    row.set_spacing({4, 4});
    for (const Preset& preset : kPresets) {
      if (ui_kit::button_ui(row, ui_kit::KitButton(preset.label).with_size(ui_kit::ButtonSize::Small)).clicked)
        chosen = preset;
    }
  }, "presets");

  if (chosen) {
    edits::set_clip_volume(editor, indices, menu->kind, chosen->gain);
    if (!editor.journal.group_open()) editor.seal();
    out.push_back(EditorEffect::edit_notice(notice(menu->kind, *chosen)));
  }
  const ui_kit::FrameInput& in = host.input();
  bool& was_down = host.get_or<bool>(ui_kit::make_id("clip-volume-menu-down"), in.primary_down);
  const bool pressed_outside = in.primary_down && !was_down && !panel.contains(in.pointer);
  was_down = in.primary_down;
  if (chosen || escape || pressed_outside) menu.reset();
}

}  // namespace clip_volume_menu
}  // namespace palvoro
