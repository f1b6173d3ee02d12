// Coughs heard in a track: a short noise burst with quiet around it is one;
// a voiced tone of the same length, a burst that goes on, a soft one and one
// inside other sound are not.

#include "compositor/src/audio/coughs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <cstdint>
#include <numbers>
#include <vector>

namespace palvoro::coughs {
namespace {

constexpr double kRate = 48000;

// Stereo 48 kHz: a quiet hiss, and sounds laid over it.
struct Track {
  explicit Track(double seconds) : samples(std::size_t(seconds * kRate) * 2) {
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.001f * noise();
  }
  float noise() {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 24) * 2 - 1;
  }
  void burst(double from, double to, float level) {
    for (std::size_t i = std::size_t(from * kRate); i < std::size_t(to * kRate); ++i)
      samples[2 * i] = samples[2 * i + 1] = level * noise();
  }
  void tone(double from, double to, float level, double hz) {
    for (std::size_t i = std::size_t(from * kRate); i < std::size_t(to * kRate); ++i)
      samples[2 * i] = samples[2 * i + 1] = level * float(std::sin(2 * std::numbers::pi * hz * double(i) / kRate));
  }
  std::vector<float> samples;
  std::uint32_t state = 7;
};

TEST(Coughs, AShortNoiseBurstWithQuietAroundIsHeard) {
  Track t(6);
  t.burst(1.25, 1.5, 0.3f);   // a cough
  t.tone(3.0, 3.3, 0.3f, 180);  // a voiced sound of the same length
  t.burst(4.0, 5.5, 0.3f);    // a long noise: not a cough
  const auto heard = detect(t.samples);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NEAR(heard[0].first, 1.25, 0.011);
  EXPECT_NEAR(heard[0].second, 1.5, 0.011);
}

TEST(Coughs, SoftOrCrowdedBurstsAndShortTracksAreNot) {
  Track soft(4);
  soft.burst(1.0, 1.3, 0.004f);  // barely above the hiss
  EXPECT_TRUE(detect(soft.samples).empty());

  Track crowded(4);
  crowded.tone(0.5, 1.5, 0.2f, 200);
  crowded.burst(1.55, 1.8, 0.3f);  // straight after other sound
  EXPECT_TRUE(detect(crowded.samples).empty());

  Track tiny(0.2);
  EXPECT_TRUE(detect(tiny.samples).empty());
  EXPECT_TRUE(detect({}).empty());
}


TEST(Coughs, HeardTheSameWhenTheTrackComesAStretchAtATime) {
  Track t(6);
  t.burst(1.25, 1.5, 0.3f);
  t.burst(3.1, 3.35, 0.25f);
  const auto whole = detect(t.samples);
  ASSERT_EQ(whole.size(), 2u);
  // Stretches of odd frame counts, so no 10 ms frame lines up with them.
  Listener l;
  const std::span<const float> all(t.samples);
  std::size_t at = 0;
  for (std::size_t n = 1; at < all.size(); n = n * 3 + 1) {
    const std::size_t take = std::min(2 * n, all.size() - at);
    l.feed(all.subspan(at, take));
    at += take;
  }
  EXPECT_EQ(l.bursts(), whole);
}

}  // namespace
}  // namespace palvoro::coughs
