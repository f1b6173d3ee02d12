// A voice's sample: its cache name and the one download, the start, stop
// and switch of playbacks (a late thread never clears a newer one), a
// failure kept for the picker, and a tone played on the sound server's
// default output and heard on its monitor until stopped.

#include "editor/src/narration/voice_sample.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <thread>

#include "base/src/waits.h"
#include "base/testing/testing.h"
#include "platform/src/audio/audio_system.h"
#include "platform/testing/sound_server_lock.h"
#include "platform/testing/test_tones.h"
#include "media/src/audio_capture.h"

namespace palvoro::voice_sample {
namespace {

namespace fs = std::filesystem;

TEST(VoiceSampleCache, NamesAndTheOneDownload) {
  struct Case {
    const char* link;
    const char* extension;
  };
  const Case cases[] = {
      {"https://x.test/a/sample.mp3?sig=1", ".mp3"}, {"https://x.test/a/S.WAV?t=2", ".wav"},
      {"https://x.test/a/clip.m4a", ".m4a"},         {"https://x.test/a/voice", ".mp3"},
      {"https://x.test/a/v.ogg", ".mp3"},            {"https://x.test/a.b/voice", ".mp3"},
  };
  for (const Case& c : cases) {
    const std::string name = cache_name(c.link);
    EXPECT_EQ(fs::path(name).extension().string(), c.extension) << c.link;
    EXPECT_EQ(name.size(), 16 + std::string_view(c.extension).size()) << name;
  }
  EXPECT_EQ(cache_name("https://x.test/s.mp3?a=1"), cache_name("https://x.test/s.mp3?a=2"));
  EXPECT_NE(cache_name("https://x.test/s.mp3"), cache_name("https://x.test/t.mp3"));

  test::TempDir dir;
  int downloads = 0;
  const Download fake = [&](const std::string& link) -> Result<std::string> {
    ++downloads;
    if (link.find("broken") != std::string::npos) return fail("the voice service: 404");
    return std::string("ID3 sample bytes");
  };
  auto first = cached_path("https://x.test/s.mp3?a=1", dir.path() / "samples", fake);
  PV_ASSERT_OK(first);
  EXPECT_EQ(test::read_text(*first), "ID3 sample bytes");
  auto again = cached_path("https://x.test/s.mp3?a=2", dir.path() / "samples", fake);
  PV_ASSERT_OK(again);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(downloads, 1) << "the cached file is used";
  EXPECT_FALSE(cached_path("https://x.test/broken.mp3", dir.path() / "samples", fake));
  EXPECT_FALSE(fs::exists(dir.path() / "samples" / cache_name("https://x.test/broken.mp3")));
}

// A stand-in playback that lasts until it is told to stop, or fails at once
// for a link that says so.
struct Stand {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> started;

  void install(Player& player) {
    player.play = [this](const std::string& link, const std::function<bool()>& keep) -> Status {
      {
        std::lock_guard lock(mutex);
        started.push_back(link);
      }
      changed.notify_all();
      if (link == "fails") return fail("couldn\u2019t play the sample: not a sound");
      while (keep()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return {};
    };
  }
  void wait_started(std::size_t n) {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return started.size() >= n; }));
  }
};

TEST(VoiceSamplePlayer, AClickStartsStopsOrSwitchesAndALateThreadChangesNothing) {
  Player player;
  Stand stand;
  stand.install(player);
  toggle(player, "ava", "a", {});
  stand.wait_started(1);
  EXPECT_TRUE(is_playing(player, "ava"));
  // Another voice's sample stops the first and plays.
  toggle(player, "ben", "b", {});
  stand.wait_started(2);
  EXPECT_FALSE(is_playing(player, "ava"));
  EXPECT_TRUE(is_playing(player, "ben"));
  // The first ends on its own token.
  ASSERT_TRUE(test::eventually([&] { return player.jobs->running() == 1; }, std::chrono::minutes(1)));
  EXPECT_TRUE(is_playing(player, "ben")) << "the late thread left the newer playback alone";
  // The playing sample's button stops it.
  toggle(player, "ben", "b", {});
  EXPECT_FALSE(is_playing(player, "ben"));
  ASSERT_TRUE(player.jobs->settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1)));

  // A failure is kept once for the picker and the button shows play again.
  toggle(player, "cat", "fails", {});
  ASSERT_TRUE(player.jobs->settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  EXPECT_FALSE(is_playing(player, "cat"));
  EXPECT_EQ(take_error(player), "couldn\u2019t play the sample: not a sound");
  EXPECT_EQ(take_error(player), std::nullopt);
}

