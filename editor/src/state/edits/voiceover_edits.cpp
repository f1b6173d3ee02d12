#include "editor/src/state/edits/voiceover_edits.h"

#include <algorithm>

#include "editor/src/state/editor_state.h"
#include "editor/src/state/time_labels.h"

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
