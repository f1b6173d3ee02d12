// Waveforms of a real recording through the levels cache: bars stand only
// where the tone plays, follow cuts and speed, lie flat when muted, and a
// scroll computes only the chunks that came into view.
#include <gtest/gtest.h>

#include <cstdlib>

#include "compositor/src/audio/levels.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/timeline/wave.h"
#include "project/src/document.h"
#include "project/src/slides/placement.h"
#include "editor/tests/timeline/timeline_recording.h"

namespace palvoro::timeline {
namespace {

class Waveforms : public test::TempDirTest {
 protected:
  void SetUp() override {
    cache_ = std::make_unique<test::ScopedEnv>("PALVORO_CACHE_DIR", (dir() / "cache").string());
    if (!test::write_tone_recording(dir() / "rec")) GTEST_SKIP() << "FFmpeg made no tone";
    auto levels = levels::load_or_measure(dir() / "rec", std::vector<double>{test::kToneRecordingSeconds});
    ASSERT_TRUE(levels) << levels.error().to_string();
    ASSERT_EQ(levels->size(), 1u);
    state.waveform = WaveformLevels{std::move(*levels), 1};
  }

  // Every bar's half height of the microphone, left to right, with the
  // view fitted over `slices` at 1000 px.
  std::vector<float> bars(std::vector<Slice> slices, bool muted = false, double volume = 1) {
    state.project.slices = std::move(slices);
    model.slices = state.project.slices;
    model.placed = placed_slices(model.slices);
    model.total_ms = total_ms(model.slices);
    ++model.slice_stamp;
    view.step(0, 1014, model.total_ms, 0);
    const ui_kit::Rect band{{view.x_of(0), 0}, {view.x_of(model.total_ms), 40}};
    auto mesh = track_shape(cache, state, model, view, 0, band, band, {255, 255, 255, 255}, volume, muted, {});
    EXPECT_TRUE(mesh);
    std::vector<float> out;
    if (!mesh) return out;
    for (std::size_t i = 0; i + 3 < (*mesh)->vertices.size(); i += 4)
      out.push_back(((*mesh)->vertices[i + 2].pos.y - (*mesh)->vertices[i].pos.y) / 2);
    return out;
  }
  static float max_of(const std::vector<float>& v, double from, double to) {
    float m = 0;
    const auto a = static_cast<std::size_t>(from * static_cast<double>(v.size()));
    const auto b = static_cast<std::size_t>(to * static_cast<double>(v.size()));
    for (std::size_t i = a; i < b && i < v.size(); ++i) m = std::max(m, v[i]);
    return m;
  }

