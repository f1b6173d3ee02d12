// Recording a voiceover: the countdown and pill's numbers, the pacer on a
// fake clock over a timeline with slides, a take placed and cut at slide
// joins in one undo step, and the recorder's phases with a scripted
// microphone writing a real WAV into the project.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "editor/src/recording/pacer.h"
#include "editor/src/recording/voiceover_recorder.h"
#include "editor/src/state/edits/voiceover_take.h"
#include "editor/src/recording/voiceover_ui.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "project/src/wav.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro {
namespace {

TEST(VoiceoverUi, CountdownPillAndLabelNumbers) {
  struct Countdown {
    double remaining;
    unsigned long digit;
    double arc;
  };
  for (const Countdown& c : {Countdown{2.4, 3, 0.4}, Countdown{0.01, 1, 0.01}, Countdown{3.0, 3, 0}, Countdown{-1, 1, 0}}) {
    EXPECT_EQ(voiceover_ui::countdown_number(c.remaining), c.digit) << c.remaining;
    EXPECT_NEAR(voiceover_ui::countdown_arc(c.remaining), c.arc, 1e-9) << c.remaining;
  }
  EXPECT_EQ(voiceover_ui::elapsed_text(83.456), "1:23.45");
  EXPECT_EQ(voiceover_ui::elapsed_text(-2), "0:00.00");
  EXPECT_EQ(audio_ui::take_time_label(83456), "1:23.45");
  EXPECT_DOUBLE_EQ(voiceover_ui::level_fill(1.0f), 1);
  EXPECT_NEAR(voiceover_ui::level_fill(0.001f), 0, 1e-6);  // -60 dB
  EXPECT_NEAR(voiceover_ui::level_fill(0.1f), 2.0 / 3, 1e-6);
  EXPECT_DOUBLE_EQ(voiceover_ui::level_fill(std::nanf("")), 0);
}

// 0–4 s recording, slide 7 (4–7 s), 4–8 s recording (7–11 s), slide 8
// (11–14 s), then 8–10 s recording: 16 s in all.
class VoiceoverTest : public test::EditFixture {
 protected:
  void SetUp() override {
    Project p = test::project_with(10000);
    SlideItem a, b;
    a.id = 7;
    b.id = 8;
    p.slides = {a, b};
    Slice s7, s8;
    s7.slide = SlideRef{7, 3000, false};
    s8.slide = SlideRef{8, 3000, false};
    p.slices = {Slice::source(0, 4000), s7, Slice::source(4000, 8000), s8, Slice::source(8000, 10000)};
    open(p);
    ui_kit::install(host);
  }

  RecordingPacer pacer() {
    return RecordingPacer(s, s.length_ms(), [this] { return clock_s; });
  }
  // One pacer frame `dt` seconds on, with the playhead at `at`.
  void step(RecordingPacer& pc, double at, float level, bool arrow = false, double dt = 1.0 / 30) {
    clock_s += dt;
    s.playhead_ms = at;
    effects.clear();
    pc.update(s, true, level, arrow, playing, s.length_ms(), effects);
    for (const EditorEffect& e : effects)
      if (e.kind == EffectKind::RunCommand) playing = !playing;
  }
  double slide_ms(std::uint64_t id) {
    for (const Slice& x : s.project.slices)
      if (x.is_slide() && x.slide->id == id) return x.slide->len_ms;
    return 0;
  }

  ui_kit::Host host;
  double clock_s = 100;
  bool playing = true;
  std::vector<EditorEffect> effects;
};

TEST_F(VoiceoverTest, TalkingThroughASlideEndHoldsItUntilAQuietMoment) {
  RecordingPacer pc = pacer();
  step(pc, 6800, 0.5f);
  step(pc, 6950, 0.5f);  // within 80 ms of the end: held
  ASSERT_TRUE(pc.holding());
  EXPECT_FALSE(playing);
  EXPECT_DOUBLE_EQ(s.playhead_ms, 6999);
  for (int i = 0; i < 30; ++i) step(pc, s.playhead_ms, 0.5f);  // a second of talking keeps it
  ASSERT_TRUE(pc.holding());
  for (int i = 0; i < 30 && pc.holding(); ++i) step(pc, s.playhead_ms, 0.0f);  // quiet for 0.9 s lets go
  EXPECT_FALSE(pc.holding());
  EXPECT_TRUE(playing);
  EXPECT_DOUBLE_EQ(s.playhead_ms, 7000);
  const auto waits = pc.into_waits();
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0].slide_id, 7u);
  EXPECT_NEAR(waits[0].extra_ms, 1900, 80);  // about 1 s talking + 0.9 s quiet, less the 50 ms before the end

  // Silence at the end of the slide lets playback run on.
  RecordingPacer quiet = pacer();
  clock_s += 10;
  step(quiet, 6800, 0);
  step(quiet, 6960, 0);
  step(quiet, 7010, 0);
  EXPECT_FALSE(quiet.holding());
  EXPECT_TRUE(quiet.into_waits().empty());
}

