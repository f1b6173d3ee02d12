#include "editor/src/sidebar/noise_notice.h"

#include "editor/src/sidebar/audio_tab.h"

#include <algorithm>
#include <array>

#include "compositor/src/audio/denoise.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/state/edits/batch_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/editor_state.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::noise_notice {

std::optional<std::pair<double, double>> measure(const EditorState& s, AudioKind kind) {
  struct Memo {
    const EditorState* state = nullptr;
    std::uint64_t generation = ~std::uint64_t(0);
    AudioKind kind = AudioKind::Microphone;
    std::optional<std::pair<double, double>> measured;
  };
  thread_local Memo memo;
  if (memo.state == &s && memo.generation == s.waveform.generation && memo.kind == kind) return memo.measured;
  std::optional<std::pair<double, double>> measured;
  for (const auto& track : s.waveform.tracks) {
    if (track.kind != kind) continue;
    // The levels come one a 10 ms bin: five make a frame.
    std::vector<std::array<float, 5>> frames(track.rms.size() / 5);
    for (std::size_t i = 0; i < frames.size(); ++i)
      std::copy_n(track.rms.begin() + static_cast<std::ptrdiff_t>(i * 5), 5, frames[i].begin());
    measured = denoise::noise_profile(frames);
    break;
  }
  memo = {&s, s.waveform.generation, kind, measured};
  return measured;
}

bool wanted(AudioKind kind, TrackPreset preset, std::optional<std::pair<double, double>> measured,
            const std::vector<std::string>& dismissed) {
  if (kind == AudioKind::System || edits::removes_noise(preset) || !measured) return false;
  const auto [floor, loud] = *measured;
  if (!(floor > -80) || !(loud - floor < 33)) return false;
  return std::find(dismissed.begin(), dismissed.end(), kSuggestion) == dismissed.end();
}

TrackPreset without_noise(TrackPreset preset) { return audio_tab::with_noise_removal(preset, true); }

void dismiss(EditorState& s) {
  std::vector<std::string> next = s.project.dismissed_suggestions;
  if (std::find(next.begin(), next.end(), kSuggestion) == next.end()) next.emplace_back(kSuggestion);
  std::sort(next.begin(), next.end());
  edits::commit(s, "Dismiss suggestion", ProjectChange::dismissed_suggestions(s.project, std::move(next)));
  edits::seal_unless_grouped(s);
}

void show(ui_kit::Ui& ui, AudioKind kind, EditorState& s, std::vector<EditorEffect>& requests) {
  const auto p = ui_kit::theme(ui);
  ui_kit::wrapped_text(ui,
                       kind == AudioKind::Microphone ? "Background noise in your voice"
                                                     : "Background noise in the phone or tablet sound",
                       ui_kit::font(2, 13), p.text);
  ui_kit::wrapped_text(
      ui,
      std::string(ui_kit::words::in_desktop_words(
          "It sounds like an AC, a fan or hum. Palvoro can take it out on this computer and keep your voice.")),
      ui_kit::font(0, 12), p.text_secondary);
  ui.allocate({1, 6});
  ui.layout(ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center, [&](ui_kit::Ui& row) {
    row.set_spacing({6, 6});
    const unsigned track = static_cast<unsigned>(kind);
    auto remove = ui_kit::KitButton("Remove noise").with_icon(segmented::icon_glyph(0xE6A2));
    if (ui_kit::button_ui(row, std::move(remove)).clicked) {
      edits::set_track_preset(s, track, without_noise(edits::track_preset(s, track)));
      requests.push_back(EditorEffect::edit_notice("Background noise removed"));
    }
    if (ui_kit::button_ui(row, ui_kit::KitButton("Not now")).clicked) dismiss(s);
  });
}

}  // namespace palvoro::noise_notice
