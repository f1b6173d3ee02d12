#include <gtest/gtest.h>

#include "compositor/src/audio/music_library.h"
#include "compositor/src/style/audio.h"
#include "editor/src/sidebar/audio_tab.h"
#include "editor/src/state/edits/batch_edits.h"
#include "editor/tests/sidebar/panel_fixture.h"

namespace palvoro {
namespace {

TEST(SoundTabSongs, CaptionsNameBuiltInSongsByTitleAndMoodOtherFilesByName) {
  const auto lofi = music::builtin_song("lofi-desk");
  ASSERT_TRUE(lofi);
  EXPECT_EQ(audio_tab::song_caption(lofi->path()), "Lo-fi Desk · Chill");
  EXPECT_EQ(audio_tab::song_caption("/home/me/tunes/theme.mp3"), "theme.mp3");
  // A file that only looks like a built-in song outside the music folder is
  // named as a file.
  EXPECT_EQ(audio_tab::song_caption("/tmp/lofi-desk.m4a"), "lofi-desk.m4a");
}

TEST(SoundTabSongs, RemovingNamesTheStepAfterHowManySongsThereWere) {
  MusicSettings m;
  music::set_songs(m, {"/a.mp3", "/b.mp3", "/c.mp3"});
  EXPECT_EQ(audio_tab::remove_song(m, 0), "Remove song");
  EXPECT_EQ(music::songs(m), (std::vector<std::filesystem::path>{"/b.mp3", "/c.mp3"}));
  EXPECT_EQ(audio_tab::remove_song(m, 1), "Remove song");
  EXPECT_EQ(audio_tab::remove_song(m, 0), "Remove music");
  EXPECT_TRUE(music::songs(m).empty());
}

TEST(SoundTabNoise, TheSwitchKeepsTheVoiceAndPodcastStays) {
  using P = TrackPreset;
  struct Case {
    P from;
    bool on;
    P to;
  };
  for (const Case& k : {Case{P::None, true, P::Denoise}, Case{P::Denoise, false, P::None}, Case{P::Voice, true, P::NoiseReduction},
                        Case{P::NoiseReduction, false, P::Voice}, Case{P::Podcast, false, P::Podcast},
                        Case{P::Denoise, true, P::Denoise}})
    EXPECT_EQ(audio_tab::with_noise_removal(k.from, k.on), k.to) << int(k.from) << k.on;
}

}  // namespace

namespace test {
namespace {

using SoundTabDrawn = PanelFixture;

TEST_F(SoundTabDrawn, RemovingAndKeepingBackgroundNoiseAreOneStepEach) {
  open_project();
  EditorState& s = *editor.project;
  s.audio_sources = {AudioKind::Microphone, AudioKind::System};
  editor.tab = InspectorTab::Sound;
  frame();
  frame();
  std::size_t steps = s.journal.entries.size();
  std::size_t switches = 0;
  for (const auto& a : host.access_nodes())
    if (a.label == "Remove background noise" && a.role != ui_kit::Role::Label) ++switches;
  EXPECT_EQ(switches, 1u) << "the computer's sound as recorded has no switch";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "sound-tab-noise-switch.png").string()));
  click_control("Remove background noise");
  EXPECT_EQ(s.journal.entries.size(), ++steps);
  EXPECT_EQ(head(), "Remove background noise");
  EXPECT_EQ(edits::track_preset(s, 0), TrackPreset::Denoise);
  click_control("Remove background noise");
  EXPECT_EQ(s.journal.entries.size(), ++steps);
  EXPECT_EQ(head(), "Keep background noise");
  EXPECT_EQ(edits::track_preset(s, 0), TrackPreset::None);
  edits::set_track_preset(s, 0, TrackPreset::Podcast);
  steps = s.journal.entries.size();
  frame();
  click_control("Remove background noise");
  EXPECT_EQ(s.journal.entries.size(), steps) << "the podcast voice always removes noise";
}

}  // namespace
}  // namespace test
}  // namespace palvoro
