/*
 * Opens VideoEncoder on encoders scripted by the tests, feeds it grey NV12 frames and checks the
 * frames, error texts and logged calls that result. A test describes its encoders as
 * ScriptedEncoder values, registry() installs them, and encode_frames() encodes and then drains.
 * The registry has to be in place before open() is called. Copies of a ScriptedEncoder share one
 * call log, so a test can read from its own value what the installed copy did. The size test and
 * the last test install no registry and use the encoders that are there without one; the bit rate
 * test opens no encoder.
 */
#include "media/src/encoder.h"

#include <gtest/gtest.h>

#include "platform/testing/test_transforms.h"
#include "media/src/nal.h"
#include "media/tests/encode_test_support.h"

namespace palvoro {
namespace {

namespace pm = platform::media;
using pm::testing::ScriptedEncoder;

// One NV12 frame at this size is 32 * 32 * 3 / 2 = 1536 bytes. Fields not set here keep their
// EncoderSettings defaults; CodecProperties relies on low_latency being on by default.
EncoderSettings small(VideoCodec codec = VideoCodec::H264) {
  EncoderSettings s;
  s.rate = RateControl::mean_bitrate(400'000);
  s.width = 32;
  s.height = 32;
  s.frame_rate = 30;
  s.key_frame_interval = 30;
  s.codec = codec;
  return s;
}

ScriptedEncoder scripted(std::u16string name) {
  ScriptedEncoder e;
  e.name = std::move(name);
  return e;
}

// Registers the encoders in the order given, which need not be the order in which they are tried.
// Keep the result in a variable: a discarded temporary would be destroyed before open() runs.
pm::testing::ScopedRegistry registry(const std::vector<ScriptedEncoder>& encoders) {
  std::vector<pm::Registration> regs;
  for (const auto& e : encoders) regs.push_back(pm::testing::scripted_registration(e));
  return pm::testing::ScopedRegistry(std::move(regs));
}

// NV12 is a full plane of luma followed by half as many bytes of interleaved chroma. The buffer is
// filled with 128, neutral chroma, and its first width * height bytes are then overwritten with
// the luma, so the picture has no colour. At 32×32 that is 1024 luma and 512 chroma bytes.
std::vector<std::uint8_t> grey_frame(const EncoderSettings& s, std::uint8_t luma) {
  std::vector<std::uint8_t> f(std::size_t{s.width} * s.height * 3 / 2, 128);
  std::fill(f.begin(), f.begin() + std::size_t{s.width} * s.height, luma);
  return f;
}

// Encodes `n` frames and drains; the frames that came out.
Result<std::vector<EncodedFrame>> encode_frames(VideoEncoder& e, const EncoderSettings& s, int n) {
  std::vector<EncodedFrame> all;
  for (int i = 0; i < n; ++i) {
    // The luma climbs by 7 a frame, from 40 to 96 over the nine frames of the longest run, so it
    // stays within a byte. A key frame is requested for frame 0 alone; later ones have to come
    // from key_frame_interval. An error ends the run and becomes the result, and the frames
    // collected so far are dropped.
    PV_TRY_ASSIGN(auto out, e.encode(grey_frame(s, static_cast<std::uint8_t>(40 + 7 * i)), i * 333333, 333333, i == 0));
    all.insert(all.end(), out.begin(), out.end());
  }
  // An encoder may hold frames back, so the count is complete only after the drain.
  PV_TRY_ASSIGN(auto rest, e.drain());
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

// One size is accepted and three are refused: 15×16 has an odd width that is also too small, 18×17
// is large enough but has an odd height, and 14×100 is even but too narrow. The error text repeats
// the size that was asked for.
TEST(EncoderTest, SizeLimits) {
  struct Case {
    std::uint32_t w, h;
    const char* error;
  };
  const Case cases[] = {
      {16, 16, nullptr},
      {15, 16, "the encoder needs an even size of at least 16\u00D716 (got 15\u00D716)"},
      {18, 17, "the encoder needs an even size of at least 16\u00D716 (got 18\u00D717)"},
      {14, 100, "the encoder needs an even size of at least 16\u00D716 (got 14\u00D7100)"},
  };
  for (const Case& c : cases) {
    EncoderSettings s = small();
    s.width = c.w;
    s.height = c.h;
    auto e = VideoEncoder::open(s);
    if (c.error) {
      ASSERT_FALSE(e);
      EXPECT_EQ(e.error().to_string(), c.error);
    } else {
      // GoogleTest evaluates what follows << only when the check fails, so error() is not called
      // on a successful result.
      EXPECT_TRUE(e) << e.error().to_string();
    }
  }
}

// At this quality 1920×1080 at 60 frames gets a quarter of a bit per pixel: 1920 * 1080 * 60 / 4 =
// 31,104,000. The same quarter would give 576,000 for 320×240 at 30 and 497,664,000 for 7680×4320
// at 60, so those two cases pin the lower limit of 2,000,000 and the upper limit of 200,000,000. A
// mean bit rate passes through unchanged until it exceeds 32 bits, where it becomes 4,294,967,295.
TEST(EncoderTest, AverageBitRateOfTheOutputType) {
  struct Case {
    RateControl rate;
    std::uint32_t w, h, fps;
    std::uint32_t bitrate;
  };
  const Case cases[] = {
      {RateControl::constant_quality(0.8f), 1920, 1080, 60, 31'104'000},
      {RateControl::constant_quality(0.8f), 320, 240, 30, 2'000'000},
      {RateControl::constant_quality(0.8f), 7680, 4320, 60, 200'000'000},
      {RateControl::mean_bitrate(6'000'000), 1920, 1080, 60, 6'000'000},
      {RateControl::mean_bitrate(5'000'000'000), 1920, 1080, 60, 4'294'967'295u},
  };
  for (const Case& c : cases) {
    EncoderSettings s;
    s.rate = c.rate;
    s.width = c.w;
    s.height = c.h;
    s.frame_rate = c.fps;
    EXPECT_EQ(encoder::average_bitrate(s), c.bitrate) << c.w << "x" << c.h;
  }
}

// Qualities are clamped to 0..1 and sent as whole percentages: 1.7 gives 100, -0.2 gives 0, and
// 0.455 is rounded to 46 where cutting it off would give 45. A key frame interval of 0 is sent as
// a group size of 1, and a mean bit rate above 32 bits is clamped.
TEST(EncoderTest, CodecProperties) {
  struct Case {
    RateControl rate;
    std::uint32_t interval;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {RateControl::constant_quality(1.7f), 0,
       {"set rate control mode=3", "set quality=100", "set gop size=1", "set b picture count=0",
        "set low latency mode=1"}},
      {RateControl::constant_quality(-0.2f), 60, {"set rate control mode=3", "set quality=0", "set gop size=60"}},
      {RateControl::constant_quality(0.455f), 60, {"set quality=46"}},
      {RateControl::mean_bitrate(9'000'000'000), 60,
       {"set rate control mode=2", "set mean bit rate=4294967295", "set gop size=60"}},
  };
  for (const Case& c : cases) {
    ScriptedEncoder e = scripted(u"probe");
    auto reg = registry({e});
    EncoderSettings s = small();
    s.rate = c.rate;
    s.key_frame_interval = c.interval;
    ASSERT_TRUE(VideoEncoder::open(s));
    // Each expected line must be somewhere in the log; order and further lines are not checked, so
    // a case may list just the properties it is about.
    for (const auto& line : c.sent) EXPECT_TRUE(e.log->contains(line)) << line;
  }
  ScriptedEncoder e = scripted(u"export");
  auto reg = registry({e});
  EncoderSettings s = small();
  s.low_latency = false;
  ASSERT_TRUE(VideoEncoder::open(s));
  EXPECT_TRUE(e.log->contains("set low latency mode=0"));
  // Checked as well as the line above, since a log holding both values would satisfy that one
  // alone.
  EXPECT_FALSE(e.log->contains("set low latency mode=1"));
}

// The order and the end of the search for an encoder. Hardware goes before software even when
// registered after it, and the search stops at the first encoder that starts. When the hardware
// encoders all refuse constant quality, that refusal is the whole error and software is left
// alone; a refusal by a software encoder just moves the search on.
TEST(EncoderTest, CandidateWalk) {
  struct Case {
    const char* name;
    std::vector<ScriptedEncoder> encoders;
    EncoderSettings settings;
    std::string result;  // the chosen description, or the error
    // One entry per encoder, in the order of `encoders` and not in the order tried. It is indexed
    // without a bounds check, so the two lists must have the same length. A failed activation
    // counts as true, as for the broken encoder.
    std::vector<bool> activated;
  };
  const RateControl quality = RateControl::constant_quality(0.6f);
  // Takes the encoder by value, so the change is made to a copy that is then returned.
  auto with = [](ScriptedEncoder e, auto&& change) {
    change(e);
    return e;
  };
  auto settings = [&](RateControl rate, bool hardware, VideoCodec codec = VideoCodec::H264) {
    EncoderSettings s = small(codec);
    s.rate = rate;
    s.allow_hardware = hardware;
    return s;
  };
  const ScriptedEncoder hw_refuses = with(scripted(u"GPU encoder"), [](auto& e) {
    e.hardware = true;
    e.async = true;
    e.refuse_constant_quality = true;
  });
  const ScriptedEncoder sw = scripted(u"Software encoder");
  const ScriptedEncoder sw_refuses = with(scripted(u"Picky encoder"), [](auto& e) { e.refuse_quality_value = true; });
  const ScriptedEncoder hw_ok = with(scripted(u"GPU encoder"), [](auto& e) {
    e.hardware = true;
    e.async = true;
  });
  const ScriptedEncoder broken = with(scripted(u"Broken encoder"), [](auto& e) { e.fail_activation = pm::code::fail; });
  const ScriptedEncoder wrong_type =
      with(scripted(u"Odd encoder"), [](auto& e) { e.fail_output_type = pm::code::invalid_media_type; });
  const ScriptedEncoder no_api = with(scripted(u"Plain encoder"), [](auto& e) { e.no_codec_api = true; });

  // Serves as a complete error in the hardware case and as one entry of the joined list when every
  // candidate has failed.
  const std::string refused = "this encoder doesn\u2019t take a constant quality";
  const Case cases[] = {
      {"hardware first", {sw, hw_ok}, settings(quality, true), "GPU encoder (hardware)", {false, true}},
      {"hardware not allowed", {hw_ok, sw}, settings(quality, false), "Software encoder", {false, true}},
      {"every hardware encoder refuses constant quality: software is not tried",
       {hw_refuses, sw},
       settings(quality, true),
       refused,
       {true, false}},
      {"the refusal of a software encoder is one failure among others",
       {sw_refuses, sw},
       settings(quality, false),
       "Software encoder",
       {true, true}},
      {"a bit rate is taken by any encoder", {hw_refuses}, settings(RateControl::mean_bitrate(1'000'000), true),
       "GPU encoder (hardware)", {true}},
      {"no codec interface takes no constant quality but a bit rate",
       {no_api},
       settings(RateControl::mean_bitrate(1'000'000), true),
       "Plain encoder",
       {true}},
      {"every candidate failed",
       {broken, wrong_type, sw_refuses, no_api},
       settings(quality, true),
       "no H.264 encoder could start: Broken encoder: activating failed: The operation failed. (0x80004005) "
       "(0x80004005); Odd encoder: setting the output type failed: The media type is not valid or not supported by "
       "this object. (0xC00D36B4) (0xc00d36b4); Picky encoder: " +
           refused + "; Plain encoder: " + refused,
       {true, true, true, true}},
      {"no H.264 encoder at all", {}, settings(quality, true), "this computer has no H.264 encoder", {}},
      {"no HEVC encoder at all",
       {sw},
       settings(quality, true, VideoCodec::Hevc),
       "this computer has no HEVC encoder (FFmpeg here has none for HEVC)",
       {false}},
  };
  for (const Case& c : cases) {
    std::vector<ScriptedEncoder> encoders;
    for (const auto& e : c.encoders) {
      ScriptedEncoder copy = e;
      // The encoders above are reused between cases and copies share a log, so each run needs a
      // fresh one. Otherwise the activation of `sw` in the second case would still be in its log
      // in the third, which expects none.
      copy.log = std::make_shared<pm::testing::CallLog>();
      encoders.push_back(copy);
    }
    auto reg = registry(encoders);
    auto opened = VideoEncoder::open(c.settings);
    EXPECT_EQ(opened ? opened->description() : opened.error().to_string(), c.result) << c.name;
    for (std::size_t i = 0; i < encoders.size(); ++i) {
      EXPECT_EQ(encoders[i].log->contains("activate"), c.activated[i]) << c.name << " #" << i;
    }
  }
}

TEST(EncoderTest, UnreadableNamesAreUnnamed) {
  ScriptedEncoder e = scripted(u"");
  e.unnamed = true;
  // The name shows up in the error text, so activation is made to fail in order to get one.
  e.fail_activation = pm::code::fail;
  auto reg = registry({e});
  auto r = VideoEncoder::open(small());
  ASSERT_FALSE(r);
  // rfind with position 0 can match only at the start, which makes this a prefix test; the error
  // code after it is left open.
  EXPECT_EQ(r.error().to_string().rfind("no H.264 encoder could start: unnamed transform: activating failed", 0), 0u);
}

// The encoder accepts NV12 only as its input type number 3, so a first attempt is refused and the
// offered types have to be gone through. The second half offers no NV12 at all, and opening must
// fail.
TEST(EncoderTest, InputTypeSearch) {
  ScriptedEncoder at3 = scripted(u"Fussy encoder");
  at3.nv12_input_index = 3;
  {
    auto reg = registry({at3});
    auto e = VideoEncoder::open(small());
    ASSERT_TRUE(e) << e.error().to_string();
    EXPECT_TRUE(at3.log->contains("input type refused"));
    EXPECT_TRUE(at3.log->contains("input type index 3"));
    auto frames = encode_frames(*e, small(), 3);
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->size(), 3u);
  }
  ScriptedEncoder none = at3;
  none.offer_no_nv12 = true;
  // The copy still points to the log of `at3`, whose lines from the successful run would spoil the
  // check for streaming messages below.
  none.log = std::make_shared<pm::testing::CallLog>();
  auto reg = registry({none});
  auto e = VideoEncoder::open(small());
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().to_string(),
            "no H.264 encoder could start: Fussy encoder: setting the input type failed: The media type is not valid "
            "or not supported by this object. (0xC00D36B4)");
  // A failed set-up sends the transform no streaming messages.
  for (const auto& line : none.log->lines()) EXPECT_EQ(line.rfind("message", 0), std::string::npos) << line;
}

TEST(EncoderTest, AsynchronousEncoderRunsOnItsEvents) {
  ScriptedEncoder hw = scripted(u"GPU encoder");
  hw.hardware = true;
  hw.async = true;
  // Eight frames are more than the three initial credits, so the run can finish only if the
  // encoder's later events are handled too.
  hw.initial_credits = 3;
  auto reg = registry({hw});
  const EncoderSettings s = small();
  auto e = VideoEncoder::open(s);
  ASSERT_TRUE(e) << e.error().to_string();
  EXPECT_TRUE(e->hardware());
  auto frames = encode_frames(*e, s, 8);
  ASSERT_TRUE(frames) << frames.error().to_string();
  ASSERT_EQ(frames->size(), 8u);
  for (std::size_t i = 0; i < frames->size(); ++i) EXPECT_EQ((*frames)[i].time, static_cast<std::int64_t>(i) * 333333);
  // Assigning an error to the result destroys the open encoder, so its closing calls are in the
  // log before the checks. The log itself lives on through `hw`.
  e = Result<VideoEncoder>(fail("dropped"));
  EXPECT_TRUE(hw.log->contains("message end streaming"));
  EXPECT_TRUE(hw.log->contains("shutdown"));
}

// Opening succeeds in all these cases; the error has to come out of encode() or drain(). Where a
// script fails or goes silent after a number of inputs, the frame count is higher, such as 5
// frames against silent_after = 2, so the failure falls within the run.
TEST(EncoderTest, EncoderFailures) {
  // Shortens the wait for a silent encoder to 150 ms, which the cases that never answer have to
  // sit through.
  encoder::testing::ScopedSilenceLimit quick(std::chrono::milliseconds(150));
  struct Case {
    const char* name;
    ScriptedEncoder script;
    int frames;
    std::string error;
  };
  auto make = [](auto&& change) {
    ScriptedEncoder e = scripted(u"Scripted");
    change(e);
    return e;
  };
  const Case cases[] = {
      {"a silent hardware encoder",
       make([](auto& e) {
         e.hardware = e.async = true;
         e.initial_credits = 1;
         e.silent_after = 2;
       }),
       5, "the hardware encoder stopped asking for frames"},
      {"a hardware drain that never ends", make([](auto& e) {
         e.hardware = e.async = true;
         e.drain_never_completes = true;
       }),
       2, "the hardware encoder did not finish"},
      {"no input, no output", make([](auto& e) { e.takes_no_input = true; }), 1,
       "the encoder takes no input and gives no output"},
      {"input refused", make([](auto& e) { e.fail_input_after = 2; }), 4,
       "encoding a frame failed: The operation failed. (0x80004005)"},
      {"asynchronous input refused", make([](auto& e) {
         e.hardware = e.async = true;
         e.fail_input_after = 1;
       }),
       3, "encoding a frame failed: The operation failed. (0x80004005) (0x80004005)"},
  };
  for (const Case& c : cases) {
    auto reg = registry({c.script});
    auto e = VideoEncoder::open(small());
    ASSERT_TRUE(e) << c.name << ": " << e.error().to_string();
    auto r = encode_frames(*e, small(), c.frames);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().to_string(), c.error) << c.name;
  }
}

TEST(EncoderTest, StreamChangesAndEmptyOutputs) {
  ScriptedEncoder changing = scripted(u"Changing");
  changing.stream_change_after = 2;
  ScriptedEncoder empties = scripted(u"Empty");
  empties.empty_outputs = true;
  for (const ScriptedEncoder& script : {changing, empties}) {
    auto reg = registry({script});
    auto e = VideoEncoder::open(small());
    ASSERT_TRUE(e);
    auto frames = encode_frames(*e, small(), 6);
    ASSERT_TRUE(frames) << frames.error().to_string();
    // Every frame comes out once; the renegotiation and the empty samples
    // leave no trace.
    ASSERT_EQ(frames->size(), 6u);
    for (const auto& f : *frames) EXPECT_FALSE(f.bytes.empty());
  }
  // The loop ran a copy of `changing`, but the shared log makes its calls visible here. Without
  // this line the test would also pass if no stream change had taken place.
  EXPECT_TRUE(changing.log->contains("stream change"));
}

TEST(EncoderTest, ShortFramesAndSequenceHeaders) {
  ScriptedEncoder headers = scripted(u"Out of band");
  headers.headers_out_of_band = true;
  auto reg = registry({headers});
  const EncoderSettings s = small();
  auto e = VideoEncoder::open(s);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->frame_bytes(), 32u * 32 * 3 / 2);
  // One byte less than the 1536 needed. The refusal must leave the encoder usable, as the same
  // time stamp is encoded next and exactly one frame is expected in the end.
  auto short_frame = e->encode(std::vector<std::uint8_t>(32 * 32 * 3 / 2 - 1), 0, 333333, true);
  ASSERT_FALSE(short_frame);
  EXPECT_EQ(short_frame.error().to_string(), "short NV12 frame");
  EXPECT_FALSE(e->sequence_header());

  // Longer input is fine: only one frame's bytes are used.
  auto first = e->encode(std::vector<std::uint8_t>(32 * 32 * 2, 90), 0, 333333, true);
  ASSERT_TRUE(first);
  auto rest = e->drain();
  ASSERT_TRUE(rest);
  // The frame may come out of encode() or be held until the drain; joining both lists makes the
  // check independent of that.
  first->insert(first->end(), rest->begin(), rest->end());
  ASSERT_EQ(first->size(), 1u);
  ParameterSets sets;
  auto converted = nal::to_length_prefixed(VideoCodec::H264, first->front().bytes, sets);
  EXPECT_TRUE(converted.key);
  EXPECT_FALSE(sets.sps);  // not in band
  auto header = e->sequence_header();
  ASSERT_TRUE(header);
  (void)nal::to_length_prefixed(VideoCodec::H264, *header, sets);
  // The same `sets` had no SPS after the frame itself, so what completes the record comes from the
  // sequence header.
  EXPECT_TRUE(sets.config_record(VideoCodec::H264));
}

TEST(EncoderTest, RealEncodersGiveAnnexBWithParameterSets) {
  // Live (sliced threads) and export (frame threads, which hold frames back
  // until the drain) give the same frames: all of them, in order, with the
  // key frames where they were asked for.
  for (bool low_latency : {true, false}) {
    for (VideoCodec codec : {VideoCodec::H264, VideoCodec::Hevc}) {
      SCOPED_TRACE(std::string(codec_label(codec)) + (low_latency ? " live" : " export"));
      EncoderSettings s = small(codec);
      s.width = 64;
      s.height = 48;
      // With nine frames and an interval of 4, key frames are due at 0, 4 and 8. encode_frames()
      // requests just the first, so the other two show that the interval works.
      s.key_frame_interval = 4;
      s.low_latency = low_latency;
      auto e = VideoEncoder::open(s);
      ASSERT_TRUE(e) << e.error().to_string();
      EXPECT_FALSE(e->hardware());
      auto frames = encode_frames(*e, s, 9);
      ASSERT_TRUE(frames) << frames.error().to_string();
      ASSERT_EQ(frames->size(), 9u);
      // Declared outside the loop so that parameter sets found in any frame are still there for
      // the configuration record at the end.
      ParameterSets sets;
      std::vector<int> keys;
      for (std::size_t i = 0; i < frames->size(); ++i) {
        if (nal::to_length_prefixed(codec, (*frames)[i].bytes, sets).key) keys.push_back(int(i));
        EXPECT_EQ((*frames)[i].time, std::int64_t(i) * 333333);
      }
      EXPECT_EQ(keys, (std::vector<int>{0, 4, 8}));
      EXPECT_TRUE(sets.config_record(codec));
    }
  }
}

}  // namespace
}  // namespace palvoro