TEST_F(VoiceoverTest, TheArrowCutsASlideShortButOnlyAfterItsFirstSecond) {
  RecordingPacer pc = pacer();
  step(pc, 4500, 0, true);  // half a second in: the press waits
  EXPECT_DOUBLE_EQ(s.playhead_ms, 4500);
  step(pc, 5100, 0);
  EXPECT_DOUBLE_EQ(s.playhead_ms, 7000);  // cut at 5.1 s, on to the next part
  const auto waits = pc.into_waits();
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_DOUBLE_EQ(waits[0].extra_ms, -1900);

  // A fixed-length slide, and the last slide, are never held or cut.
  s.project.slides[0].fixed_length = true;
  RecordingPacer fixed = pacer();
  step(fixed, 5500, 0.5f, true);
  step(fixed, 6960, 0.5f);
  EXPECT_FALSE(fixed.holding());
  EXPECT_TRUE(fixed.into_waits().empty());
}

TEST_F(VoiceoverTest, ADeckPageWaitsForTheKeyAndIsCutWhereTheRecordingStops) {
  s.project.slides[0].template_ = SlideTemplate::Page;
  EXPECT_EQ(deck_page_hint(s, s.length_ms()), std::nullopt);
  s.playhead_ms = 5000;
  EXPECT_EQ(*deck_page_hint(s, s.length_ms()), "Page 1 of 1 \u00B7 \u2192 next page");

  RecordingPacer pc = pacer();
  step(pc, 6950, 0);  // silent, yet a page holds
  ASSERT_TRUE(pc.holding());
  for (int i = 0; i < 60; ++i) step(pc, s.playhead_ms, 0);
  EXPECT_TRUE(pc.holding());
  step(pc, s.playhead_ms, 0, true);
  EXPECT_FALSE(pc.holding());
  EXPECT_DOUBLE_EQ(s.playhead_ms, 7000);

  // Stopping halfway through a page cuts it there.
  s.playhead_ms = 5400;
  RecordingPacer stop = pacer();
  step(stop, 5500, 0);
  EXPECT_DOUBLE_EQ(stop.take_end_ms(s), 5500);
  const auto waits = stop.into_waits();
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_DOUBLE_EQ(waits[0].extra_ms, -1500);
}

TEST_F(VoiceoverTest, ATakeOverSlidesIsCutAtTheirJoinsInOneStep) {
  const std::size_t before = steps();
  // Recorded from 3.5 s to 12.5 s, the first sample 200 ms before the
  // playback started; slide 7 waited 1 s.
  const std::vector<voiceover_record::SlideWait> waits = {{7, 1000}};
  ASSERT_TRUE(voiceover_record::add_take(s, "take-1-1.wav", 10200, 3300, 3500, waits, true));
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(head_label(), "Record voiceover");
  EXPECT_DOUBLE_EQ(slide_ms(7), 4000);
  // Cut at the joins at 4 s, 8 s and 12 s (after the wait); it ends at 13.5 s.
  std::vector<VoiceoverTake> parts = s.project.voiceovers;
  std::sort(parts.begin(), parts.end(), [&](const VoiceoverTake& a, const VoiceoverTake& b) {
    return a.output_start_ms(s.project.slices) < b.output_start_ms(s.project.slices);
  });
  struct Part {
    double start, trim, length;
    std::optional<std::uint64_t> slide;
  };
  const Part want[] = {{3500, 200, 500, std::nullopt},  // the lead-in trimmed off
                       {4000, 700, 4000, 7},
                       {8000, 4700, 4000, std::nullopt},
                       {12000, 8700, 1500, 8}};
  ASSERT_EQ(parts.size(), std::size(want));
  for (std::size_t i = 0; i < parts.size(); ++i) {
    EXPECT_DOUBLE_EQ(parts[i].output_start_ms(s.project.slices).value_or(-1), want[i].start) << i;
    EXPECT_DOUBLE_EQ(parts[i].trim_start_ms, want[i].trim) << i;
    EXPECT_DOUBLE_EQ(parts[i].duration_ms, want[i].length) << i;
    EXPECT_EQ(parts[i].slide, want[i].slide) << i;
    EXPECT_EQ(parts[i].page_only, want[i].slide.has_value()) << i;
  }
  EXPECT_EQ(s.selected.kind, SelectionKind::VoiceoverTake);
  EXPECT_TRUE(s.undo());
  EXPECT_TRUE(s.project.voiceovers.empty());
  EXPECT_DOUBLE_EQ(slide_ms(7), 3000);

  // All lead-in, or starting at the very end, is refused and changes nothing.
  EXPECT_FALSE(voiceover_record::add_take(s, "take-1-2.wav", 300, 1000, 1250, {}, true));
  EXPECT_FALSE(voiceover_record::add_take(s, "take-1-3.wav", 3000, 16000, 16000, {}, true));
  EXPECT_TRUE(s.project.voiceovers.empty());
}