// A player let go inside a frame while its sample is still being fetched
// (a step that cannot stop at once) waits for nothing: a wait there would end
// this checked test program. The playback ends behind the window.
TEST(VoiceSamplePlayer, APlayerThatGoesWhileItsSampleIsFetchedNeverWaits) {
  test::ScopedEnv checked("PALVORO_WINDOW_WAITS", "fail");
  std::promise<void> let_go;
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto player = std::make_unique<Player>();
  player->play = [held = let_go.get_future().share(), ended](const std::string&, const std::function<bool()>&) -> Status {
    held.wait();
    ended->store(true);
    return {};
  };
  toggle(*player, "ava", "a", {});
  waits::enter_frame();
  player.reset();
  waits::leave_frame();
  EXPECT_FALSE(*ended);
  let_go.set_value();
  EXPECT_TRUE(test::eventually([&] { return ended->load(); }, std::chrono::minutes(1)));
}

TEST(VoiceSamplePlayer, AFileThatIsNoSoundSaysSo) {
  test::TempDir dir;
  test::write_text(dir.path() / "x.mp3", "not a sound at all");
  const Status played = play_file(dir.path() / "x.mp3", [] { return true; });
  ASSERT_FALSE(played);
  EXPECT_TRUE(played.error().to_string().starts_with("couldn\u2019t play the sample")) << played.error().to_string();
}

TEST(VoiceSamplePlayer, ASampleIsHeardOnTheDefaultOutputUntilStopped) {
  namespace pa = platform::audio;
  auto e = pa::pulse_system()->create_enumerator();
  if (!e) GTEST_SKIP() << "no sound server answers; scripts/test starts one";
  auto speakers = (*e)->default_endpoint(pa::Flow::Render);
  if (!speakers || (*speakers)->id().value_or("") != "palvoro_speakers")
    GTEST_SKIP() << "the test devices of scripts/test.d/pulseaudio.sh are not loaded";
  platform::testing::SoundServerLock alone;
  test::TempDir dir;
  const fs::path tone = dir.path() / "tone.wav";
  platform::testing::write_tone_wav(tone, 440, 10);
  auto monitor = AudioCapture::open(capture_source::SystemSound{});
  ASSERT_TRUE(monitor) << monitor.error().to_string();
  ASSERT_TRUE(monitor->start());

  std::atomic<bool> keep{true};
  Status played;
  std::thread player([&] { played = play_file(tone, [&] { return keep.load(); }); });
  // Listen until the tone is heard (at most 10 s: the whole tone).
  bool heard = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!heard && std::chrono::steady_clock::now() < deadline) {
    monitor->wait(20);
    for (;;) {
      auto n = monitor->capture_client().next_packet_size();
      if (!n || *n == 0) break;
      auto p = monitor->capture_client().get_buffer();
      if (!p) break;
      const auto* f = reinterpret_cast<const float*>(p->data);
      if (!(p->flags & pa::kPacketSilent))
        for (std::uint32_t i = 0; i < p->frames; ++i) heard |= std::abs(f[2 * i]) > 0.05f;
      (void)monitor->capture_client().release_buffer(p->frames);
    }
  }
  keep = false;
  player.join();
  EXPECT_TRUE(heard);
  PV_EXPECT_OK(played);
}

}  // namespace
}  // namespace palvoro::voice_sample
