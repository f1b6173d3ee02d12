/*
 * Checks the helpers that wrap the platform's media calls: one-time start-up, error wording, media
 * types, transform lookup and naming, sample buffers and camera entries. Most tests build
 * attributes or samples in place, hand them to one helper and compare what comes back, often from
 * a table of cases. The lookup test instead installs a scoped registry of made-up transforms, so
 * its results do not depend on what the machine offers. Odd input such as broken UTF-16, a null
 * entry or a zero duration sits beside the normal cases.
 */
#include "media/src/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/testing/test_transforms.h"

namespace palvoro::media_runtime {
namespace {

namespace pm = platform::media;

TEST(StartupCellTest, AFailedStartIsTriedOnceAndReportedToEveryCaller) {
  StartupCell cell;
  std::atomic<int> calls{0};
  auto failing = [&]() -> pm::PStatus {
    ++calls;
    return pm::pfail(pm::code::not_initialized, "The platform is not ready.");
  };
  auto first = cell.ensure(failing);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().to_string(),
            "starting the media libraries failed: The platform is not ready. (0xC00D36B6)");
  Status second;
  // The second call comes from another thread, so a result kept per thread would run the start
  // again and raise the count to 2. Joining first makes it valid to read `second` here.
  std::thread([&] { second = cell.ensure(failing); }).join();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().to_string(), first.error().to_string());
  EXPECT_EQ(calls.load(), 1);
}

TEST(StartupCellTest, ConcurrentFirstCallersShareOneStart) {
  StartupCell cell;
  std::atomic<int> calls{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      EXPECT_TRUE(cell.ensure([&]() -> pm::PStatus {
        ++calls;
        // The pause holds the start open while the other threads arrive, so they meet a start in
        // progress and not a finished one.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return {};
      }));
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_TRUE(ensure_started());
}

TEST(RuntimeTest, StepErrorsCarryTheCodeTwice) {
  // The line break that ends the platform's description must not reach the message. The code then
  // shows in upper-case hex from the platform error and in lower-case from the step.
  auto r = with_step(pm::PResult<int>(pm::pfail(pm::code::device_removed, "The graphics device was removed.\r\n")),
                     "activating");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "activating failed: The graphics device was removed. (0x887A0005) (0x887a0005)");
  // Without a description the code stands alone.
  auto bare = with_step(pm::PStatus(pm::pfail(0x80001234)), "unlocking");
  EXPECT_EQ(bare.error().to_string(), "unlocking failed: 0x80001234 (0x80001234)");
  EXPECT_EQ(*with_step(pm::PResult<int>(7), "activating"), 7);
}

TEST(RuntimeTest, VideoTypeSetsTheFrameRateOnlyWhenGiven) {
  // A rate of 0 means not given: the attribute must be absent, not stored as a zero ratio.
  auto t = video_type(pm::guid::nv12, 1920, 1080, 0);
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->get_u64(pm::attr::frame_rate));
  EXPECT_EQ(*t->get_u64(pm::attr::frame_size), pm::pack2(1920, 1080));
  EXPECT_EQ(*t->get_u32(pm::attr::interlace_mode), 2u);
  EXPECT_EQ(*t->get_u64(pm::attr::pixel_aspect_ratio), pm::pack2(1, 1));
  EXPECT_TRUE(*t->get_guid(pm::attr::major_type) == pm::guid::video);

  auto rated = video_type(pm::guid::h264, 64, 48, 30);
  EXPECT_EQ(*rated->get_u64(pm::attr::frame_rate), pm::pack2(30, 1));
  ASSERT_TRUE(set_bt709(*rated));
  EXPECT_EQ(*rated->get_u32(pm::attr::nominal_range), 2u);
  EXPECT_EQ(*rated->get_u32(pm::attr::yuv_matrix), 1u);
  EXPECT_EQ(*rated->get_u32(pm::attr::video_primaries), 2u);
  EXPECT_EQ(*rated->get_u32(pm::attr::transfer_function), 5u);
}

pm::Registration registration(pm::Guid category, pm::Guid major, pm::Guid in, pm::Guid out, std::u16string name) {
  pm::Registration r;
  r.category = category;
  r.inputs = {{major, in}};
  r.outputs = {{major, out}};
  // The name is captured by value because `make` runs later, when the parameter is gone.
  r.make = [name] {
    pm::Attributes a;
    (void)a.set_string(pm::attr::friendly_name, name);
    return std::make_shared<pm::FactoryActivate>(a, nullptr);
  };
  return r;
}

