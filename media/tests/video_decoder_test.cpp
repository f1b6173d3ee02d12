// The video decoder: the candidate walk, output choice, picture copies,
// time matching, stream changes, drains and every error, against a scripted
// decoder transform; then real H.264 and HEVC streams made by `ffmpeg`,
// decoded whole, across a drain and from a key frame in the middle.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "base/testing/testing.h"
#include "platform/src/media/ffmpeg_decoder.h"
#include "platform/src/media/transform.h"
#include "media/src/video_decoder.h"

namespace palvoro {
namespace {

namespace media = platform::media;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// A scripted decoder transform

struct DecoderScript {
  std::vector<media::Guid> offers{media::guid::nv12};
  uint32_t width = 64;  // output picture size
  uint32_t height = 48;
  std::optional<uint32_t> activate_error;
  std::optional<uint32_t> refuse_input;
  bool provides_samples = false;
  int64_t time_shift = 0;  // output time = input time + shift
  size_t hold = 0;         // pictures held back inside
  bool drop_first = false; // the first input gives no picture
  // Before output number `change_at`, the stream changes.
  std::optional<size_t> change_at;
  uint32_t change_width = 0;
  uint32_t change_height = 0;
  std::vector<media::Guid> change_offers;
  std::optional<uint32_t> input_error;
  std::optional<uint32_t> output_error;
  std::optional<uint32_t> drain_error;
  bool never_accepts = false;
  bool short_buffer = false;

  // What happened.
  std::vector<std::string> messages;
  std::vector<int64_t> inputs;
  size_t outputs = 0;
};

class ScriptedDecoder final : public media::Transform {
 public:
  explicit ScriptedDecoder(std::shared_ptr<DecoderScript> s) : s_(std::move(s)) {}

  media::PStatus set_input_type(uint32_t, const media::MediaType&) override {
    if (s_->refuse_input) return media::pfail(*s_->refuse_input);
    input_set_ = true;
    return {};
  }
  media::PStatus set_output_type(uint32_t, const media::MediaType& t) override {
    output_ = t.subtype_or_none();
    return {};
  }
  media::PResult<media::MediaType> input_available_type(uint32_t, uint32_t) override {
    return media::pfail(media::code::no_more_types);
  }
  media::PResult<media::MediaType> output_available_type(uint32_t, uint32_t index) override {
    if (index >= s_->offers.size()) return media::pfail(media::code::no_more_types);
    media::MediaType t;
    (void)t.set_guid(media::attr::major_type, media::guid::video);
    (void)t.set_guid(media::attr::subtype, s_->offers[index]);
    (void)t.set_u64(media::attr::frame_size, media::pack2(s_->width, s_->height));
    return t;
  }
  media::PResult<media::MediaType> output_current_type(uint32_t) override { return media::pfail(media::code::type_not_set); }
  media::PResult<media::OutputStreamInfo> output_stream_info(uint32_t) override {
    media::OutputStreamInfo info;
    info.flags = s_->provides_samples ? media::stream_flags::provides_samples : 0;
    info.size = 16;  // too small on purpose: the decoder takes the picture's size
    return info;
  }
  media::PStatus process_message(media::Message m) override {
    static const std::map<media::Message, const char*> names = {
        {media::Message::NotifyBeginStreaming, "begin streaming"}, {media::Message::NotifyEndStreaming, "end streaming"},
        {media::Message::NotifyStartOfStream, "start of stream"},  {media::Message::NotifyEndOfStream, "end of stream"},
        {media::Message::CommandDrain, "drain"},                   {media::Message::CommandFlush, "flush"}};
    s_->messages.push_back(names.at(m));
    if (m == media::Message::CommandDrain) {
      if (s_->drain_error) return media::pfail(*s_->drain_error);
      draining_ = true;
    }
    if (m == media::Message::CommandFlush) queue_.clear();
    return {};
  }
  media::PStatus process_input(uint32_t, const media::SamplePtr& sample) override {
    if (s_->never_accepts) return media::pfail(media::code::not_accepting);
    if (s_->input_error) return media::pfail(*s_->input_error);
    if (queue_.size() > s_->hold) return media::pfail(media::code::not_accepting);
    const int64_t t = *sample->time();
    s_->inputs.push_back(t);
    if (s_->drop_first && s_->inputs.size() == 1) return {};
    queue_.push_back(t);
    return {};
  }
  media::PStatus process_output(uint32_t, std::span<media::OutputDataBuffer> buffers) override {
    if (s_->output_error) return media::pfail(*s_->output_error);
    if (queue_.empty() || (!draining_ && queue_.size() <= s_->hold)) {
      if (queue_.empty()) draining_ = false;
      return media::pfail(media::code::need_more_input);
    }
    if (s_->change_at && s_->outputs == *s_->change_at && !changed_) {
      changed_ = true;
      s_->width = s_->change_width;
      s_->height = s_->change_height;
      s_->offers = s_->change_offers;
      return media::pfail(media::code::stream_change);
    }
    const int64_t t = queue_.front();
    queue_.pop_front();
    const size_t n = s_->outputs++;
    // Luma rows (padding included) hold n + 1, the chroma plane 0x80.
    const size_t b = output_ == media::guid::p010 ? 2 : 1;
    const size_t stride = size_t{s_->width} * b;
    std::vector<uint8_t> bytes(stride * s_->height * 3 / 2, 0x80);
    std::fill(bytes.begin(), bytes.begin() + stride * s_->height, static_cast<uint8_t>(n + 1));
    if (s_->short_buffer) bytes.resize(bytes.size() / 2);
    auto& slot = buffers[0];
    if (!slot.sample) slot.sample = std::make_shared<media::Sample>();
    if (slot.sample->buffers().empty()) {
      auto b2 = std::make_shared<media::MediaBuffer>();
      b2->max_length = static_cast<uint32_t>(bytes.size());
      slot.sample->add_buffer(b2);
    }
    auto& buffer = slot.sample->buffers().front();
    if (bytes.size() > buffer->max_length) return media::pfail(media::code::buffer_too_small);
    buffer->bytes = std::move(bytes);
    slot.sample->set_time(t + s_->time_shift);
    return {};
  }

