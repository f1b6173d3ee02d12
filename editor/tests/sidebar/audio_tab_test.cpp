#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>

#include "compositor/src/audio/music_library.h"
#include "compositor/src/style/audio.h"
#include "editor/src/sidebar/audio_tab.h"
#include "editor/src/timeline/music_lane.h"
#include "editor/src/common/song_lengths.h"
#include "editor/src/state/edits/batch_edits.h"
#include "base/src/waits.h"
#include "base/testing/testing.h"
#include "editor/tests/sidebar/panel_fixture.h"
#include "ui-kit/testing/raster.h"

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

TEST(SoundTabSongs, AProjectsOwnCopyOfABuiltInSongIsNamedByItsTitle) {
  const auto song = music::builtin_song("bright-start");
  ASSERT_TRUE(song);
  test::TempDir dir;
  const auto assets = dir / "assets";
  std::filesystem::create_directories(assets);
  const auto bytes = song->file();
  test::write_text(assets / "bright-start.m4a", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  EXPECT_EQ(audio_tab::song_caption(assets / "bright-start.m4a"), "Bright Start · Upbeat");
  // The timeline's Music lane names it alike.
  EXPECT_EQ(timeline::music_lane::song_title(assets / "bright-start.m4a"), "Bright Start");
  // The same name over other bytes is some other file.
  test::write_text(assets / "sunny-loop.m4a", "not that song");
  EXPECT_EQ(audio_tab::song_caption(assets / "sunny-loop.m4a"), "sunny-loop.m4a");
}

TEST(SoundTabMusic, TheSliderScaleIsThePeakOfTheMusicLine) {
  const VolumeLine music{VolumeTrack::Music, {{0, 0.5}, {1000, 2.0}, {2000, 1.2}}};
  const VolumeLine mic{VolumeTrack::Microphone, {{0, 1.8}}};
  const VolumeLine silent{VolumeTrack::Music, {{0, 0}, {1000, 0}}};
  struct Case {
    const char* name;
    std::vector<VolumeLine> lines;
    double scale;
  } cases[] = {
      {"no line", {}, 1.0},
      {"the music peaks at 2", {mic, music}, 2.0},
      {"another track's line", {mic}, 1.0},
      {"a silent line", {silent}, 1.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(audio_tab::music_level_scale(c.lines), c.scale) << c.name;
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

// Counts the players' wake-ups so a test waits on them.
struct Wakes {
  std::mutex m;
  std::condition_variable cv;
  int count = 0;
  std::function<void()> waker() {
    return [this] {
      std::lock_guard l(m);
      ++count;
      cv.notify_all();
    };
  }
  void wait_for(int n) {
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [&] { return count >= n; }));
  }
};

TEST(SamplePlayer, OneSampleAtATimeTogglingAndOvertaking) {
  voice_sample::SamplePlayer player;
  Wakes wakes;
  // A sample that plays until it is no longer the current one.
  const voice_sample::PlaySamples hold = [](std::span<const float>, const std::function<bool()>& current) -> Status {
    while (current()) std::this_thread::yield();
    return {};
  };
  const voice_sample::SampleSource quiet = [] { return Result<std::vector<float>>(std::vector<float>(96, 0.0f)); };
  voice_sample::toggle(player, "a", quiet, wakes.waker(), hold);
  EXPECT_TRUE(voice_sample::is_playing(player, "a"));
  voice_sample::toggle(player, "b", quiet, wakes.waker(), hold);
  wakes.wait_for(1);
  EXPECT_TRUE(voice_sample::is_playing(player, "b")) << "the overtaken thread left the new key alone";
  EXPECT_FALSE(voice_sample::is_playing(player, "a"));
  voice_sample::toggle(player, "b", quiet, wakes.waker(), hold);
  wakes.wait_for(2);
  EXPECT_FALSE(voice_sample::is_playing(player, "b")) << "the same key again stops it";

  const voice_sample::SampleSource broken = [] { return Result<std::vector<float>>(fail("decoding x.m4a: damaged")); };
  voice_sample::toggle(player, "c", broken, wakes.waker(), hold);
  wakes.wait_for(3);
  EXPECT_FALSE(voice_sample::is_playing(player, "c"));
  {
    std::lock_guard lock(player.state->mutex);
    ASSERT_TRUE(player.state->error);
    EXPECT_EQ(*player.state->error, "decoding x.m4a: damaged");
  }
  // A failure after a newer start is not reported.
  const voice_sample::PlaySamples slow_fail = [](std::span<const float>, const std::function<bool()>& current) -> Status {
    while (current()) std::this_thread::yield();
    return fail("output gone");
  };
  voice_sample::toggle(player, "d", quiet, wakes.waker(), slow_fail);
  voice_sample::toggle(player, "e", quiet, wakes.waker(), hold);
  wakes.wait_for(4);
  {
    std::lock_guard lock(player.state->mutex);
    EXPECT_FALSE(player.state->error);
    EXPECT_EQ(player.state->playing_key, "e");
  }
  voice_sample::stop(player);
  wakes.wait_for(5);
  EXPECT_FALSE(voice_sample::is_playing(player, "e"));
}

// Samples that cannot stop at once (still being read, say) are overtaken
// and then let go with their player inside a frame: a wait for any of them
// there would end this checked test program.
TEST(SamplePlayer, OvertakenSamplesAndAPlayerThatGoesAreNeverWaitedFor) {
  test::ScopedEnv checked("PALVORO_WINDOW_WAITS", "fail");
  std::promise<void> let_go;
  const std::shared_future<void> held = let_go.get_future().share();
  auto ended = std::make_shared<std::atomic<int>>(0);
  const voice_sample::PlaySamples deaf = [held, ended](std::span<const float>, const std::function<bool()>&) -> Status {
    held.wait();
    ++*ended;
    return {};
  };
  const voice_sample::SampleSource quiet = [] { return Result<std::vector<float>>(std::vector<float>(96, 0.0f)); };
  auto player = std::make_unique<voice_sample::SamplePlayer>();
  waits::enter_frame();
  for (const char* key : {"a", "b", "c", "d", "e", "f"}) voice_sample::toggle(*player, key, quiet, {}, deaf);
  EXPECT_TRUE(voice_sample::is_playing(*player, "f"));
  player.reset();
  waits::leave_frame();
  EXPECT_EQ(*ended, 0) << "each sample still plays behind the window";
  let_go.set_value();
  EXPECT_TRUE(test::eventually([&] { return *ended == 6; }, std::chrono::minutes(1)));
}

TEST(SamplePlayer, ASamplePlaysToItsEndOnTheSoundOutput) {
  voice_sample::SamplePlayer player;
  Wakes wakes;
  // A fifth of a second of a 440 Hz tone.
  std::vector<float> tone(48000 / 5 * 2);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.2f * float(std::sin(2 * 3.14159265 * 440 * double(i / 2) / 48000));
  voice_sample::toggle(player, "tone", [tone] { return Result<std::vector<float>>(tone); }, wakes.waker());
  wakes.wait_for(1);
  std::lock_guard lock(player.state->mutex);
  EXPECT_FALSE(player.state->playing_key) << "the end of the sample clears the key";
  EXPECT_FALSE(player.state->error) << *player.state->error;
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

// A song's row in the music library: a list item that is not one of the
// timeline's clips, which readers also meet as list items.
bool is_song_row(const ui_kit::AccessNode& a) {
  if (a.role != ui_kit::Role::ListItem) return false;
  for (std::string_view clip : {"Clip ", "Hold", "Slide"})
    if (a.label.rfind(clip, 0) == 0) return false;
  return true;
}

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

// A recording without sound says so where its tracks would be.
TEST_F(SoundTabDrawn, ARecordingWithoutSoundSaysSoWhereItsTracksWouldBe) {
  open_project();
  EditorState& s = *editor.project;
  editor.tab = InspectorTab::Sound;
  const auto drawn = [&](std::string_view text) {
    for (const ui_kit::Shape& shape : host.shapes())
      if (shape.kind == ui_kit::ShapeKind::Text && shape.text.find(text) != std::string::npos) return true;
    return false;
  };
  s.audio_sources.clear();
  frame();
  frame();
  EXPECT_TRUE(drawn("This recording has no sound of its own."));
  s.audio_sources = {AudioKind::Microphone};
  frame();
  frame();
  EXPECT_FALSE(drawn("This recording has no sound of its own."));
  EXPECT_TRUE(drawn("Your voice"));
}

// "Overall volume" picked in the command palette opens the Sound tab's
// "More settings" at its "Overall" group; the loudness rows show only while
// the loudness is evened, the music rows only once a song is chosen.
TEST_F(SoundTabDrawn, OverallVolumeFromThePaletteLeadsToTheSoundTabsMoreSettings) {
  open_project();
  EditorState& s = *editor.project;
  frame();
  ui_kit::FrameInput open;
  open.keys = {ui_kit::KeyPress{ui_kit::Key::K, false, true}};
  frame(open);
  ASSERT_TRUE(editor.palette.open);
  ui_kit::FrameInput typed;
  typed.text = "overall volume";
  frame(typed);
  ui_kit::FrameInput enter;
  enter.keys = {ui_kit::KeyPress{ui_kit::Key::Enter}};
  frame(enter);
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(editor.tab, InspectorTab::Sound);
  const auto* overall = scrolled_to("Overall");
  ASSERT_TRUE(overall) << "the group the palette names";
  click(overall->rect.center());
  frame();
  ASSERT_TRUE(scrolled_to("Even loudness"));
  EXPECT_TRUE(node("Volume"));
  EXPECT_TRUE(node("Target"));
  EXPECT_TRUE(node("Ceiling"));
  EXPECT_FALSE(node("Music details")) << "no song chosen";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "sound-more-settings.png").string()));

  const std::size_t steps = s.journal.entries.size();
  click_control("Even loudness");
  frame();
  EXPECT_EQ(s.journal.entries.size(), steps + 1);
  EXPECT_EQ(head(), "Even loudness");
  EXPECT_FALSE(s.style.audio.normalize);
  EXPECT_FALSE(node("Target"));
  EXPECT_FALSE(node("Ceiling"));

  // A song brings its fades and, while it ducks, how much softer it gets.
  Style with_song = s.style;
  with_song.audio.music.path = "/music/song.mp3";
  s.set_style(with_song, "Music");
  s.seal();
  frame();
  const auto* music = scrolled_to("Music details");
  ASSERT_TRUE(music);
  click(music->rect.center());
  frame();
  EXPECT_TRUE(scrolled_to("Fade out"));
  EXPECT_TRUE(node("Fade in"));
  EXPECT_TRUE(node("Softer by"));
}