  std::unique_ptr<test::ScopedEnv> cache_;
  EditorState state;
  TimelineModel model;
  Viewport view;
  WaveCache cache;
};

TEST_F(Waveforms, BarsStandOnlyWhereTheToneIsAndFollowTheEdit) {
  const auto whole = bars({Slice::source(0, 4000)});
  ASSERT_GT(whole.size(), 100u);
  EXPECT_LE(max_of(whole, 0.02, 0.48), 0.75f);  // silence: the flat line
  EXPECT_GT(max_of(whole, 0.52, 0.98), 10.f);
  // The tone's half cut out: nothing but the flat line remains.
  EXPECT_LE(max_of(bars({Slice::source(0, 1900)}), 0.02, 0.98), 0.75f);
  // Silence, then the tone at 2×: the tone fills the last third.
  Slice fast = Slice::source(2000, 4000);
  fast.time_scale = 0.5;
  const auto sped = bars({Slice::source(0, 2000), fast});
  EXPECT_LE(max_of(sped, 0.02, 0.64), 0.75f);
  EXPECT_GT(max_of(sped, 0.70, 0.98), 10.f);
  // A slide or a hold placed where the tone begins plays none of it: flat
  // under the card, the tone again once the recording resumes.
  for (bool hold : {false, true}) {
    Slice card = slides::slide_slice(7, 2000, 2000);
    card.slide->hold = hold;
    const auto with_card = bars({Slice::source(0, 2000), card, Slice::source(2000, 4000)});
    EXPECT_LE(max_of(with_card, 0.36, 0.64), 0.75f) << (hold ? "hold" : "slide");
    EXPECT_GT(max_of(with_card, 0.72, 0.98), 10.f) << (hold ? "hold" : "slide");
  }
  // Muted: every bar is the 1.5 px line.
  const auto muted = bars({Slice::source(0, 4000)}, true);
  EXPECT_LE(max_of(muted, 0, 1), 0.75f);
  // Played faster than 2×, the sound shows at a fifth of its volume.
  Slice faster = Slice::source(2000, 4000);
  faster.time_scale = 0.4;
  EXPECT_LT(max_of(bars({faster}), 0.1, 0.9), max_of(bars({Slice::source(2000, 4000)}), 0.1, 0.9) * 0.7f);
}

TEST_F(Waveforms, AScrollComputesOnlyTheChunksThatCameIntoView) {
  bars({Slice::source(0, 4000)});
  view.zoom_by_at_once(view.max_scale() / view.px_per_ms, view.left);  // zoomed in: many chunks across the edit
  const ui_kit::Rect band{{view.x_of(0), 0}, {view.x_of(model.total_ms), 40}};
  const ui_kit::Rect shown{{view.left - 14, 0}, {view.left + view.width, 40}};
  auto draw = [&] { return track_shape(cache, state, model, view, 0, band, shown, {255, 255, 255, 255}, 1, false, {}); };
  ASSERT_TRUE(draw());
  const std::uint64_t first = cache.chunks_computed;
  EXPECT_TRUE(draw());
  EXPECT_EQ(cache.chunks_computed, first);  // the same frame again: the mesh is reused
  view.edge_scroll(view.width);              // one screen on
  const ui_kit::Rect band2{{view.x_of(0), 0}, {view.x_of(model.total_ms), 40}};
  ASSERT_TRUE(track_shape(cache, state, model, view, 0, band2, shown, {255, 255, 255, 255}, 1, false, {}));
  const std::uint64_t after = cache.chunks_computed;
  EXPECT_GT(after, first);
  EXPECT_LE(after - first, first + 1);  // only what came into view
  EXPECT_FALSE(track_shape(cache, state, model, view, 1, band2, shown, {}, 1, false, {}));  // no such track
}

}  // namespace
}  // namespace palvoro::timeline

namespace palvoro::test {
namespace {

// Not a check: writes a project over the tone recording (with a zoom, a blur
// and a voiced narration line) into the videos folder named by
// PALVORO_TIMELINE_DEMO, for looking at the timeline in the program by hand.
TEST(TimelineDemo, DISABLED_WritesAProjectToOpenInTheProgram) {
  const char* where = std::getenv("PALVORO_TIMELINE_DEMO");
  if (!where) GTEST_SKIP() << "PALVORO_TIMELINE_DEMO names no folder";
  const std::filesystem::path videos = where;
  const std::filesystem::path rec = videos / "Timeline demo recording";
  ASSERT_TRUE(write_tone_recording(rec, 1280, 720));
  Project p = Project::create(rec, kToneRecordingSeconds * 1000, {});
  // A zoom, a blur and a voiced narration line (its words caption it).
  ZoomItem z;
  z.id = 1;
  z.source_start_ms = 500;
  z.source_end_ms = 1800;
  p.zooms = {z};
  p.next_zoom_id = 2;
  Mask m;
  m.id = 1;
  m.source_start_ms = 2200;
  m.source_end_ms = 3600;
  p.masks = {m};
  NarrationClip n;
  n.id = 1;
  n.text = "Open the settings.";
  n.anchor_source_ms = 600;
  n.audio = NarrationAudio{n.audio_key(), 1500, {{"Open", 0, 400}, {"the", 400, 700}, {"settings.", 700, 1500}}};
  p.narration = {n};
  ASSERT_TRUE(Project::save(p, videos / "Timeline demo.palvoro"));
}

}  // namespace
}  // namespace palvoro::test
