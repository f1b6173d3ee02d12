// The player's sound: no output for a project without anything to hear, the
// output opened once an edit makes it audible (and started when playing),
// play and pause driving it, and the playhead on the wall clock while no
// device plays.

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/playback/player.h"
#include "compositor/testing/scene_recording.h"
#include "compositor/tests/device_fixture.h"
#include "platform/testing/test_audio.h"

namespace palvoro::player {
namespace {

namespace pa = platform::audio;

class PlayerSound : public test::DeviceTest {
 protected:
  void SetUp() override {
    // No output device: the output runs but nothing is heard.
    sys_ = std::make_shared<pa::TestAudioSystem>();
    sys_->edit([](pa::TestAudioScript& s) { s.default_render.reset(); });
    previous_ = pa::install_system(sys_);
    test::DeviceTest::SetUp();
    if (!ready()) return;
    auto sc = test::write_scene_recording(dir_.path(), 320, 180, 30, 45);
    ASSERT_TRUE(sc) << sc.error().to_string();
    scene_ = *sc;
    auto c = compositor::Compositor::create(*device_, 320, 180);
    ASSERT_TRUE(c) << c.error().to_string();
    auto sources = PlayerSources::open(*sc, std::make_unique<compositor::Compositor>(std::move(*c)));
    ASSERT_TRUE(sources) << sources.error().to_string();
    player_.emplace(std::move(*sc), std::move(*sources), [this] { return now_; });
  }
  void TearDown() override {
    player_.reset();
    test::DeviceTest::TearDown();
    pa::install_system(previous_);
  }

  std::shared_ptr<pa::TestAudioSystem> sys_;
  std::shared_ptr<pa::AudioSystem> previous_;
  test::TempDir dir_;
  Scene scene_;
  double now_ = 100;
  std::optional<Player> player_;
};

TEST_F(PlayerSound, OpensWhenAnEditMakesTheProjectAudible) {
  if (!ready()) return;
  Player& p = *player_;
  // A recording without sound and nothing else to hear: no output.
  const auto silent = open_sound(p.scene(), {});
  PV_ASSERT_OK(silent);
  EXPECT_FALSE(*silent);
  PV_ASSERT_OK(p.enable_sound({}));
  EXPECT_EQ(p.audio(), nullptr);

  // Playing, then click sounds are turned on: the output opens and plays.
  p.play_from(0.5);
  Scene clicking = scene_;
  clicking.style.audio.clicks.enabled = true;
  clicking.pointer.presses.push_back({1.0, 100, 100});
  clicking.pointer.releases.push_back(1.05);
  p.set_scene(clicking);
  ASSERT_NE(p.audio(), nullptr);
  EXPECT_TRUE(p.audio()->playing());

  // Without a device the playhead runs on the wall clock.
  now_ += 0.7;
  const auto t = p.current_time();
  EXPECT_TRUE(t.playing);
  EXPECT_NEAR(t.seconds, 1.2, 1e-9);

  p.pause();
  EXPECT_FALSE(p.playing());
  EXPECT_FALSE(p.audio()->playing());
  // A seek while playing restarts the sound there.
  p.play_from(1.0);
  EXPECT_TRUE(p.audio()->playing());
  EXPECT_EQ(p.audio()->clock().floor_frames, 48000.0);
}

}  // namespace
}  // namespace palvoro::player
