// The background-noise notice: when it shows, what "Remove noise" and
// "Not now" do, and the notice drawn in the Sound tab.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/src/sidebar/noise_notice.h"
#include "editor/src/state/edits/batch_edits.h"
#include "editor/tests/sidebar/panel_fixture.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

// Each measured pair holds the noise level first and the voice level second, in dB. With noise at
// -60, a voice at -30 (30 dB above) still shows the notice while one at -26 (34 dB above) does
// not, so the gap between the two matters as well as the noise itself. A missing measurement or a
// NaN counts as no noise.
TEST(NoiseNotice, ShowsForANoisyVoiceTrackThatKeepsItsNoise) {
  using M = std::optional<std::pair<double, double>>;
  const std::vector<std::string> none, dismissed{"background-noise"};
  struct Case {
    const char* what;
    AudioKind kind;
    TrackPreset preset;
    M measured;
    // Held by reference, so `none` and `dismissed` must be declared before the table and outlive
    // it.
    const std::vector<std::string>& dismissed;
    bool shown;
  } cases[] = {
      {"noisy microphone", AudioKind::Microphone, TrackPreset::Voice, M{{-50, -20}}, none, true},
      {"noisy device", AudioKind::ExternalDevice, TrackPreset::None, M{{-60, -30}}, none, true},
      {"the computer's sound", AudioKind::System, TrackPreset::None, M{{-50, -20}}, none, false},
      {"noise already removed", AudioKind::Microphone, TrackPreset::Podcast, M{{-50, -20}}, none, false},
      {"a quiet room", AudioKind::Microphone, TrackPreset::None, M{{-85, -30}}, none, false},
      {"a voice well over the noise", AudioKind::Microphone, TrackPreset::None, M{{-60, -26}}, none, false},
      {"not measured", AudioKind::Microphone, TrackPreset::None, std::nullopt, none, false},
      {"not a number", AudioKind::Microphone, TrackPreset::None, M{{NAN, -20}}, none, false},
      {"dismissed", AudioKind::Microphone, TrackPreset::None, M{{-50, -20}}, dismissed, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(noise_notice::wanted(c.kind, c.preset, c.measured, c.dismissed), c.shown) << c.what;
  // Presets that already take noise out map to themselves, so applying the fix twice gives the
  // same result as once.
  const std::pair<TrackPreset, TrackPreset> fixes[] = {{TrackPreset::None, TrackPreset::Denoise},
                                                       {TrackPreset::Voice, TrackPreset::NoiseReduction},
                                                       {TrackPreset::Podcast, TrackPreset::Podcast},
                                                       {TrackPreset::Denoise, TrackPreset::Denoise}};
  for (const auto& [from, to] : fixes) EXPECT_EQ(noise_notice::without_noise(from), to);
}

using NoiseNoticeDrawn = PanelFixture;

TEST_F(NoiseNoticeDrawn, RemoveNoiseAndNotNowAreOneStepEach) {
  open_project();
  EditorState& s = *editor.project;
  s.audio_sources = {AudioKind::Microphone};
  // The recording's own levels are read first; these take their place.
  s.wait_for_waveform();
  frame();
  // A hum at about -40 dB with speech 20 dB above it now and then.
  levels::TrackLevels mic;
  mic.kind = AudioKind::Microphone;
  // In each run of 50 values the first 10 are speech at 0.1 and the other 40 are hum at 0.01. As
  // 20·log10 of the level, that is -20 dB and -40 dB, the two figures expected below within half a
  // dB.
  for (int i = 0; i < 1000; ++i) mic.rms.push_back(i % 50 < 10 ? 0.1f : 0.01f);
  mic.peaks = mic.rms;
  s.waveform.tracks = {mic};
  ++s.waveform.generation;
  const auto measured = noise_notice::measure(s, AudioKind::Microphone);
  ASSERT_TRUE(measured);
  EXPECT_NEAR(measured->first, -40, 0.5);
  EXPECT_NEAR(measured->second, -20, 0.5);
  editor.tab = InspectorTab::Sound;
  frame();
  frame();
  // The result is kept and asserted after the picture is written, so a failing run still leaves a
  // picture of the tab.
  const bool shown = in_view("Background noise in your voice") != nullptr;
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "sound-tab-noise.png").string()));
  ASSERT_TRUE(shown) << s.waveform.tracks.size() << " tracks, generation " << s.waveform.generation;
  click_control("Remove noise");
  frame();
  EXPECT_EQ(head(), "Remove background noise");
  EXPECT_EQ(edits::track_preset(s, 0), TrackPreset::Denoise);
  EXPECT_FALSE(node("Background noise in your voice"));
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Background noise removed"), titles.end());

  // Undoing the preset brings the noise back and with it the notice, which "Not now" needs in
  // order to be clicked.
  ASSERT_TRUE(s.undo());
  frame();
  click_control("Not now");
  frame();
  EXPECT_EQ(head(), "Dismiss suggestion");
  EXPECT_EQ(s.project.dismissed_suggestions, std::vector<std::string>{"background-noise"});
  EXPECT_FALSE(node("Background noise in your voice"));
  // The repeated call must add neither a second name to the list nor a step. The single undo below
  // relies on the latter: it has to take back the dismissal itself for the notice to return.
  noise_notice::dismiss(s);
  EXPECT_EQ(s.project.dismissed_suggestions.size(), 1u) << "dismissed once";
  ASSERT_TRUE(s.undo());
  frame();
  EXPECT_TRUE(in_view("Background noise in your voice")) << "undoing brings it back";
}

}  // namespace
}  // namespace palvoro::test