// The music library: tracks grouped by mood under headings, a mood chip
// that leaves one mood without a heading, the current song's row selected,
// and a replaced song named as such.
TEST_F(SoundTabDrawn, TheMusicLibraryListsTracksByMoodAndReplacesASong) {
  ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
  open_project();
  EditorState& s = *editor.project;
  editor.tab = InspectorTab::Sound;
  frame();
  click_control("Add music");
  auto count = [&](ui_kit::Role role, std::initializer_list<std::string_view> among) {
    std::size_t n = 0;
    for (const auto& a : host.access_nodes())
      if (a.role == role && (role != ui_kit::Role::ListItem || is_song_row(a)) &&
          (among.size() == 0 || std::find(among.begin(), among.end(), a.label) != among.end()))
        ++n;
    return n;
  };
  EXPECT_EQ(count(ui_kit::Role::ListItem, {}), 20u);
  EXPECT_EQ(count(ui_kit::Role::Label, {"Upbeat", "Chill", "Focus", "Cinematic", "Ambient"}), 5u);
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "sound-tab-music-library.png").string()));
  click_control("Focus");
  EXPECT_EQ(count(ui_kit::Role::ListItem, {}), 4u);
  EXPECT_EQ(count(ui_kit::Role::Label, {"Upbeat", "Chill", "Focus", "Cinematic", "Ambient"}), 0u);
  const ui_kit::AccessNode* first = nullptr;
  for (const auto& a : host.access_nodes())
    if (is_song_row(a) && !first) first = &a;
  ASSERT_TRUE(first);
  const std::string chosen = first->label;
  click_control(chosen);
  EXPECT_EQ(head(), "Add a song");
  ASSERT_TRUE(s.style.audio.music.path);

  // Open again for that song: its row is the selected one, the filter is
  // as it was left, and another track replaces it.
  frame();
  const ui_kit::AccessNode* song_row = nullptr;
  for (const auto& a : host.access_nodes())
    if (a.role == ui_kit::Role::Button && a.label.rfind(chosen + " \u00b7 ", 0) == 0) song_row = &a;
  ASSERT_TRUE(song_row) << "no row for the chosen song";
  click(song_row->rect.center());
  frame();
  const ui_kit::AccessNode* current = nullptr;
  std::string other;
  for (const auto& a : host.access_nodes()) {
    if (!is_song_row(a)) continue;
    if (a.selected) current = &a;
    else if (other.empty()) other = a.label;
  }
  ASSERT_TRUE(current) << "no row is the current song's";
  EXPECT_EQ(current->label, chosen);
  EXPECT_EQ(count(ui_kit::Role::ListItem, {}), 4u) << "the mood filter stays";
  ASSERT_FALSE(other.empty());
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "sound-tab-music-library-focus.png").string()));
  click_control(other);
  EXPECT_EQ(head(), "Background music");
}