 private:
  std::shared_ptr<DecoderScript> s_;
  bool input_set_ = false;
  media::Guid output_;
  std::deque<int64_t> queue_;
  bool draining_ = false;
  bool changed_ = false;
};

media::Registration scripted(std::shared_ptr<DecoderScript> s, const char16_t* name = u"Test decoder") {
  media::Registration r;
  r.category = media::guid::video_decoder;
  r.kind = media::enum_flags::sync;
  r.inputs = {{media::guid::video, media::guid::h264}, {media::guid::video, media::guid::hevc}};
  r.outputs = {{media::guid::video, media::guid::nv12}};
  r.make = [s, name]() -> media::ActivatePtr {
    media::Attributes a;
    (void)a.set_string(media::attr::friendly_name, name);
    return std::make_shared<media::FactoryActivate>(std::move(a), [s]() -> media::PResult<std::unique_ptr<media::Transform>> {
      if (s->activate_error) return media::pfail(*s->activate_error);
      return std::unique_ptr<media::Transform>(new ScriptedDecoder(s));
    });
  };
  return r;
}

// An avcC with one (made-up) SPS and PPS, and two length-prefixed samples.
const ByteList kAvcC = {1, 0x64, 0, 0x1f, 0xff, 0xe1, 0, 4, 0x67, 0x64, 0, 0x1f, 1, 0, 2, 0x68, 0xee};
// An hvcC without arrays, declaring 4-byte lengths.
const ByteList kHvcC = [] {
  ByteList r(23, 0);
  r[0] = 1;
  r[21] = 0x0F;
  return r;
}();
const ByteList kKey = {0, 0, 0, 2, 0x65, 0x88};
const ByteList kDelta = {0, 0, 0, 2, 0x41, 0x9a};

std::string display(uint32_t code) { return media::PlatformError(code).display(); }

// A picture's time in the decoder's 100 ns units.
int64_t ticks(const Picture& f) { return std::llround(f.time * 1e7); }

std::vector<Picture> take_all(VideoDecoder& d) {
  std::vector<Picture> out;
  while (auto f = d.take_frame()) out.push_back(std::move(*f));
  return out;
}

TEST(VideoDecoderCandidates, WalkAndFailureTexts) {
  struct Case {
    const char* what;
    std::vector<std::function<void(DecoderScript&)>> decoders;  // one per registered decoder
    VideoCodec codec;
    std::optional<std::string> error;  // none: opens
  };
  const std::vector<Case> cases = {
      {"no H.264 decoder", {}, VideoCodec::H264, "this computer has no H.264 decoder"},
      {"no HEVC decoder", {}, VideoCodec::Hevc,
       "this computer has no HEVC decoder (FFmpeg here has none for HEVC)"},
      {"refuses the input", {[](auto& s) { s.refuse_input = 0xC00D36B4; }}, VideoCodec::H264,
       "no decoder could open the video: Test decoder: setting the input type: " + display(0xC00D36B4)},
      {"two fail", {[](auto& s) { s.activate_error = 0x80004005; }, [](auto& s) { s.offers = {media::guid::i420}; }},
       VideoCodec::Hevc,
       "no decoder could open the video: Test decoder: activating: " + display(0x80004005) +
           "; Test decoder: the decoder offers neither NV12 nor P010"},
      {"the second works", {[](auto& s) { s.activate_error = 0x80004005; }, [](auto&) {}}, VideoCodec::H264, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<media::Registration> regs;
    std::vector<std::shared_ptr<DecoderScript>> scripts;
    for (const auto& edit : c.decoders) {
      auto s = std::make_shared<DecoderScript>();
      edit(*s);
      scripts.push_back(s);
      regs.push_back(scripted(s));
    }
    media::testing::ScopedRegistry registry(std::move(regs));
    auto d = VideoDecoder::open(c.codec, c.codec == VideoCodec::Hevc ? kHvcC : kAvcC, 64, 48, false);
    if (c.error) {
      ASSERT_FALSE(d);
      EXPECT_EQ(d.error().to_string(), *c.error);
    } else {
      ASSERT_TRUE(d) << d.error().to_string();
      EXPECT_EQ(scripts.back()->messages, (std::vector<std::string>{"begin streaming", "start of stream"}));
    }
  }
  // The record is read before any decoder is looked for.
  media::testing::ScopedRegistry none({});
  auto bad = VideoDecoder::open(VideoCodec::H264, ByteList{1, 2, 3}, 64, 48, false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().to_string(), "short avcC");
}

TEST(VideoDecoderOutput, NV12UnlessTenBitIsPreferred) {
  struct Case {
    std::vector<media::Guid> offers;
    bool prefer;
    bool ten;
  };
  const Case cases[] = {
      {{media::guid::nv12, media::guid::p010}, false, false},
      {{media::guid::nv12, media::guid::p010}, true, true},
      {{media::guid::p010, media::guid::nv12}, false, false},
      {{media::guid::p010}, false, true},
      {{media::guid::i420, media::guid::nv12}, true, false},
  };
  for (const auto& c : cases) {
    auto s = std::make_shared<DecoderScript>();
    s->offers = c.offers;
    media::testing::ScopedRegistry registry({scripted(s)});
    auto d = VideoDecoder::open(VideoCodec::Hevc, kHvcC, 64, 48, c.prefer);
    ASSERT_TRUE(d) << d.error().to_string();
    EXPECT_EQ(d->ten_bit(), c.ten);
    // Pictures carry the stream's matrix and range.
    d->set_matrix(YuvMatrix::bt601(true));
    ASSERT_TRUE(d->decode(kKey, 0, true, true));
    auto f = d->take_frame();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->wide(), c.ten);
    EXPECT_EQ(f->matrix(), YuvMatrix::bt601(true));
    EXPECT_EQ(std::string(f->format.data(), 4), c.ten ? "xf20" : "420f");
    EXPECT_EQ(f->data->size(), 64u * 48 * 3 / 2 * (c.ten ? 2 : 1));
  }
}

TEST(VideoDecoderOutput, PaddedPicturesAreCutToTheNominalSize) {
  struct Case {
    uint32_t nominal_w, nominal_h, out_w, out_h, frame_w, frame_h;
    bool provides;
  };
  const Case cases[] = {
      {64, 48, 64, 64, 64, 48, false},      // coded 64 rows for 48: chroma from row 64
      {64, 48, 64, 64, 64, 48, true},
      {1281, 721, 1282, 722, 1280, 720, false},  // odd: cut to even
      {64, 48, 80, 48, 64, 48, false},      // a wider stride
  };
  for (const auto& c : cases) {
    auto s = std::make_shared<DecoderScript>();
    s->width = c.out_w;
    s->height = c.out_h;
    s->provides_samples = c.provides;
    media::testing::ScopedRegistry registry({scripted(s)});
    auto d = VideoDecoder::open(VideoCodec::H264, kAvcC, c.nominal_w, c.nominal_h, false);
    ASSERT_TRUE(d) << d.error().to_string();
    ASSERT_TRUE(d->decode(kKey, 0, true, true));
    auto f = d->take_frame();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->width, c.frame_w);
    EXPECT_EQ(f->height, c.frame_h);
    const size_t luma = size_t{c.frame_w} * c.frame_h;
    const std::vector<uint8_t>& bytes = *f->data;
    ASSERT_EQ(bytes.size(), luma * 3 / 2);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + luma, [](uint8_t v) { return v == 1; }));
    EXPECT_TRUE(std::all_of(bytes.begin() + luma, bytes.end(), [](uint8_t v) { return v == 0x80; }))
        << "the chroma plane was read from the wrong row";
  }
}

