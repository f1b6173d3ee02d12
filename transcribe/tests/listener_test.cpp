#include "transcribe/src/live/whisper/listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "base/testing/testing.h"
#include "transcribe/src/lib/engine.h"
#include "transcribe/testing/stand_in_model.h"

namespace palvoro::transcribe::live {
namespace {

namespace fs = std::filesystem;

TEST(ListenWindow, ResamplesContinuouslyAcrossDeliveries) {
  // 48 kHz in steps of 1 per sample: every third input sample comes out,
  // whatever the size of the deliveries.
  ListenWindow w;
  std::vector<float> ramp(3000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
  const std::size_t cuts[] = {0, 7, 8, 1000, 1001, 3000};
  for (std::size_t k = 0; k + 1 < std::size(cuts); ++k)
    w.feed(48000, std::span(ramp).subspan(cuts[k], cuts[k + 1] - cuts[k]));
  ASSERT_EQ(w.samples.size(), 1000u);
  EXPECT_EQ(w.received, 1000u);
  for (std::size_t i = 0; i < w.samples.size(); ++i) ASSERT_FLOAT_EQ(w.samples[i], 3.0f * i) << i;

  // 8 kHz doubles, interpolating halfway, also between the last sample of
  // one delivery and the first of the next.
  ListenWindow up;
  const float v[] = {2, 4};
  const float next[] = {6};
  up.feed(8000, v);
  EXPECT_EQ(up.samples, (std::vector<float>{2, 3, 4}));
  up.feed(8000, next);
  EXPECT_EQ(up.samples, (std::vector<float>{2, 3, 4, 5, 6}));
}

TEST(ListenWindow, KeepsSixtySecondsAndSurvivesBadInput) {
  ListenWindow w;
  std::vector<float> second(16000, 0.1f);
  for (int i = 0; i < 61; ++i) w.feed(16000, second);
  EXPECT_EQ(w.samples.size(), ListenWindow::kMaxSamples);
  EXPECT_EQ(w.received, ListenWindow::kMaxSamples);  // the cap does not count as growth
  w.drop_front(2 * ListenWindow::kMaxSamples);
  EXPECT_TRUE(w.samples.empty());

  ListenWindow bad;
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(), 1.0f};
  bad.feed(0, odd);  // a rate of 0 is taken as 16 kHz
  EXPECT_EQ(bad.samples, (std::vector<float>{0.0f, 1.0f}));
}

TEST(SplitHeard, SettledBeforeTheMarginTentativeAfter) {
  const std::vector<TimedWord> words = {{"a", 2.0}, {"b", 6.4}, {"c", 6.6}, {"d", 7.9}, {"e", 9.0}};
  struct Case {
    double window_s;
    std::size_t settled;
    std::size_t drop;
  };
  const Case cases[] = {
      {8.0, 2, static_cast<std::size_t>(6.4 * 16000)},   // limit 6.5 s
      {14.0, 4, static_cast<std::size_t>(7.9 * 16000)},  // limit 8 s
      {2.0, 0, 0},                                       // nothing settles in a short window
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window_s);
    const auto split = split_heard(words, static_cast<std::size_t>(c.window_s * 16000));
    EXPECT_EQ(split.settled.size(), c.settled);
    EXPECT_EQ(split.settled.size() + split.tentative.size(), words.size());
    EXPECT_EQ(split.drop, c.drop);
  }
  // Nothing settled in a long window keeps its last 6 seconds.
  const std::vector<TimedWord> late = {{"x", 13.0}};
  EXPECT_EQ(split_heard(late, 14 * 16000).drop, 8u * 16000);
}

TEST(HeardWords, HistoryTentativeAndChanges) {
  HeardWords h;
  EXPECT_FALSE(h.apply(Prepared{}));
  EXPECT_TRUE(h.ready);
  EXPECT_TRUE(h.apply(Heard{{}, {"maybe"}}));
  EXPECT_FALSE(h.apply(Heard{{}, {"maybe"}}));  // the same tentative words
  EXPECT_TRUE(h.apply(Heard{}));                 // silence clears them once
  EXPECT_FALSE(h.apply(Heard{}));
  for (int i = 0; i < 70; ++i) EXPECT_TRUE(h.apply(Heard{{"w" + std::to_string(i)}, {}}));
  EXPECT_TRUE(h.apply(Heard{{}, {"t1", "t2"}}));
  const auto heard = h.heard();
  ASSERT_EQ(heard.size(), 66u);
  EXPECT_EQ(heard.front(), "w6");
  EXPECT_EQ(heard[63], "w69");
  EXPECT_EQ(heard.back(), "t2");
  EXPECT_FALSE(h.apply(ListenError{"listening: boom"}));
  EXPECT_EQ(h.error, "listening: boom");
}

TEST(ScriptPrompt, JoinedAndCutAt400Characters) {
  const std::vector<std::string> few = {"Hello", "world"};
  EXPECT_EQ(script_prompt(few), "Hello, world");
  const std::vector<std::string> many(200, "\u00e9t\u00e9");  // 3 characters, 5 bytes
  const std::string p = script_prompt(many);
  EXPECT_EQ(p.size(), 80u * 5 + 80 * 2);  // 400 characters: 80 words and their separators
  EXPECT_TRUE(p.ends_with(", "));
}

TEST(Listener, NeedsAReadySetupAndAModelFile) {
  test::TempDir data;
  test::ScopedEnv appdata("APPDATA", data.path().string());
  const std::vector<std::string> words = {"hello"};
  EXPECT_FALSE(Listener::start(LiveSetup::unavailable("Live listening didn\u2019t start"), words));
  EXPECT_FALSE(Listener::start(LiveSetup::ready(), words));

  const LiveSetup setup = prepare(false);
  EXPECT_EQ(setup.state, LiveSetup::State::Unavailable);
  EXPECT_TRUE(setup.message.starts_with("Following your words needs the transcription model (")) << setup.message;
  EXPECT_TRUE(setup.message.ends_with(")"));
}

TEST(Listener, ListensToTheMicrophoneAndStopsWhenDropped) {
  test::TempDir data;
  test::ScopedEnv appdata("APPDATA", data.path().string());
  fs::create_directories(models_dir());
  fs::copy_file(testing::shared_stand_in_model(), model_path(Engine::WhisperSmall));
  const std::vector<std::string> words = {"hello", "world"};
  auto listener = Listener::start(LiveSetup::ready(), words);
  ASSERT_TRUE(listener);

  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-0.3f, 0.3f);
  std::vector<float> delivery(4800);  // 100 ms at 48 kHz
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int rounds_after_ready = 0;
  // Feeds 100 ms at a time until the model is loaded, then 1 s more, so that
  // passes run over sound while the listener is dropped.
  while (std::chrono::steady_clock::now() < deadline && rounds_after_ready < 10) {
    for (auto& s : delivery) s = d(rng);
    listener->feed(48000, delivery);
    listener->poll();
    if (listener->ready()) ++rounds_after_ready;
    ASSERT_FALSE(listener->error()) << *listener->error();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(listener->ready());
  // What the stand-in model hears in noise says nothing about recognition;
  // only that whatever it heard stays within the history and tentative words.
  EXPECT_LE(listener->heard().size(), HeardWords::kHistory + 64);
  listener.reset();  // stops the thread after its current pass and waits for it
}

TEST(Listener, DamagedModelIsReportedAsAnError) {
  test::TempDir data;
  test::ScopedEnv appdata("APPDATA", data.path().string());
  fs::create_directories(models_dir());
  test::write_text(model_path(Engine::WhisperBase), "not a model");
  auto listener = Listener::start(LiveSetup::ready(), {});
  ASSERT_TRUE(listener);
  for (int i = 0; i < 100 && !listener->error(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    listener->poll();
  }
  ASSERT_TRUE(listener->error());
  EXPECT_TRUE(listener->error()->starts_with("loading the transcription model: ")) << *listener->error();
  EXPECT_FALSE(listener->ready());
}

}  // namespace
}  // namespace palvoro::transcribe::live
