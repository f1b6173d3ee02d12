/*
 * Checks the AAC encoder's two plain conversions on tables of values, then opens encoders and
 * feeds them interleaved stereo floats. One test takes the computer's own encoder; the others that
 * open one first put scripted encoders in a scoped registry, which has to stand before the open
 * because that is where the encoder is looked up. The script sets what the encoder reports or at
 * which step it fails, and its log shows what input reached it.
 */
#include "media/src/aac_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/testing/test_transforms.h"
#include "media/tests/encode_test_support.h"

namespace palvoro {
namespace {

namespace pm = platform::media;

// The working encoder that the scripted tests start from. It is returned by value, so a case that
// sets a failure changes its own copy.
pm::testing::ScriptedEncoder scripted_aac() {
  pm::testing::ScriptedEncoder e;
  e.name = u"Scripted AAC";
  e.output = pm::guid::aac;
  return e;
}

TEST(AacEncoderTest, BitRateChoices) {
  // The results are bytes per second: 12000 is 96 kbit/s. The nearest of 96, 128, 160 and 192
  // kbit/s is expected, with a tie going down: 144000 is halfway between 128000 and 160000 and
  // gives 16000, while 176001 is one past the halfway point 176000 and gives 24000.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {112000, 12000}, {150000, 20000}, {300000, 24000}, {0, 12000},
      {128000, 16000}, {144000, 16000}, {176001, 24000}, {192000, 24000},
  };
  for (auto [asked, set] : cases) EXPECT_EQ(aac::bytes_per_second_for(asked), set) << asked;
}

TEST(AacEncoderTest, SamplesBecomeSixteenBitPcm) {
  // Input is held to the range -1 to 1, scaled by 32767 and cut toward zero: 0.5 makes 16383.5 and
  // so 16383. The lowest result here is -32767, not -32768, and NaN turns into silence.
  const std::pair<float, std::int16_t> cases[] = {
      {1.5f, 32767},  {1.0f, 32767},  {-1.0f, -32767}, {-2.0f, -32767}, {0.5f, 16383},
      {-0.5f, -16383}, {0.00001f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 32767},
  };
  for (auto [in, out] : cases) EXPECT_EQ(aac::to_pcm16(in), out) << in;
}

TEST(AacEncoderTest, OpensTheSystemEncoder) {
  auto aac = AacEncoder::open(48000, 2, 150000);
  ASSERT_TRUE(aac) << aac.error().to_string();
  EXPECT_EQ(aac->bitrate(), 160000u);
  // AAC-LC, 48000 Hz, stereo (the encoder may add its own extension after).
  ASSERT_GE(aac->audio_specific_config().size(), 2u);
  // Five bits of object type 2, four of rate index 3 (48000 Hz) and four of channel count 2 make
  // 00010 0011 0010; filled up with zeros that is 0x11 0x90.
  EXPECT_EQ(aac->audio_specific_config()[0], 0x11);
  EXPECT_EQ(aac->audio_specific_config()[1], 0x90);

  std::vector<float> second(48000 * 2);
  for (std::size_t i = 0; i < second.size(); ++i) second[i] = 0.2f * static_cast<float>(std::sin(i * 0.01));
  auto packets = aac->encode(second);
  ASSERT_TRUE(packets);
  auto tail = aac->finish();
  ASSERT_TRUE(tail);
  // One second is 46.9 frames of 1024; every input sample comes out.
  EXPECT_GE(packets->size() + tail->size(), 47u);
  for (const auto& p : *packets) EXPECT_FALSE(p.empty());
}

TEST(AacEncoderTest, TimeStampsFollowTheFramesFed) {
  auto script = scripted_aac();
  pm::testing::ScopedRegistry reg({pm::testing::scripted_registration(script)});
  auto aac = AacEncoder::open(48000, 2, 128000);
  ASSERT_TRUE(aac) << aac.error().to_string();
  // 2048 interleaved floats are 1024 stereo frames: 213333 units of 100 ns at 48000 Hz, and 4096
  // bytes once they are 16-bit samples.
  const std::vector<float> block(2048, 0.1f);
  ASSERT_TRUE(aac->encode(block));
  ASSERT_TRUE(aac->encode({}));  // nothing fed, nothing stamped
  ASSERT_TRUE(aac->encode(block));
  std::vector<std::string> inputs;
  for (const auto& line : script.log->lines()) {
    if (line.rfind("input time", 0) == 0) inputs.push_back(line);
  }
  EXPECT_EQ(inputs, (std::vector<std::string>{"input time=0 duration=213333 bytes=4096",
                                              "input time=213333 duration=213333 bytes=4096"}));
  EXPECT_EQ(aac->frames_fed(), 2048u);
}

TEST(AacEncoderTest, AudioSpecificConfigFromTheOutputType) {
  struct Case {
    std::optional<std::vector<std::uint8_t>> user_data;
    std::vector<std::uint8_t> config;
  };
  // The first 12 bytes are a header and what follows them is the config. 0x12 0x10 differs from
  // the built 0x11 0x90, so a built config can't pass for one that was read.
  std::vector<std::uint8_t> thirteen(12, 0);
  thirteen.push_back(0x12);
  std::vector<std::uint8_t> fourteen = thirteen;
  fourteen.push_back(0x10);
  const Case cases[] = {
      {std::vector<std::uint8_t>(12, 0xEE), {0x11, 0x90}},  // exactly the header: built instead
      {std::vector<std::uint8_t>{}, {0x11, 0x90}},
      {thirteen, {0x12}},
      {fourteen, {0x12, 0x10}},
  };
  for (const Case& c : cases) {
    auto script = scripted_aac();
    script.user_data = c.user_data;
    pm::testing::ScopedRegistry reg({pm::testing::scripted_registration(script)});
    auto aac = AacEncoder::open(48000, 2, 128000);
    ASSERT_TRUE(aac) << aac.error().to_string();
    EXPECT_EQ(aac->audio_specific_config(), c.config);
  }
}

TEST(AacEncoderTest, Failures) {
  struct Case {
    const char* name;
    std::vector<pm::testing::ScriptedEncoder> encoders;
    bool at_open;
    std::string error;
  };
  auto make = [](auto&& change) {
    auto e = scripted_aac();
    change(e);
    return e;
  };
  // In the activation case a working encoder stands second in the list, and the open still fails
  // with the first one's error: there is no fallback to the next encoder.
  const Case cases[] = {
      {"none", {}, true, "this computer has no AAC encoder"},
      {"activation", {make([](auto& e) { e.fail_activation = pm::code::fail; }), scripted_aac()}, true,
       "activating: The operation failed. (0x80004005)"},
      {"output type", {make([](auto& e) { e.fail_output_type = pm::code::invalid_media_type; })}, true,
       "setting the AAC output type: The media type is not valid or not supported by this object. (0xC00D36B4)"},
      {"stream information", {make([](auto& e) { e.fail_stream_info = pm::code::fail; })}, true,
       "reading the AAC output: The operation failed. (0x80004005)"},
      {"no input, no output", {make([](auto& e) { e.takes_no_input = true; })}, false,
       "the AAC encoder takes no input and gives no output"},
      {"input refused", {make([](auto& e) { e.fail_input_after = 0; })}, false,
       "encoding audio failed: The operation failed. (0x80004005)"},
  };
  for (const Case& c : cases) {
    std::vector<pm::Registration> regs;
    for (const auto& e : c.encoders) regs.push_back(pm::testing::scripted_registration(e));
    pm::testing::ScopedRegistry reg(std::move(regs));
    auto aac = AacEncoder::open(48000, 2, 128000);
    if (c.at_open) {
      ASSERT_FALSE(aac) << c.name;
      EXPECT_EQ(aac.error().to_string(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(aac) << c.name;
    // These encoders open without trouble and show their failure only when input arrives, here
    // 1024 stereo frames.
    auto r = aac->encode(std::vector<float>(2048, 0.0f));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().to_string(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace palvoro