TEST(VideoDecoderOutput, PicturesGetTheTimeOfTheirInput) {
  struct Case {
    const char* what;
    int64_t shift;
    bool drop_first;
    std::vector<int64_t> times;
  };
  const Case cases[] = {
      {"exact", 0, false, {0, 400000, 800000, 1200000}},
      {"3000 away", 3000, false, {0, 400000, 800000, 1200000}},
      {"a picture skipped: its input goes with the next", 3000, true, {400000, 800000, 1200000}},
      {"too far to match: the oldest input", 7000, true, {0, 400000, 800000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = std::make_shared<DecoderScript>();
    s->time_shift = c.shift;
    s->drop_first = c.drop_first;
    s->hold = 1;
    media::testing::ScopedRegistry registry({scripted(s)});
    auto d = VideoDecoder::open(VideoCodec::H264, kAvcC, 64, 48, false);
    ASSERT_TRUE(d);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(d->decode(i == 0 ? kKey : kDelta, i * 400000, i == 0, true));
    ASSERT_TRUE(d->drain());
    std::vector<int64_t> times;
    for (const auto& f : take_all(*d)) times.push_back(ticks(f));
    EXPECT_EQ(times, c.times);
  }
}

TEST(VideoDecoderOutput, UnwantedPicturesAreNotDelivered) {
  auto s = std::make_shared<DecoderScript>();
  media::testing::ScopedRegistry registry({scripted(s)});
  auto d = VideoDecoder::open(VideoCodec::H264, kAvcC, 64, 48, false);
  ASSERT_TRUE(d);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(d->decode(i == 0 ? kKey : kDelta, i * 100, i == 0, i >= 3));
  auto frames = take_all(*d);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(ticks(frames[0]), 300);
  EXPECT_EQ((*frames[0].data)[0], 4);  // the fourth picture out
  EXPECT_EQ(s->outputs, 5u);

  ASSERT_TRUE(d->decode(kDelta, 500, false, true));
  d->discard_frames();
  EXPECT_FALSE(d->take_frame());
}

TEST(VideoDecoderOutput, AStreamChangeSwitchesSizeAndFormat) {
  auto s = std::make_shared<DecoderScript>();
  s->change_at = 2;
  s->change_width = 64;
  s->change_height = 64;
  s->change_offers = {media::guid::p010};
  media::testing::ScopedRegistry registry({scripted(s)});
  auto d = VideoDecoder::open(VideoCodec::H264, kAvcC, 64, 48, false);
  ASSERT_TRUE(d);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(d->decode(i == 0 ? kKey : kDelta, i, i == 0, true));
  auto frames = take_all(*d);
  ASSERT_EQ(frames.size(), 4u);
  for (size_t i = 0; i < frames.size(); ++i) {
    const bool ten = i >= 2;
    EXPECT_EQ(frames[i].wide(), ten);
    EXPECT_EQ(frames[i].width, 64u);
    EXPECT_EQ(frames[i].height, 48u);
    const size_t luma = 64 * 48 * (ten ? 2 : 1);
    const std::vector<uint8_t>& bytes = *frames[i].data;
    ASSERT_EQ(bytes.size(), luma * 3 / 2);
    EXPECT_EQ(bytes[luma - 1], i + 1);
    EXPECT_EQ(bytes[luma], 0x80);
  }
  EXPECT_EQ(d->frame_height(), 64u);
}

TEST(VideoDecoderErrors, EachStepNamesItsFailure) {
  struct Case {
    const char* what;
    std::function<void(DecoderScript&)> edit;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"input refused", [](auto& s) { s.input_error = 0x80004005; }, "decoding a frame failed: " + display(0x80004005)},
      {"never takes input", [](auto& s) { s.never_accepts = true; }, "the decoder takes no input and gives no output"},
      {"output fails", [](auto& s) { s.output_error = 0x8000FFFF; }, "taking a decoded frame: " + display(0x8000FFFF)},
      {"a short picture", [](auto& s) { s.short_buffer = true; },
       "decoded frame is smaller than expected (2304 < 4608 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = std::make_shared<DecoderScript>();
    c.edit(*s);
    media::testing::ScopedRegistry registry({scripted(s)});
    auto d = VideoDecoder::open(VideoCodec::H264, kAvcC, 64, 48, false);
    ASSERT_TRUE(d);
    auto st = d->decode(kKey, 0, true, true);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().to_string(), c.message);
  }
  // A sample whose lengths run past its end.
  auto s = std::make_shared<DecoderScript>();
  s->hold = 1;
  media::testing::ScopedRegistry registry({scripted(s)});
  auto d = VideoDecoder::open(VideoCodec::H264, kAvcC, 64, 48, false);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->decode(ByteList{0, 0, 0, 9, 1}, 0, true, true).error().to_string(), "NAL unit runs past the sample");
  ASSERT_TRUE(d->decode(kKey, 0, true, true));
  s->drain_error = 0x80004005;
  EXPECT_EQ(d->drain().error().to_string(), "draining the decoder: " + display(0x80004005));
}

