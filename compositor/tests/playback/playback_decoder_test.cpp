#include "compositor/src/playback/playback_decoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace palvoro::playback {
namespace {
using namespace std::chrono_literals;

SharedIndex index_of(std::size_t n) {
  auto idx = std::make_shared<RecordingIndex>();
  idx->timescale = 30;
  for (std::size_t i = 0; i < n; ++i) {
    IndexedSample s;
    s.presentation_time = static_cast<std::int64_t>(i);
    idx->samples.push_back(s);
  }
  return idx;
}

// Gives one 100-byte picture per sample, slowly on purpose, and records what
// it was asked for. Fails on samples listed in `broken`.
struct SlowProducer : FrameProducer {
  std::chrono::milliseconds delay;
  std::set<FrameKey> broken;
  std::mutex mu;
  std::vector<FrameKey> asked;
  std::atomic<int> releases{0};
  std::function<void(const DecodeStep&)> on_decode;  // called as each step begins
  explicit SlowProducer(std::chrono::milliseconds d) : delay(d) {}
  void release() override { ++releases; }
  Result<std::vector<std::pair<FrameKey, SharedFrame>>> decode(const DecodeStep& step) override {
    if (on_decode) on_decode(step);
    const std::size_t source = step.target.source, target = step.target.sample, end = step.end;
    {
      std::lock_guard lock(mu);
      asked.push_back({source, target});
    }
    std::this_thread::sleep_for(delay);
    if (broken.count({source, target})) return tl::unexpected(Error("bad sample"));
    std::vector<std::pair<FrameKey, SharedFrame>> out;
    for (std::size_t s = target; s < end; ++s) {
      auto f = std::make_shared<DecodedFrame>();
      f->data = std::make_shared<std::vector<std::uint8_t>>(100, static_cast<std::uint8_t>(s));
      f->time = static_cast<double>(s) / 30;
      out.push_back({{source, s}, f});
    }
    return out;
  }
};

struct Fixture {
  SlowProducer* producer = nullptr;
  std::unique_ptr<PlaybackDecoder> decoder;
  Fixture(std::chrono::milliseconds delay, std::uint64_t budget = 1 << 20, std::size_t sessions = 2) {
    auto p = std::make_unique<SlowProducer>(delay);
    producer = p.get();
    std::vector<VideoSource> sources(sessions);
    std::vector<SharedIndex> idx;
    for (std::size_t i = 0; i < sessions; ++i) {
      sources[i].start = 10.0 * static_cast<double>(i);  // 30 frames (1 s) each, 10 s apart
      idx.push_back(index_of(30));
    }
    auto d = PlaybackDecoder::start(sources, idx, std::move(p), budget, 10);
    EXPECT_TRUE(d) << d.error().to_string();
    decoder = std::move(*d);
  }
};

TEST(PlaybackDecoder, PausedDecodesOnlyWhatIsAskedAndTheWaitCanRunOut) {
  Fixture f(60ms);
  EXPECT_EQ(f.decoder->frame_at(0.5, true).kind, LookupKind::Missing);
  f.decoder->request(0.5, false);
  // Too short a wait for a slow decoder: nothing yet, not an error.
  auto early = f.decoder->wait_frame(0.5, 5ms);
  ASSERT_TRUE(early);
  EXPECT_EQ(*early, nullptr);
  auto frame = f.decoder->wait_frame(0.5, 2s);
  ASSERT_TRUE(frame && *frame);
  EXPECT_EQ((*frame)->data->at(0), 15);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(f.decoder->cached_count(), 1u);  // no read-ahead while paused

  // A later time not decoded yet: the nearest earlier picture of the session.
  f.decoder->request(0.7, false);
  auto near = f.decoder->frame_at(0.7, true);
  if (near.kind == LookupKind::Nearest) {
    EXPECT_EQ(near.frame->data->at(0), 15);
  }
  EXPECT_NE(f.decoder->frame_at(0.7, false).kind, LookupKind::Nearest);
  ASSERT_TRUE(f.decoder->wait_frame(0.7, 2s).value());
  EXPECT_EQ(f.decoder->frame_at(0.7, false).kind, LookupKind::Exact);

  // Before every source: nothing at once.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(f.decoder->wait_frame(-1, 2s).value(), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
}

// At rest the producer lets go of its decoders once the thread is idle (the
// call returns when that is done) and the cache keeps what a play or a step
// from the playhead reads first: eleven pictures (the read-ahead and one),
// the nearest, those after the playhead first (one before it weighs as four
// after). A picture scrubbed past long before and the last of those decoded
// ahead go; a later request decodes again.
TEST(PlaybackDecoder, ReleasedWhenIdleTheCacheKeepsThePicturesNearestThePlayhead) {
  Fixture f(5ms);
  for (double t : {0.0, 14.0 / 30}) {
    f.decoder->request(t, false);
    ASSERT_TRUE(f.decoder->wait_frame(t, 2s).value());
  }
  f.decoder->request(0.5, true);  // sample 15, then 16 to 25 ahead
  ASSERT_TRUE(f.decoder->wait_frame(25.0 / 30, 2s).value());
  f.decoder->request(0.5, false);
  ASSERT_GE(f.decoder->cached_count(), 13u);
  f.decoder->release_idle(2s);
  EXPECT_EQ(f.producer->releases.load(), 1);
  EXPECT_EQ(f.decoder->cached_count(), 11u);
  for (std::size_t s = 14; s <= 24; ++s)
    EXPECT_EQ(f.decoder->frame_at(double(s) / 30, false).kind, LookupKind::Exact) << s;
  for (double gone : {0.0, 25.0 / 30}) EXPECT_NE(f.decoder->frame_at(gone, false).kind, LookupKind::Exact) << gone;
  f.decoder->request(0.0, false);
  auto again = f.decoder->wait_frame(0.0, 2s);
  ASSERT_TRUE(again && *again);
  EXPECT_EQ((*again)->data->at(0), 0);
  EXPECT_EQ(f.producer->releases.load(), 1);
}

TEST(PlaybackDecoder, PlayingDecodesAheadAcrossTheSessionEndAndWarmsTheCut) {
  Fixture f(2ms);
  std::atomic<int> calls{0};
  f.decoder->set_on_frame([&] { ++calls; });
  f.decoder->set_upcoming(10.5, 2.0);  // a cut ahead into the second session
  f.decoder->request(0.5, true);
  ASSERT_TRUE(f.decoder->wait_frame(0.5, 2s).value());
  // Read-ahead at rate 2 is 20 frames; the session has 14 left, so the next
  // session's first frame follows, then the frames at the cut.
  for (int i = 0; i < 200 && f.decoder->frame_at(10.5 + 3.0 / 30, false).kind != LookupKind::Exact; ++i)
    std::this_thread::sleep_for(10ms);
  for (double t : {0.5 + 10.0 / 30, 29.0 / 30, 10.0, 10.5, 10.5 + 3.0 / 30})
    EXPECT_EQ(f.decoder->frame_at(t, false).kind, LookupKind::Exact) << t;
  EXPECT_GE(calls.load(), 1);

  // Hits and misses: a seek past what was decoded ahead misses, then lands.
  EXPECT_NE(f.decoder->frame_at(10.9, false).kind, LookupKind::Exact);
  f.decoder->request(10.9, true);
  EXPECT_TRUE(f.decoder->wait_frame(10.9, 2s).value());
}

TEST(PlaybackDecoder, KeepsTheHeldPictureWithinASmallBudget) {
  Fixture f(1ms, 2000);  // twenty pictures fit
  f.decoder->set_held(0.0);
  f.decoder->request(0.5, true);
  ASSERT_TRUE(f.decoder->wait_frame(0.5, 2s).value());
  ASSERT_TRUE(f.decoder->wait_frame(0.0, 2s).value());
  f.decoder->request(0.8, true);  // the frames behind now go first
  ASSERT_TRUE(f.decoder->wait_frame(0.8, 2s).value());
  std::this_thread::sleep_for(200ms);
  EXPECT_LE(f.decoder->cached_count(), 20u);
  // Past the budget, the far pictures of the next session went first.
  EXPECT_EQ(f.decoder->frame_at(10.0, false).kind, LookupKind::Exact);
  EXPECT_NE(f.decoder->frame_at(10.0 + 5.0 / 30, false).kind, LookupKind::Exact);
  EXPECT_EQ(f.decoder->frame_at(0.0, false).kind, LookupKind::Exact);
}

// While playing, the pictures a step is about to decode count against the
// budget before they are made: the cache and the step never hold more than
// the budget between them (they held a step's worth beyond it).
TEST(PlaybackDecoder, PlayingTheCacheAndTheStepItDecodesStayWithinTheBudget) {
  Fixture f(1ms, 2000, 1);  // twenty pictures fit; one session
  std::atomic<std::uint64_t> most{0};
  f.producer->on_decode = [&](const DecodeStep& step) {
    std::uint64_t held = f.decoder->cached_bytes();
    for (std::size_t s = step.target.sample; s < step.end; ++s)
      if (f.decoder->frame_at(double(s) / 30, false).kind != LookupKind::Exact) held += 100;
    most = std::max<std::uint64_t>(most, held);
  };
  for (int k = 0; k < 27; ++k) {
    f.decoder->request(k / 30.0, true);
    ASSERT_TRUE(f.decoder->wait_frame(k / 30.0, 2s).value()) << k;
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_LE(most, 2000u);
  EXPECT_GE(most, 1800u);  // the budget was reached
  EXPECT_LE(f.decoder->cached_count(), 20u);
  // Nothing was pushed out only to be decoded again.
  std::lock_guard lock(f.producer->mu);
  const std::set<FrameKey> distinct(f.producer->asked.begin(), f.producer->asked.end());
  EXPECT_EQ(distinct.size(), f.producer->asked.size());
}

// The pictures a sped-up frame blends: the export's choice among those that
// pass (at most six, spread evenly, the last the playhead's), only within one
// session.
TEST(PlaybackDecoder, FrameTimesBetweenTwoTimesPickThePassedPictures) {
  Fixture f(1ms);
  struct Case {
    double a, b;
    std::vector<std::size_t> samples;
  };
  const Case cases[] = {
      {0.5, 0.5 + 4.0 / 30, {16, 17, 18, 19}},
      {0.5, 0.5 + 10.0 / 30, {16, 18, 20, 21, 23, 25}},
      {0.5, 0.5 + 1.0 / 30, {16}},
      {0.5, 0.5 + 0.5 / 30, {}},  // the same picture
      {0.6, 0.5, {}},             // backwards
      {0.5, 10.2, {}},            // into the next session
  };
  for (const Case& c : cases) {
    const auto times = f.decoder->frame_times_between(c.a, c.b);
    std::vector<std::size_t> samples;
    for (const double t : times) samples.push_back(f.decoder->locate(t)->sample);
    EXPECT_EQ(samples, c.samples) << c.a << " to " << c.b;
  }
  const auto later = f.decoder->frame_times_between(10.5, 10.5 + 2.0 / 30);
  ASSERT_EQ(later.size(), 2u);
  EXPECT_NEAR(later[1], 10.5 + 2.0 / 30, 1e-9);  // recording time, in the second session
}

// Paused, the pictures blended with the playhead's come out of one pass from
// the earliest of them, and stay while the cache is over its budget.
TEST(PlaybackDecoder, BlendedPicturesComeOutOfOnePassAndStayWithinTheBudget) {
  Fixture f(1ms, 700);  // seven pictures fit
  const double b = 0.5 + 10.0 / 30;
  const auto times = f.decoder->frame_times_between(0.5, b);
  ASSERT_EQ(times.size(), 6u);
  f.decoder->request(b, false, times);
  ASSERT_TRUE(f.decoder->wait_frame(b, 2s).value());
  for (const double t : times) EXPECT_EQ(f.decoder->frame_at(t, false).kind, LookupKind::Exact) << t;
  std::this_thread::sleep_for(50ms);
  {
    std::lock_guard lock(f.producer->mu);
    EXPECT_EQ(f.producer->asked, (std::vector<FrameKey>{{0, 16}}));
  }
  EXPECT_LE(f.decoder->cached_count(), 7u);
}

// A budget that cannot hold a frame's pictures: those that do not stay are
// not decoded again and again; the mean goes without them.
TEST(PlaybackDecoder, BlendedPicturesPastTheBudgetAreNotDecodedOverAndOver) {
  Fixture f(1ms, 250);  // two pictures and a half
  const double b = 0.5 + 10.0 / 30;
  const auto times = f.decoder->frame_times_between(0.5, b);
  f.decoder->request(b, false, times);
  ASSERT_TRUE(f.decoder->wait_frame(b, 2s).value());
  std::this_thread::sleep_for(200ms);
  std::lock_guard lock(f.producer->mu);
  EXPECT_LE(f.producer->asked.size(), 7u);
}

TEST(PlaybackDecoder, AnErrorStaysUntilTheRequestChanges) {
  Fixture f(1ms);
  f.producer->broken.insert({0, 15});
  f.decoder->request(0.5, false);
  auto r = f.decoder->wait_frame(0.5, 2s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "bad sample");
  EXPECT_EQ(f.decoder->frame_at(0.5, true).kind, LookupKind::Failed);
  f.decoder->request(0.5, false);  // the same time again: still failed
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(f.decoder->frame_at(0.5, true).kind, LookupKind::Failed);
  f.decoder->request(0.6, false);  // another time retries
  auto ok = f.decoder->wait_frame(0.6, 2s);
  ASSERT_TRUE(ok);
  EXPECT_NE(*ok, nullptr);
}

}  // namespace
}  // namespace palvoro::playback