TEST(RuntimeTest, EnumerationMatchesTheMajorTypeOfTheCategory) {
  // Right and wrong entries differ only in major type, so matching the subtypes alone would return
  // both.
  pm::testing::ScopedRegistry registry({
      registration(pm::guid::audio_encoder, pm::guid::audio, pm::guid::pcm, pm::guid::aac, u"audio right"),
      registration(pm::guid::audio_encoder, pm::guid::video, pm::guid::pcm, pm::guid::aac, u"audio wrong"),
      registration(pm::guid::video_encoder, pm::guid::video, pm::guid::nv12, pm::guid::h264, u"video right"),
      registration(pm::guid::video_encoder, pm::guid::audio, pm::guid::nv12, pm::guid::h264, u"video wrong"),
  });
  struct Case {
    TransformQuery query;
    std::vector<std::string> names;
  };
  // Without subtypes the query filters on category alone and returns both video encoders in
  // registration order, the wrong one included. No match is a success with an empty list, as for
  // HEVC and for the hardware flag, which no entry here sets.
  const Case cases[] = {
      {{pm::guid::audio_encoder, pm::enum_flags::sync, pm::guid::pcm, pm::guid::aac}, {"audio right"}},
      {{pm::guid::video_encoder, pm::enum_flags::sync, pm::guid::nv12, pm::guid::h264}, {"video right"}},
      {{pm::guid::video_encoder, pm::enum_flags::sync, std::nullopt, std::nullopt}, {"video right", "video wrong"}},
      {{pm::guid::video_encoder, pm::enum_flags::sync, pm::guid::nv12, pm::guid::hevc}, {}},
      {{pm::guid::video_encoder, pm::enum_flags::hardware, pm::guid::nv12, pm::guid::h264}, {}},
  };
  for (const Case& c : cases) {
    auto found = enum_transforms(c.query);
    ASSERT_TRUE(found);
    std::vector<std::string> names;
    for (auto& a : *found) names.push_back(transform_name(*a));
    EXPECT_EQ(names, c.names) << c.query.category.name;
  }
}

TEST(RuntimeTest, TransformNames) {
  struct Case {
    std::optional<std::u16string> name;
    std::string expected;
  };
  // A lone surrogate turns into U+FFFD (EF BF BD), while a proper pair becomes one four-byte
  // character. A name of 255 units still fits; at 256 the fallback text is used, not a shortened
  // name.
  const Case cases[] = {
      {u"libx264 H.264 encoder", "libx264 H.264 encoder"},
      {std::nullopt, "unnamed transform"},
      {std::u16string(u"bad \xD800 half"), "bad \xEF\xBF\xBD half"},
      {std::u16string(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80"},
      {std::u16string(255, u'x'), std::string(255, 'x')},
      {std::u16string(256, u'x'), "unnamed transform"},  // no room for the terminator
  };
  for (const Case& c : cases) {
    pm::Attributes a;
    if (c.name) (void)a.set_string(pm::attr::friendly_name, *c.name);
    pm::FactoryActivate activate(a, nullptr);
    EXPECT_EQ(transform_name(activate), c.expected);
  }
}

TEST(RuntimeTest, SamplesFromBytes) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4};
  struct Case {
    std::int64_t duration;
    bool has_duration;
  };
  // Zero and negative durations are left unset; 1 is the smallest that is stored.
  for (const Case c : {Case{0, false}, Case{-5, false}, Case{1, true}, Case{333333, true}}) {
    auto s = sample_from_bytes(bytes, 1000, c.duration);
    ASSERT_TRUE(s);
    EXPECT_EQ(*(*s)->time(), 1000);
    EXPECT_EQ((*s)->has_duration(), c.has_duration) << c.duration;
    if (c.has_duration) {
      EXPECT_EQ(*(*s)->duration(), c.duration);
    }
    auto copy = sample_bytes(**s);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, bytes);
  }
}

TEST(RuntimeTest, OutputSamplesAlignOnlyFromTwo) {
  // The stored value is the alignment minus one: 16 gives 15, 64 gives 63, and 0 and 1 both give
  // 0. Only the first pair names its type, and the list takes its element type from it.
  for (auto [alignment, flags] : {std::pair{0u, 0u}, {1u, 0u}, {16u, 15u}, {64u, 63u}}) {
    auto s = output_sample(4096, alignment);
    ASSERT_TRUE(s);
    ASSERT_EQ((*s)->buffers().size(), 1u);
    EXPECT_EQ((*s)->buffers()[0]->alignment, flags);
    EXPECT_EQ((*s)->buffers()[0]->max_length, 4096u);
    // The size asked for is capacity only; a new buffer holds no bytes yet.
    EXPECT_TRUE((*s)->buffers()[0]->bytes.empty());
  }
}

TEST(RuntimeTest, VideoSourceEntriesSkipSourcesWithoutALink) {
  auto source = [](std::optional<std::u16string> link, std::optional<std::u16string> name) {
    pm::Attributes a;
    if (link) (void)a.set_string(pm::attr::device_symbolic_link, *link);
    if (name) (void)a.set_string(pm::attr::device_friendly_name, *name);
    return std::make_shared<pm::FactoryActivate>(a, nullptr);
  };
  // Three entries are skipped: no link, a link with a lone surrogate, and a null pointer. A
  // missing or broken name does not drop an entry; it only leaves the name empty.
  const std::vector<pm::ActivatePtr> list = {
      source(std::nullopt, u"no link"),
      source(u"/dev/video0", u"Front camera"),
      source(std::u16string(u"bad\xDC00"), u"bad link"),
      nullptr,
      source(u"/dev/video2", std::nullopt),
      source(u"/dev/video3", std::u16string(u"bad\xD800name")),
  };
  // Each call moves `rest` past the entry it returns and those it skipped, which is what ends the
  // loop below.
  std::span<const pm::ActivatePtr> rest(list);
  std::vector<std::pair<std::string, std::string>> found;
  while (auto e = video_source_entry(rest)) found.emplace_back(e->symbolic_link, e->friendly_name);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"/dev/video0", "Front camera"}, {"/dev/video2", ""}, {"/dev/video3", ""}};
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(rest.empty());
}

}  // namespace
}  // namespace palvoro::media_runtime
