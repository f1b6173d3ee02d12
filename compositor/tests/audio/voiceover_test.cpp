/*
 * Runs VoiceoverInput::read_packets against a scripted capture client and then looks at the shared
 * state it filled. The client answers the size, get and release calls from a queue of packets,
 * with an empty queue meaning either nothing waiting or a lost device. The tests check the mono
 * mix, the silence put into gaps, the start time and the level, all without a sound device or a
 * thread.
 */
#include "compositor/src/audio/voiceover.h"

#include <deque>

#include <gtest/gtest.h>

#include "base/testing/testing.h"

namespace palvoro {
namespace {

namespace pa = platform::audio;

// A capture client that hands out the packets it was given, then reports an
// error when asked for more than it has (if told to).
class ScriptedCapture final : public pa::CaptureClient {
 public:
  struct Packet {
    std::vector<float> stereo;
    std::uint32_t flags = 0;
    double device_time = 0;  // seconds; 0 = none
  };
  std::deque<Packet> packets;
  bool fail_when_empty = false;
  // Sum of the frames given back; it must match the frames read, or packets were kept or released
  // twice.
  std::uint32_t released = 0;

  Result<std::uint32_t> next_packet_size() override {
    if (packets.empty()) {
      if (fail_when_empty) return fail("the device went away");
      return 0u;
    }
    // Sizes are in frames, and a frame is two floats.
    return std::uint32_t(packets.front().stereo.size() / 2);
  }
  Result<pa::CapturePacket> get_buffer() override {
    // The packet handed out only points at the samples, so they are moved here to outlive the pop;
    // the next call replaces them. The queue must not be empty, so a nonzero size has to be seen
    // first.
    current_ = std::move(packets.front());
    packets.pop_front();
    pa::CapturePacket p;
    p.data = reinterpret_cast<const std::uint8_t*>(current_.stereo.data());
    p.frames = std::uint32_t(current_.stereo.size() / 2);
    p.flags = current_.flags;
    // The clock position counts 10,000,000 units a second, so 100.0 s becomes 1,000,000,000.
    p.clock_position = std::int64_t(std::llround(current_.device_time * 1e7));
    return p;
  }
  Status release_buffer(std::uint32_t frames) override {
    released += frames;
    return ok();
  }

 private:
  Packet current_;
};

// Not a wave but one constant value in both channels, which makes each mono sample and the level
// easy to predict.
ScriptedCapture::Packet tone(std::size_t frames, double device_time, float value = 0.5f) {
  ScriptedCapture::Packet p;
  p.stereo.assign(frames * 2, value);
  p.device_time = device_time;
  return p;
}

TEST(Voiceover, GapsBetweenTimedPacketsAreFilledWithSilence) {
  struct Case {
    const char* name;
    double second_at;  // seconds after the first packet's time
    std::size_t silence;
  };
  // The gap is the second packet's time less the 0.01 s the first one lasts: 0.05 gives 0.04 s or
  // 1920 samples, 0.03 gives 20 ms, which is not filled, and 90.01 gives 90 s, cut to 60 × 48000 =
  // 2880000.
  for (const Case& c : {Case{"40 ms gap", 0.05, 1920}, Case{"20 ms gap", 0.03, 0}, Case{"90 s gap", 90.01, 2880000}}) {
    SCOPED_TRACE(c.name);
    ScriptedCapture cap;
    cap.packets = {tone(480, 100.0), tone(480, 100.0 + c.second_at)};
    VoiceoverInput::Shared shared;
    auto frames = VoiceoverInput::read_packets(cap, shared, 48000);
    ASSERT_TRUE(frames);
    // The count returned covers captured frames only, not the silence added.
    EXPECT_EQ(*frames, 960u);
    EXPECT_EQ(cap.released, 960u);
    const auto& s = shared.state;
    ASSERT_EQ(s.samples.size(), 960 + c.silence);
    EXPECT_NEAR(s.filled, double(c.silence) / 48000, 1e-9);
    // Sample 480 is the first after the first packet: added silence if the gap was filled, else
    // the second packet's sound.
    EXPECT_EQ(s.samples[480], c.silence ? 0.0f : 0.5f);
    EXPECT_DOUBLE_EQ(*s.start, 100.0);
    EXPECT_FLOAT_EQ(s.level, 0.5f);
  }
}

TEST(Voiceover, SilentAndUntimedPacketsAndErrors) {
  ScriptedCapture cap;
  // The data is loud although the packet is flagged silent, so the zero expected below shows that
  // the flag wins over the data.
  ScriptedCapture::Packet silent = tone(100, 0, 0.9f);
  silent.flags = pa::kPacketSilent;
  ScriptedCapture::Packet mixed;
  // Two frames whose channel means are 0.5 and -0.4.
  mixed.stereo = {1.0f, 0.0f, -0.4f, -0.4f};
  cap.packets = {silent, mixed};
  cap.fail_when_empty = true;
  VoiceoverInput::Shared shared;
  // Taken before the read so that the arrival time, which the test cannot see, lies between two
  // known times.
  const double before = VoiceoverInput::clock_now();
  auto r = VoiceoverInput::read_packets(cap, shared, 48000);
  EXPECT_EQ(test::error_text(r), "the device went away");
  const auto& s = shared.state;
  ASSERT_EQ(s.samples.size(), 102u);  // the samples read before the error stay
  EXPECT_EQ(s.samples[0], 0.0f);
  EXPECT_FLOAT_EQ(s.samples[100], 0.5f);
  EXPECT_FLOAT_EQ(s.samples[101], -0.4f);
  EXPECT_FLOAT_EQ(s.level, 0.5f);
  // No device time was seen, so there is nothing to measure a following gap from.
  EXPECT_FALSE(s.previous_timed);
  // Without device time the start is the arrival minus the block's length.
  ASSERT_TRUE(s.start);
  EXPECT_LE(*s.start, VoiceoverInput::clock_now() - 100.0 / 48000);
  EXPECT_GE(*s.start, before - 100.0 / 48000);
}

}  // namespace
}  // namespace palvoro
