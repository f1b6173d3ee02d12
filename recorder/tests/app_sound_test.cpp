// The chosen applications' sound: which processes are captured, and how
// their packets are mixed on one timeline.

#include <gtest/gtest.h>

#include <unistd.h>

#include "recorder/src/app_sound.h"

namespace palvoro {
namespace {

TEST(AppSound, RootsAreTheTopmostMatchingProcesses) {
  const std::vector<ProcessEntry> processes = {
      {10, 1, "chrome"},  {11, 10, "chrome"}, {12, 11, "chrome"},  // one tree
      {20, 1, "slack"},   {30, 1, "other"},   {31, 30, "slack"},   // a slack below something else
      {40, 1, "zoom"},    {41, 40, "zoom"},                        // the parent is excluded
  };
  EXPECT_EQ(app_sound_roots(processes, {"Chrome", "SLACK"}, {}), (std::vector<std::uint32_t>{10, 20, 31}));
  EXPECT_EQ(app_sound_roots(processes, {"zoom"}, {40}), (std::vector<std::uint32_t>{41}));
  EXPECT_TRUE(app_sound_roots(processes, {"absent"}, {}).empty());
}

TEST(AppSound, ThisProcessIsListed) {
  const auto processes = list_processes();
  const auto self = std::find_if(processes.begin(), processes.end(),
                                 [](const ProcessEntry& p) { return p.pid == static_cast<std::uint32_t>(::getpid()); });
  ASSERT_NE(self, processes.end());
  EXPECT_EQ(self->parent, static_cast<std::uint32_t>(::getppid()));
  EXPECT_EQ(self->name, "recorder_tests");
}

TEST(AppSound, MixerSumsAtTheirTimesClampsAndDelays) {
  AppSoundMixer mixer;
  const std::int64_t t0 = 1'000'000'000;
  std::vector<float> a(480 * 2, 0.75f), b(240 * 2, 0.5f);
  mixer.add(t0, a);
  mixer.add(t0 + 50'000, b);  // 5 ms (240 frames) later: overlaps a's second half
  // Younger than 150 ms: nothing yet.
  EXPECT_FALSE(mixer.flush(t0 + 1'000'000));
  auto block = mixer.flush(t0 + 1'500'000 + 100'000);  // 10 ms past the delay
  ASSERT_TRUE(block);
  EXPECT_EQ(block->second, t0);
  ASSERT_EQ(block->first.size(), 480u * 2);
  EXPECT_EQ(block->first[0], 0.75f);
  EXPECT_EQ(block->first[240 * 2], 1.0f);  // 1.25 clamped
  // A packet for time already handed on keeps only its later part.
  std::vector<float> late(480 * 2, 0.25f);
  mixer.add(t0 + 50'000, late);
  auto next = mixer.flush(t0 + 1'500'000 + 200'000);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->second, t0 + 100'000);
  EXPECT_EQ(next->first.size(), 480u * 2);
  EXPECT_EQ(next->first[0], 0.25f);
  EXPECT_EQ(next->first.back(), 0.0f);  // silence where nothing played
}

}  // namespace
}  // namespace palvoro