// A track that cannot be written to the music folder changes nothing and
// says why under the list.
TEST_F(SoundTabDrawn, ATrackThatCannotBeAddedSaysWhyUnderTheList) {
  write_text(dir / "not-a-folder", "a file where the data folder would be");
  ScopedEnv data{"XDG_DATA_HOME", (dir / "not-a-folder").string()};
  open_project();
  editor.tab = InspectorTab::Sound;
  frame();
  click_control("Add music");
  click_control("Focus");
  const ui_kit::AccessNode* first = nullptr;
  for (const auto& a : host.access_nodes())
    if (is_song_row(a) && !first) first = &a;
  ASSERT_TRUE(first);
  const std::size_t steps = editor.project->journal.entries.size();
  click_control(first->label);
  frame();
  EXPECT_FALSE(editor.project->style.audio.music.path);
  EXPECT_EQ(editor.project->journal.entries.size(), steps);
  bool said = false;
  for (const ui_kit::Shape& sh : host.shapes())
    if (sh.kind == ui_kit::ShapeKind::Text && sh.text.rfind("Couldn\u2019t add this track: ", 0) == 0) said = true;
  EXPECT_TRUE(said) << "no note under the list";
}

// Songs as a saved project holds them, relative to its folder: a built-in
// song picked from the library and a file of the person's own inside the
// project. Each row names its song with the length measured from its file,
// never "missing".
TEST_F(SoundTabDrawn, ASavedProjectsSongsAreFoundBesideIt) {
  ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
  open_project();
  EditorState& s = *editor.project;
  editor.tab = InspectorTab::Sound;
  frame();
  click_control("Add music");
  click_control("Sunny Loop");
  ASSERT_TRUE(s.style.audio.music.path);
  // The song's row: its caption and the length measured from its file.
  auto rows_say = [&](std::string_view caption) {
    for (int i = 0; i < 4; ++i) frame();
    pieces::wait_for_measurements();
    for (int i = 0; i < 4; ++i) frame();
    std::string seen;
    for (const auto& a : host.access_nodes()) {
      if (a.label == caption) return true;
      if (a.role == ui_kit::Role::Button) seen += " [" + a.label + "]";
    }
    ADD_FAILURE() << "no row " << caption << "; buttons:" << seen;
    return false;
  };
  EXPECT_TRUE(rows_say("Sunny Loop \u00b7 Upbeat \u00b7 2:53"));

  auto saved = s.save_to(folder);
  ASSERT_TRUE(saved) << saved.error().to_string();
  ASSERT_TRUE(s.style.audio.music.path);
  ASSERT_TRUE(s.style.audio.music.path->is_relative()) << *s.style.audio.music.path;
  EXPECT_TRUE(rows_say(audio_tab::song_caption((folder / *s.style.audio.music.path).lexically_normal()) + " \u00b7 2:53"))
      << *s.style.audio.music.path;
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "sound-tab-saved-song.png").string()));

  // The person's own file, kept in the project folder.
  const auto* drift = music::builtin_song("drift");
  ASSERT_NE(drift, nullptr);
  const auto bytes = drift->file();
  std::filesystem::create_directories(folder / "music");
  write_text(folder / "music" / "tune.m4a", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  Style own = s.style;
  own.audio.music.path = std::filesystem::path("music") / "tune.m4a";
  s.set_style(own, "Background music");
  s.seal();
  EXPECT_TRUE(rows_say("tune.m4a \u00b7 2:36")) << "measured from the file";
}

}  // namespace
}  // namespace test
}  // namespace palvoro