TEST(VideoDecoderDrain, TheGroupOfPicturesIsFedAgainAfterADrain) {
  auto s = std::make_shared<DecoderScript>();
  s->hold = 2;
  media::testing::ScopedRegistry registry({scripted(s)});
  {
    auto d = VideoDecoder::open(VideoCodec::H264, kAvcC, 64, 48, false);
    ASSERT_TRUE(d);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(d->decode(i == 0 ? kKey : kDelta, i * 10, i == 0, true));
    ASSERT_TRUE(d->drain());
    EXPECT_EQ(take_all(*d).size(), 4u);
    // Draining with nothing inside sends nothing.
    const size_t messages = s->messages.size();
    ASSERT_TRUE(d->drain());
    EXPECT_EQ(s->messages.size(), messages);

    // The next delta sample replays the four before it; only its own picture
    // is delivered.
    ASSERT_TRUE(d->decode(kDelta, 40, false, true));
    ASSERT_TRUE(d->drain());
    EXPECT_EQ(s->inputs, (std::vector<int64_t>{0, 10, 20, 30, 0, 10, 20, 30, 40}));
    auto frames = take_all(*d);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(ticks(frames[0]), 40);

    // A key sample after a drain starts afresh.
    ASSERT_TRUE(d->decode(kKey, 50, true, true));
    EXPECT_EQ(s->inputs.back(), 50);
    EXPECT_EQ(s->inputs.size(), 10u);
  }
  // Dropping the decoder flushes it and ends the stream.
  ASSERT_GE(s->messages.size(), 2u);
  EXPECT_EQ(s->messages[s->messages.size() - 2], "flush");
  EXPECT_EQ(s->messages.back(), "end streaming");
}

TEST(VideoDecoderDrain, AGroupTooLargeToKeepIsNotFedAgain) {
  auto s = std::make_shared<DecoderScript>();
  s->hold = 1;
  media::testing::ScopedRegistry registry({scripted(s)});
  auto d = VideoDecoder::open(VideoCodec::H264, kAvcC, 64, 48, false);
  ASSERT_TRUE(d);
  d->set_history_limit(20);  // the key sample and its parameter sets fill it
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(d->decode(i == 0 ? kKey : kDelta, i, i == 0, true));
  ASSERT_TRUE(d->drain());
  EXPECT_EQ(take_all(*d).size(), 3u);
  ASSERT_TRUE(d->decode(kDelta, 3, false, true));
  EXPECT_EQ(s->inputs, (std::vector<int64_t>{0, 1, 2, 3}));
  // A key sample starts a new group, kept again.
  ASSERT_TRUE(d->decode(kKey, 4, true, true));
  d->set_history_limit(1000);
  ASSERT_TRUE(d->decode(kDelta, 5, false, true));
  ASSERT_TRUE(d->drain());
  ASSERT_TRUE(d->decode(kDelta, 6, false, true));
  EXPECT_EQ(s->inputs, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 4, 5, 6}));
}

