#include "editor/src/state/edits/narration_edits.h"

#include <algorithm>

#include "base/src/unicode.h"
#include "editor/src/state/edits/batch_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/look_edits.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::edits {
namespace {

// Commits the list and the slide lengths it leads to as one step.
void commit_fitted(EditorState& s, const std::string& label, std::vector<NarrationClip> clips) {
  {
    EditGroup group(s);
    commit(s, label, ProjectChange::narration(s.project, std::move(clips)));
    refit_slide_lengths(s, label);
  }
  seal_unless_grouped(s);
}

}  // namespace

std::uint64_t add_narration_line(EditorState& s, const std::string& text, const std::string& voice_id,
                                 const std::string& model_id, double t) {
  const TimelineAnchor anchor = timeline::anchor_at(s.live_slices(), t);
  const std::uint64_t id = s.project.next_zoom_id++;
  NarrationClip line;
  line.id = id;
  line.text = std::string(unicode::trim(text));
  line.slide = anchor.slide;
  line.anchor_source_ms = anchor.ms;
  line.voice_id = voice_id;
  line.model_id = model_id;
  auto clips = s.project.narration;
  clips.push_back(std::move(line));
  if (!s.journal.group_open()) s.seal();
  commit_fitted(s, "Add narration", std::move(clips));
  s.select_item(SelectionKind::NarrationClip, id);
  return id;
}

void delete_narration_lines(EditorState& s, std::span<const std::uint64_t> ids) {
  std::vector<NarrationClip> kept;
  for (const auto& c : s.project.narration) {
    if (std::find(ids.begin(), ids.end(), c.id) == ids.end()) kept.push_back(c);
  }
  commit_fitted(s, ids.size() == 1 ? "Delete narration" : "Delete narration lines", std::move(kept));
}

void edit_narration_text(EditorState& s, std::uint64_t id, const std::string& text) {
  const std::string words(unicode::trim(text));
  if (words.empty()) return;
  auto clips = s.project.narration;
  for (auto& c : clips) {
    if (c.id == id) c.text = words;
  }
  commit_fitted(s, "Edit narration", std::move(clips));
}

}  // namespace palvoro::edits

namespace palvoro::narration {

std::optional<std::pair<std::string, std::string>> split_text_at(const NarrationClip& clip, double offset_ms) {
  const std::vector<std::string_view> words = unicode::split_white_space(clip.text);
  const std::size_t n = words.size();
  if (n < 2) return std::nullopt;
  std::size_t index = n;
  const NarrationAudio* audio = clip.current_audio();
  if (audio && audio->words.size() == n) {
    for (std::size_t i = 0; i < n; ++i)
      if (audio->words[i].start_ms >= offset_ms) {
        index = i;
        break;
      }
  } else {
    const double f = std::clamp(offset_ms / std::max(clip.duration_ms(), 1.0), 0.0, 1.0);
    double total = 0;
    for (std::string_view w : words) total += static_cast<double>(unicode::count_scalars(w) + 1);
    double t = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double chars = static_cast<double>(unicode::count_scalars(words[i]));
      if (f <= (chars * 0.5 + t) / total) {
        index = i;
        break;
      }
      t += chars + 1;
    }
  }
  index = std::clamp<std::size_t>(index, 1, n - 1);
  auto join = [&](std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
      if (i > from) out += ' ';
      out += words[i];
    }
    return out;
  };
  return std::pair{join(0, index), join(index, n)};
}

}  // namespace palvoro::narration
