// The word editor over a 2-hour transcript (18,000 words in 600
// paragraphs) in a 1920×1080 window, scrolled through headless, against the
// anchor of the same frame with no words in the panel; and the frame after a
// word is hidden, which lays the words out again.

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

#include "editor/src/session/editor.h"
#include "editor/src/state/edits/transcript_edits.h"
#include "editor/src/words/word_editor.h"
#include "project/src/document.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro {
namespace {

constexpr double kHour = 3600.0 * 1000;

// Two hours of speech: 600 paragraphs of 30 words, each ending a sentence,
// with a 2.5 s pause between paragraphs.
Transcript two_hours() {
  static const char* vocabulary[] = {"today", "we", "open", "the", "editor", "and", "trim", "a", "clip",
                                     "then", "export", "video", "with", "captions", "for", "everyone"};
  Transcript t;
  t.language = "en";
  double at = 0;
  for (int p = 0; p < 600; ++p) {
    for (int w = 0; w < 30; ++w) {
      Word word;
      word.text = vocabulary[(p * 7 + w) % 16];
      if (w == 29) word.text += ".";
      word.start_ms = at;
      word.end_ms = at + 300;
      at += 380;
      t.words.push_back(std::move(word));
    }
    at += 2500;
  }
  return t;
}

struct Bench {
  explicit Bench(bool with_words) {
    ui_kit::install(host);
    Project p = Project::create("/nonexistent/recording", 2 * kHour, {});
    p.slices = {Slice::source(0, 2 * kHour)};
    LoadedRecording r;
    r.duration_s = 2 * kHour / 1000;
    editor.project.emplace(EditorState::make(std::move(p), std::move(r), Style::defaults(), std::nullopt));
    Transcript t = with_words ? two_hours() : Transcript{};
    t.language = "en";
    editor.project->transcript = std::move(t);
    frame();  // fonts baked, the words laid out once
  }
  void frame() {
    ui_kit::FrameInput in;
    in.time = clock += 1.0 / 60;
    in.screen = {1920, 1080};
    ui_kit::Ui root = host.begin_frame(in);
    transcript_ui::words(transcript_ui::panel_of(editor), root, {{1500, 40}, {1920, 1040}}, editor);
    host.end_frame();
  }
  ui_kit::Host host;
  Editor editor{EditorOptions{}};
  double clock = 1;
};

// The process's processor time so far.
double cpu_ms() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// One frame a step, scrolling 600 points a frame through the whole text.
void scroll_through(benchmark::State& state, bool with_words) {
  Bench b(with_words);
  auto& panel = transcript_ui::panel_of(b.editor);
  double cpu = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    panel.scroll += 600;
    if (panel.scroll > panel.content_height) panel.scroll = 0;
    const double began = cpu_ms();
    b.frame();
    cpu += cpu_ms() - began;
    ++frames;
  }
  state.counters["cpu_ms_per_frame"] = cpu / double(std::max<std::int64_t>(frames, 1));
}

void BM_WordEditorTwoHoursScrolled(benchmark::State& state) { scroll_through(state, true); }
BENCHMARK(BM_WordEditorTwoHoursScrolled)->Unit(benchmark::kMillisecond);

void BM_WordEditorEmptyAnchor(benchmark::State& state) { scroll_through(state, false); }
BENCHMARK(BM_WordEditorEmptyAnchor)->Unit(benchmark::kMillisecond);

// Hiding one word, then the frame that shows it: the relayout's cost.
void BM_WordEditorHideAWord(benchmark::State& state) {
  Bench b(true);
  std::size_t i = 0;
  double cpu = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    const std::size_t word[] = {(i++ * 97) % 18000};
    edits::set_words_hidden(*b.editor.project, word, !b.editor.project->transcript->words[word[0]].hidden);
    const double began = cpu_ms();
    b.frame();
    cpu += cpu_ms() - began;
    ++frames;
  }
  state.counters["cpu_ms_per_frame"] = cpu / double(std::max<std::int64_t>(frames, 1));
}
BENCHMARK(BM_WordEditorHideAWord)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace palvoro