// ---------------------------------------------------------------------------
// Real streams

bool have_ffmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

struct Stream {
  ByteList config;
  std::vector<LengthPrefixed> samples;
};

// The access units (Annex-B, 4-byte start codes) of an elementary stream
// with access-unit delimiters.
std::vector<ByteList> access_units(VideoCodec codec, const ByteList& es) {
  const auto units = nal::split_annex_b(es);
  std::vector<ByteList> aus;
  for (ByteView u : units) {
    const unsigned type = codec == VideoCodec::H264 ? (u[0] & 0x1F) : ((u[0] >> 1) & 0x3F);
    const bool delimiter = codec == VideoCodec::H264 ? type == 9 : type == 35;
    if (delimiter || aus.empty()) aus.emplace_back();
    aus.back().insert(aus.back().end(), {0, 0, 0, 1});
    aus.back().insert(aus.back().end(), u.begin(), u.end());
  }
  return aus;
}

// Splits an Annex-B elementary stream with access-unit delimiters into
// length-prefixed samples and the configuration record.
Result<Stream> split_stream(VideoCodec codec, const ByteList& es) {
  Stream s;
  ParameterSets sets;
  for (const auto& au : access_units(codec, es)) {
    auto lp = nal::to_length_prefixed(codec, au, sets);
    if (!lp.sample.empty()) s.samples.push_back(std::move(lp));
  }
  PV_TRY_ASSIGN(s.config, sets.config_record(codec));
  return s;
}

ByteList read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return ByteList((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class RealStreams : public test::TempDirTest {
 protected:
  void SetUp() override {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed; it makes the test streams";
  }

  // Encodes 12 pictures of 64 × 48 (a key frame every 6) and decodes them
  // with ffmpeg as the reference.
  void make(VideoCodec codec) {
    const auto es = dir() / "stream.es";
    const auto ref = dir() / "ref.nv12";
    const std::string encode =
        codec == VideoCodec::H264
            ? "-c:v libx264 -preset ultrafast -g 6 -bf 0 -x264-params aud=1 -f h264"
            : "-c:v libx265 -preset ultrafast -g 6 -bf 0 -x265-params aud=1:keyint=6:min-keyint=6:log-level=error -f hevc";
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=s=64x48:r=25:d=0.48 -pix_fmt yuv420p " + encode +
                            " '" + es.string() + "' && ffmpeg -v error -y -i '" + es.string() +
                            "' -f rawvideo -pix_fmt nv12 '" + ref.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    auto s = split_stream(codec, read_file(es));
    ASSERT_TRUE(s) << s.error().to_string();
    stream_ = std::move(*s);
    reference_ = read_file(ref);
    ASSERT_EQ(stream_.samples.size(), 12u);
    ASSERT_EQ(reference_.size(), 12u * 64 * 48 * 3 / 2);
  }

  // Picture i of the reference as NV12.
  ByteView reference(size_t i) const { return ByteView(reference_).subspan(i * 4608, 4608); }

  void expect_picture(const Picture& f, size_t i) {
    ASSERT_EQ(ticks(f), static_cast<int64_t>(i) * 400000);
    ASSERT_EQ(f.width, 64u);
    ASSERT_EQ(f.height, 48u);
    const size_t b = f.wide() ? 2 : 1;
    const std::vector<uint8_t>& bytes = *f.data;
    ASSERT_EQ(bytes.size(), 4608 * b);
    const ByteView ref = reference(i);
    int worst = 0;
    for (size_t k = 0; k < ref.size(); ++k) {
      const int v = f.wide() ? bytes[2 * k + 1] : bytes[k];  // P010: the high byte
      worst = std::max(worst, std::abs(v - ref[k]));
    }
    EXPECT_LE(worst, 1) << "picture " << i;
  }

  Stream stream_;
  ByteList reference_;
};

TEST_F(RealStreams, WholeStreamsDecodeLikeTheReference) {
  struct Case {
    VideoCodec codec;
    bool ten_bit;
  };
  for (const auto& c : {Case{VideoCodec::H264, false}, Case{VideoCodec::Hevc, false}, Case{VideoCodec::Hevc, true}}) {
    SCOPED_TRACE(c.codec == VideoCodec::H264 ? "H.264" : (c.ten_bit ? "HEVC to P010" : "HEVC"));
    make(c.codec);
    auto d = VideoDecoder::open(c.codec, stream_.config, 64, 48, c.ten_bit);
    ASSERT_TRUE(d) << d.error().to_string();
    std::vector<Picture> frames;
    for (size_t i = 0; i < stream_.samples.size(); ++i) {
      ASSERT_TRUE(d->decode(stream_.samples[i].sample, static_cast<int64_t>(i) * 400000, stream_.samples[i].key, true));
      for (auto& f : take_all(*d)) frames.push_back(std::move(f));
    }
    ASSERT_TRUE(d->drain());
    for (auto& f : take_all(*d)) frames.push_back(std::move(f));
    ASSERT_EQ(frames.size(), 12u);
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].wide(), c.ten_bit);
      expect_picture(frames[i], i);
    }
  }
}