TEST_F(VoiceoverTest, ACutBetweenTwoRecordedClipsIsNoJoin) {
  open(test::project_with(6000, {Slice::source(0, 3000), Slice::source(3500, 6000)}));
  ASSERT_TRUE(voiceover_record::add_take(s, "take-1-1.wav", 4000, 1000, 1000, {}, true));
  ASSERT_EQ(s.project.voiceovers.size(), 1u);
  EXPECT_DOUBLE_EQ(s.project.voiceovers[0].duration_ms, 4000);
  EXPECT_FALSE(s.project.voiceovers[0].page_only);
}

// A microphone that "hears" a set number of samples.
class ScriptedMic final : public audio_ui::MicInput {
 public:
  explicit ScriptedMic(std::size_t samples, std::optional<double> first) : samples_(samples), first_(first) {}
  float level() const override { return 0.3f; }
  bool is_stalled() const override { return false; }
  std::optional<double> status() const override { return first_; }
  voiceover::Take stop() override {
    voiceover::Take t;
    t.samples.assign(samples_, 0.25f);
    return t;
  }

 private:
  std::size_t samples_;
  std::optional<double> first_;
};

class RecorderTest : public VoiceoverTest {
 protected:
  void SetUp() override {
    VoiceoverTest::SetUp();
    st.clock = [this] { return clock_s; };
    st.wall_ms = [] { return 1000.0; };
  }
  void use_mic(std::size_t samples) {
    st.start_microphone = [this, samples]() -> Result<std::unique_ptr<audio_ui::MicInput>> {
      return std::unique_ptr<audio_ui::MicInput>(std::make_unique<ScriptedMic>(samples, clock_s));
    };
  }
  void frame(double dt, bool escape = false) {
    clock_s += dt;
    ui_kit::FrameInput in;
    in.time = clock_s;
    in.screen = {1280, 720};
    if (escape) {
      ui_kit::KeyPress k{};
      k.key = ui_kit::Key::Escape;
      in.keys.push_back(k);
    }
    effects.clear();
    ui_kit::Ui ui = host.begin_frame(in);
    audio_ui::show(st, ui, s, {}, playing, effects);
    host.end_frame();
    for (const EditorEffect& e : effects)
      if (e.kind == EffectKind::RunCommand) playing = !playing;
  }
  bool said(const std::string& title) const {
    for (const EditorEffect& e : effects)
      if (e.title == title) return true;
    return false;
  }
  audio_ui::AudioUiState st;
};

TEST_F(RecorderTest, EscapeCancelsTheCountdownOrDiscardsTheTake) {
  playing = false;
  use_mic(48000);
  audio_ui::begin_countdown(st, playing, effects);
  frame(1);
  EXPECT_TRUE(audio_ui::busy(st));
  frame(0.1, true);
  EXPECT_TRUE(said("Voiceover cancelled"));
  EXPECT_FALSE(audio_ui::busy(st));

  audio_ui::begin_countdown(st, playing, effects);
  frame(3.1);  // the countdown ends: recording, playback started
  EXPECT_TRUE(std::holds_alternative<audio_ui::Recording>(st.recorder));
  EXPECT_TRUE(playing);
  frame(0.5);
  frame(0.1, true);
  EXPECT_TRUE(said("Voiceover discarded"));
  EXPECT_FALSE(std::filesystem::exists(*s.folder / "voiceover"));
}

TEST_F(RecorderTest, PausingAfterTheStartSavesTheTakeWhereItWasSpoken) {
  s.playhead_ms = 1000;
  playing = false;
  use_mic(48000 * 2);  // two seconds heard
  audio_ui::begin_countdown(st, playing, effects);
  frame(3.1);
  for (int i = 0; i < 30; ++i) {
    s.playhead_ms += 1000.0 / 30;
    frame(1.0 / 30);
  }
  playing = false;  // the person pauses
  frame(1.0 / 30);
  EXPECT_FALSE(audio_ui::busy(st));
  ASSERT_TRUE(said("Recorded a voiceover take at 0:01.00"));
  ASSERT_EQ(s.project.voiceovers.size(), 1u);
  const VoiceoverTake& take = s.project.voiceovers.front();
  EXPECT_EQ(take.file, "take-1000-1.wav");
  EXPECT_NEAR(take.output_start_ms(s.project.slices).value_or(-1), 1000, 1);
  auto wav = narration::read_wav(*s.folder / "voiceover" / take.file);
  ASSERT_TRUE(wav) << wav.error().to_string();
  EXPECT_EQ(wav->sample_rate, 48000u);
  EXPECT_EQ(wav->samples.size(), 96000u);

  // A tenth of a second is too short: no file.
  use_mic(4800);
  audio_ui::begin_countdown(st, playing, effects);
  frame(3.1);
  frame(0.05);
  frame(0.1, true);
  audio_ui::begin_countdown(st, playing, effects);
  frame(3.1);
  playing = false;
  frame(0.4);
  EXPECT_TRUE(said("Nothing was recorded (the take was too short)"));
  EXPECT_EQ(s.project.voiceovers.size(), 1u);
}

}  // namespace
}  // namespace palvoro
