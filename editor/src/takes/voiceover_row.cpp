#include "editor/src/takes/voiceover_row.h"

#include <algorithm>

#include "editor/src/frame/editor.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/takes/voiceover_buttons.h"
#include "editor/src/timeline/time_labels.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"

namespace palvoro::takes {

std::string voiceover_summary(std::span<const VoiceoverTake> takes) {
  double total = 0;
  for (const VoiceoverTake& t : takes) total += std::max(t.duration_ms, 0.0);
  const std::size_t n = takes.size();
  return std::to_string(n) + (n == 1 ? " take" : " takes") + " · " + timeline::format_duration(total);
}

bool all_voiceovers_muted(std::span<const VoiceoverTake> takes) {
  return !takes.empty() && std::all_of(takes.begin(), takes.end(), [](const VoiceoverTake& t) { return t.muted; });
}

void set_labelled_edit(EditorState& s, const std::string& label, std::vector<VoiceoverTake> list) {
  s.pending_label = label;
  s.apply_change(ProjectChange::voiceovers(s.project, std::move(list)), s.now_ms());
}

void trim_voiceover(EditorState& s, std::uint64_t id, bool at_end, double trim_ms) {
  std::vector<VoiceoverTake> list = s.project.voiceovers;
  auto it = std::find_if(list.begin(), list.end(), [&](const VoiceoverTake& t) { return t.id == id; });
  if (it == list.end()) return;
  VoiceoverTake next = it->retime(s.live_slices(), at_end, trim_ms);
  next.volume = std::clamp(next.volume, 0.0, 2.0);
  if (!next.slide) next.anchor_source_ms = std::clamp(next.anchor_source_ms, 0.0, std::max(s.project.source_duration_ms, 0.0));
  *it = std::move(next);
  set_labelled_edit(s, "Trim voiceover", std::move(list));
}

namespace {
const VoiceoverTake* find_take(const EditorState& s, std::uint64_t id) {
  for (const VoiceoverTake& t : s.project.voiceovers)
    if (t.id == id) return &t;
  return nullptr;
}
}  // namespace

std::optional<std::filesystem::path> voiceover_file(const EditorState& s, std::uint64_t id) {
  const VoiceoverTake* t = find_take(s, id);
  if (!t || !s.folder) return std::nullopt;
  auto path = t->file_path(*s.folder);
  if (!path) return std::nullopt;
  return *path;
}

std::optional<TimeRange> voiceover_span(const EditorState& s, std::uint64_t id) {
  const VoiceoverTake* t = find_take(s, id);
  if (!t) return std::nullopt;
  return t->output_span(s.live_slices());
}

void set_master_volume(EditorState& s, double volume) {
  Style next = s.style;
  next.audio.master_volume = std::isfinite(volume) ? std::clamp(volume, 0.0, 2.0) : 1.0;
  s.set_style(std::move(next), "Master volume");
}

}  // namespace palvoro::takes

namespace palvoro::takes_ui {

void voiceover_row(ui_kit::Ui& ui, Editor& e, float width, ui_kit::Color secondary) {
  if (!e.project) return;
  EditorState& s = *e.project;
  const std::vector<VoiceoverTake>& takes = s.project.voiceovers;
  ui_kit::Ui row = ui.child(ui_kit::Rect::from_size(ui.cursor(), {width, 28}));
  row.layout(ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center, [&](ui_kit::Ui& r) {
    r.set_spacing({8, 0});
    if (!takes.empty()) {
      const bool all_muted = takes::all_voiceovers_muted(takes);
      auto toggle = ui_kit::KitButton::icon_button(all_muted ? "\uE45A" : "\uE75C",
                                                   std::string(all_muted ? "Unmute " : "Mute ") + "every voiceover take");
      toggle.selected = all_muted;
      toggle.size = ui_kit::ButtonSize::Small;
      if (ui_kit::button_ui(r, std::move(toggle)).clicked) {
        std::vector<std::uint64_t> ids;
        for (const VoiceoverTake& t : takes) ids.push_back(t.id);
        voiceover_lane::set_voiceover_muted(s, ids, !all_muted);
        if (!s.journal.group_open()) s.seal();
      }
      const std::string summary = takes::voiceover_summary(takes);
      const ui_kit::FontChoice font{ui_kit::FontFamily::Proportional, 12};
      const ui_kit::Vec2 size = r.measure_text(summary, font);
      const ui_kit::Rect cell = r.allocate({size.x, 22});
      r.text({cell.min.x, cell.center().y - size.y / 2}, summary, font, secondary);
    }
    auto record = ui_kit::KitButton(takes.empty() ? "Record a voiceover" : "Record")
                      .with_icon("\uE3EE")
                      .with_kind(ui_kit::ButtonKind::Secondary)
                      .with_size(ui_kit::ButtonSize::Large)
                      .with_tooltip("Plays from the playhead after a 3-second countdown; the take lands where you heard it");
    if (ui_kit::button_ui(r, std::move(record)).clicked)
      e.push_effect(EditorEffect::run(EditorCommand::of(CommandTag::RecordVoiceover)));
  }, "voiceover-row");
  (void)ui.allocate({width, 28});
}

}  // namespace palvoro::takes_ui