TEST_F(RealStreams, DecodingGoesOnAfterADrainAndFromAKeyFrame) {
  make(VideoCodec::H264);
  ASSERT_TRUE(stream_.samples[0].key && stream_.samples[6].key && !stream_.samples[4].key);
  auto d = VideoDecoder::open(VideoCodec::H264, stream_.config, 64, 48, false);
  ASSERT_TRUE(d);
  auto feed = [&](size_t from, size_t to, size_t wanted_from) {
    for (size_t i = from; i < to; ++i) {
      ASSERT_TRUE(d->decode(stream_.samples[i].sample, static_cast<int64_t>(i) * 400000, stream_.samples[i].key,
                            i >= wanted_from));
    }
  };
  // Four pictures, a drain (as at the end of a stretch), then the rest.
  feed(0, 4, 0);
  ASSERT_TRUE(d->drain());
  feed(4, 12, 0);
  ASSERT_TRUE(d->drain());
  auto frames = take_all(*d);
  ASSERT_EQ(frames.size(), 12u);
  for (size_t i = 0; i < frames.size(); ++i) expect_picture(frames[i], i);

  // A seek: from the key frame at 6, wanting pictures from 8 on.
  auto e = VideoDecoder::open(VideoCodec::H264, stream_.config, 64, 48, false);
  ASSERT_TRUE(e);
  for (size_t i = 6; i < 12; ++i) {
    ASSERT_TRUE(e->decode(stream_.samples[i].sample, static_cast<int64_t>(i) * 400000, stream_.samples[i].key, i >= 8));
  }
  ASSERT_TRUE(e->drain());
  frames = take_all(*e);
  ASSERT_EQ(frames.size(), 4u);
  for (size_t i = 0; i < frames.size(); ++i) expect_picture(frames[i], i + 8);
}

// A whole stream's pictures let go of at once keep only a few buffers for
// later pictures, and a picture still held never lends its buffer: decoding
// the stream again while one old picture is held leaves that picture as it
// was and gives every new picture a buffer of its own.
TEST_F(RealStreams, SpareBuffersStayFewAndNeverComeFromAHeldPicture) {
  make(VideoCodec::H264);
  auto d = VideoDecoder::open(VideoCodec::H264, stream_.config, 64, 48, false);
  ASSERT_TRUE(d);
  auto decode_all = [&] {
    for (size_t i = 0; i < stream_.samples.size(); ++i) {
      EXPECT_TRUE(d->decode(stream_.samples[i].sample, static_cast<int64_t>(i) * 400000, stream_.samples[i].key, true));
    }
    EXPECT_TRUE(d->drain());
    return take_all(*d);
  };
  std::vector<Picture> first = decode_all();
  ASSERT_EQ(first.size(), 12u);
  ASSERT_GT(first.size(), VideoDecoder::most_spare_buffers() + 1) << "the stream must outnumber the spares";
  EXPECT_EQ(d->spare_buffers(), 0u);
  Picture kept = first[3];
  const std::vector<uint8_t> kept_bytes = *kept.data;
  first.clear();
  EXPECT_EQ(d->spare_buffers(), VideoDecoder::most_spare_buffers()) << "eleven let go of, the spares at their bound";

  std::vector<Picture> second = decode_all();
  ASSERT_EQ(second.size(), 12u);
  EXPECT_EQ(d->spare_buffers(), 0u) << "the new pictures took every spare";
  for (size_t i = 0; i < second.size(); ++i) {
    expect_picture(second[i], i);
    EXPECT_NE(second[i].data->data(), kept.data->data()) << "picture " << i << " was written into a held picture";
  }
  EXPECT_TRUE(*kept.data == kept_bytes) << "the held picture changed";
  expect_picture(kept, 3);
}

// A decode call lends a spare buffer to the transform each time it asks for
// a picture, including the last ask, which ends with the transform wanting
// more input: that buffer comes back unwritten. Pictures let go of two at a
// time (as a playing cache lets go of them) keep serving the pictures after
// them, however many decode calls there are; none is freed to be made
// afresh for the next picture.
TEST_F(RealStreams, ABufferLentForNoPictureStaysASpare) {
  make(VideoCodec::H264);
  auto d = VideoDecoder::open(VideoCodec::H264, stream_.config, 64, 48, false);
  ASSERT_TRUE(d);
  std::vector<Picture> held;
  size_t decoded = 0;
  for (size_t i = 0; i < stream_.samples.size(); ++i) {
    ASSERT_TRUE(d->decode(stream_.samples[i].sample, static_cast<int64_t>(i) * 400000, stream_.samples[i].key, true));
    while (auto f = d->take_frame()) {
      expect_picture(*f, decoded++);
      held.push_back(std::move(*f));
    }
    // Let go of in twos: each decode call after that has two spares to
    // choose from and uses one of them for its picture.
    if (held.size() >= 2) {
      const size_t before = d->spare_buffers();
      held.clear();
      EXPECT_EQ(d->spare_buffers(), std::min(before + 2, VideoDecoder::most_spare_buffers()))
          << "after picture " << decoded;
    } else if (i >= 2) {
      EXPECT_GE(d->spare_buffers(), 1u) << "after sample " << i << ": the buffer lent for no picture was lost";
    }
  }
  ASSERT_TRUE(d->drain());
  while (auto f = d->take_frame()) expect_picture(*f, decoded++);
  EXPECT_EQ(decoded, stream_.samples.size());

  // A playing cache makes room for a step of six pictures at once, before
  // the step: all six stay for it, and the next six are decoded into them.
  auto e = VideoDecoder::open(VideoCodec::H264, stream_.config, 64, 48, false);
  ASSERT_TRUE(e);
  held.clear();
  for (size_t i = 0; i < 6; ++i) {
    ASSERT_TRUE(e->decode(stream_.samples[i].sample, static_cast<int64_t>(i) * 400000, stream_.samples[i].key, true));
    while (auto f = e->take_frame()) held.push_back(std::move(*f));
  }
  ASSERT_EQ(held.size(), 6u);
  held.clear();
  EXPECT_EQ(e->spare_buffers(), 6u) << "a step's worth of pictures let go of at once";
  for (size_t i = 6; i < 12; ++i) {
    ASSERT_TRUE(e->decode(stream_.samples[i].sample, static_cast<int64_t>(i) * 400000, stream_.samples[i].key, true));
    while (auto f = e->take_frame()) {
      expect_picture(*f, i);
      held.push_back(std::move(*f));
    }
  }
  EXPECT_EQ(held.size(), 6u);
  EXPECT_EQ(e->spare_buffers(), 0u) << "the next step's pictures took them";
}

// Pictures let go come back to the decoder as buffers for later ones, which
// are written over them without being cleared: every picture must come out
// as one decoded into a fresh buffer, and as the reference cut to the
// nominal size, whether the transform's buffer is taken over or copied.
TEST_F(RealStreams, ReusedBuffersGiveTheSamePictures) {
  struct Case {
    const char* what;
    VideoCodec codec;
    bool ten_bit;
    uint32_t nominal_w, nominal_h;
  };
  const Case cases[] = {
      {"H.264, the transform's buffer taken over", VideoCodec::H264, false, 64, 48},
      {"H.264, coded rows past the nominal height", VideoCodec::H264, false, 64, 40},
      {"H.264, an odd nominal size cut to even", VideoCodec::H264, false, 63, 47},
      {"HEVC to P010, taken over", VideoCodec::Hevc, true, 64, 48},
      {"HEVC to P010, coded rows past the nominal height", VideoCodec::Hevc, true, 64, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    make(c.codec);
    auto decode = [&](bool keep_all, const std::function<bool(size_t)>& wanted,
                      const std::function<void(const Picture&, size_t)>& check) {
      auto d = VideoDecoder::open(c.codec, stream_.config, c.nominal_w, c.nominal_h, c.ten_bit);
      ASSERT_TRUE(d) << d.error().to_string();
      std::vector<Picture> held;
      size_t next = 0;
      auto take = [&] {
        while (auto f = d->take_frame()) {
          while (!wanted(next)) ++next;
          check(*f, next++);
          if (keep_all) held.push_back(std::move(*f));
        }
      };
      for (size_t i = 0; i < stream_.samples.size(); ++i) {
        ASSERT_TRUE(d->decode(stream_.samples[i].sample, static_cast<int64_t>(i) * 400000, stream_.samples[i].key,
                              wanted(i)));
        take();
      }
      ASSERT_TRUE(d->drain());
      take();
      EXPECT_EQ(next, 12u);
    };
    // Every picture into a buffer of its own, all held to the end.
    std::map<size_t, std::vector<uint8_t>> fresh;
    decode(true, [](size_t) { return true; }, [&](const Picture& f, size_t i) { fresh[i] = *f.data; });
    // Each let go before the next is decoded, and every third one not
    // wanted (its buffer goes back unread).
    const uint32_t w = c.nominal_w & ~1u, h = c.nominal_h & ~1u;
    const size_t b = c.ten_bit ? 2 : 1;
    decode(false, [](size_t i) { return i % 3 != 1; }, [&](const Picture& f, size_t i) {
      ASSERT_EQ(ticks(f), static_cast<int64_t>(i) * 400000);
      ASSERT_EQ(f.width, w);
      ASSERT_EQ(f.height, h);
      ASSERT_EQ(f.wide(), c.ten_bit);
      EXPECT_TRUE(*f.data == fresh[i]) << "picture " << i << " differs from one decoded into a fresh buffer";
      // Against the reference (64 × 48 NV12) cut to the nominal size.
      const ByteView ref = reference(i);
      const std::vector<uint8_t>& bytes = *f.data;
      ASSERT_EQ(bytes.size(), size_t{w} * h * 3 / 2 * b);
      int worst = 0;
      for (uint32_t y = 0; y < h * 3 / 2; ++y) {
        const size_t from = y < h ? size_t{y} * 64 : 64 * 48 + size_t{y - h} * 64;
        for (uint32_t x = 0; x < w; ++x) {
          const size_t k = size_t{y} * w + x;
          const int v = c.ten_bit ? bytes[2 * k + 1] : bytes[k];  // P010: the high byte
          worst = std::max(worst, std::abs(v - ref[from + x]));
        }
      }
      EXPECT_LE(worst, c.ten_bit ? 1 : 0) << "picture " << i;
    });
  }
}

// The decoder transform writes its picture over whatever bytes the caller's
// buffer brings: an odd picture (4:4:4, so that H.264 allows it) comes out
// the same into a buffer full of old bytes as into an empty one, with the
// padded column and row zero.
TEST_F(RealStreams, TheTransformWritesEveryByteOfItsPicture) {
  const auto es = dir() / "odd.es";
  const auto ref = dir() / "odd.yuv";
  const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=s=65x49:r=25:d=0.2 -pix_fmt yuv444p -c:v libx264 "
                          "-preset ultrafast -g 5 -bf 0 -x264-params aud=1 -f h264 '" + es.string() +
                          "' && ffmpeg -v error -y -i '" + es.string() + "' -f rawvideo -pix_fmt yuv444p '" +
                          ref.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const auto aus = access_units(VideoCodec::H264, read_file(es));
  const ByteList reference = read_file(ref);  // 65 × 49 planes of Y, Cb and Cr
  ASSERT_EQ(reference.size(), 5u * 65 * 49 * 3);
  ASSERT_EQ(aus.size(), 5u);
  constexpr uint32_t W = 66, H = 50;  // the odd size rounded up to even
  constexpr size_t kLength = size_t{W} * H * 3 / 2;
  auto decode = [&](std::optional<uint8_t> old_bytes) {
    std::vector<ByteList> out;
    auto t = media::make_ffmpeg_video_decoder(media::guid::h264);
    EXPECT_TRUE(t);
    if (!t) return out;
    auto& transform = **t;
    media::MediaType in;
    (void)in.set_guid(media::attr::major_type, media::guid::video);
    (void)in.set_guid(media::attr::subtype, media::guid::h264);
    (void)in.set_u64(media::attr::frame_size, media::pack2(65, 49));
    EXPECT_TRUE(transform.set_input_type(0, in));
    auto nv12 = transform.output_available_type(0, 0);
    EXPECT_TRUE(nv12 && transform.set_output_type(0, *nv12));
    auto take = [&] {
      for (;;) {
        auto buffer = std::make_shared<media::MediaBuffer>();
        buffer->max_length = static_cast<uint32_t>(kLength);
        if (old_bytes) buffer->bytes.assign(kLength, *old_bytes);
        media::OutputDataBuffer slot;
        slot.sample = std::make_shared<media::Sample>();
        slot.sample->add_buffer(buffer);
        auto st = transform.process_output(0, std::span<media::OutputDataBuffer>(&slot, 1));
        if (!st) {
          EXPECT_EQ(st.error().code, media::code::need_more_input) << st.error().display();
          return;
        }
        out.push_back(buffer->bytes);
      }
    };
    for (size_t i = 0; i < aus.size(); ++i) {
      auto sample = std::make_shared<media::Sample>();
      auto bytes = std::make_shared<media::MediaBuffer>();
      bytes->max_length = static_cast<uint32_t>(aus[i].size());
      bytes->bytes = aus[i];
      sample->add_buffer(bytes);
      sample->set_time(static_cast<int64_t>(i) * 400000);
      EXPECT_TRUE(transform.process_input(0, sample));
      take();
    }
    EXPECT_TRUE(transform.process_message(media::Message::CommandDrain));
    take();
    return out;
  };
  const auto fresh = decode(std::nullopt);
  const auto over_old = decode(0xEE);
  ASSERT_EQ(fresh.size(), 5u);
  ASSERT_EQ(over_old.size(), 5u);
  for (size_t i = 0; i < fresh.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    ASSERT_EQ(fresh[i].size(), kLength);
    EXPECT_TRUE(over_old[i] == fresh[i]) << "bytes of the old buffer were left in the picture";
    size_t padding_set = 0;
    for (uint32_t y = 0; y < H; ++y) padding_set += over_old[i][size_t{y} * W + W - 1] != 0;
    for (uint32_t x = 0; x < W; ++x) padding_set += over_old[i][size_t{H - 1} * W + x] != 0;
    EXPECT_EQ(padding_set, 0u) << "padding bytes that are not zero";
    int worst = 0;
    for (uint32_t y = 0; y < 49; ++y) {
      for (uint32_t x = 0; x < 65; ++x) {
        worst = std::max(worst, std::abs(over_old[i][size_t{y} * W + x] - reference[i * 65 * 49 * 3 + y * 65 + x]));
      }
    }
    EXPECT_EQ(worst, 0) << "the luma differs from the decoded picture";
  }
}

TEST_F(RealStreams, DamagedSamplesNeverCrashTheDecoder) {
  make(VideoCodec::H264);
  auto d = VideoDecoder::open(VideoCodec::H264, stream_.config, 64, 48, false);
  ASSERT_TRUE(d);
  for (size_t i = 0; i < stream_.samples.size(); ++i) {
    ByteList s = stream_.samples[i].sample;
    // Scramble the slice data, keeping the length fields.
    for (size_t k = 6; k < s.size(); k += 3) s[k] ^= static_cast<uint8_t>(0x5A + k);
    (void)d->decode(s, static_cast<int64_t>(i) * 400000, stream_.samples[i].key, true);
    while (auto f = d->take_frame()) ASSERT_EQ(f->data->size(), 4608u);
  }
  (void)d->drain();
  // A nominal size far from the stream's still gives pictures of that size.
  auto e = VideoDecoder::open(VideoCodec::H264, stream_.config, 32, 16, false);
  ASSERT_TRUE(e);
  for (size_t i = 0; i < 6; ++i) {
    ASSERT_TRUE(e->decode(stream_.samples[i].sample, static_cast<int64_t>(i), stream_.samples[i].key, true));
  }
  while (auto f = e->take_frame()) EXPECT_EQ(f->data->size(), 32u * 16 * 3 / 2);

  // An absurd sample-entry size is refused before anything is allocated.
  auto huge = VideoDecoder::open(VideoCodec::H264, stream_.config, 100000, 100000, false);
  ASSERT_FALSE(huge);
  EXPECT_NE(huge.error().to_string().find("setting the input type"), std::string::npos) << huge.error().to_string();
}

}  // namespace
}  // namespace palvoro
