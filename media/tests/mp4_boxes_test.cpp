#include "media/src/mp4_boxes.h"

#include <gtest/gtest.h>

#include "media/src/mp4_writer.h"
#include "media/tests/encode_test_support.h"

namespace palvoro {
namespace {

using testing::be16;
using testing::be32;
using testing::hex_of;

TEST(Mp4BoxesTest, BoxHeaders) {
  const ByteList payload = {1, 2, 3};
  EXPECT_EQ(hex_of(fmp4::plain_box("free", payload)), "0000000b" "66726565" "010203");
  EXPECT_EQ(hex_of(fmp4::full_box("mvhd", 1, 0x020304, payload)), "0000000f" "6d766864" "01020304" "010203");
  EXPECT_EQ(hex_of(fmp4::unity_matrix()),
            "00010000" "00000000" "00000000" "00000000" "00010000" "00000000" "00000000" "00000000" "40000000");
}

TEST(Mp4BoxesTest, DataInformation) {
  const ByteList dinf = fmp4::data_information();
  EXPECT_EQ(dinf.size(), 36u);
  EXPECT_EQ(hex_of(dinf), "00000024" "64696e66"          // dinf
                          "0000001c" "64726566" "00000000" "00000001"  // dref, one entry
                          "0000000c" "75726c20" "00000001");           // "url ", self-contained
}

TEST(Mp4BoxesTest, VisualSampleEntryLayout) {
  Mp4VideoTrack track;
  track.codec_config = ByteList(40, 0xAB);
  track.width = 0x10780;  // only the low 16 bits go into the entry
  track.height = 1080;
  const ByteList entry = fmp4::visual_sample_entry(track);
  ASSERT_EQ(entry.size(), 169u);
  EXPECT_EQ(be32(entry, 0), 169u);
  EXPECT_EQ(std::string(entry.begin() + 4, entry.begin() + 8), "avc1");
  std::span<const std::uint8_t> p = std::span(entry).subspan(8);
  EXPECT_EQ(hex_of(p.first(8)), "0000000000000001");
  EXPECT_EQ(hex_of(p.subspan(8, 16)), std::string(32, '0'));
  EXPECT_EQ(be16(p, 24), 0x0780);
  EXPECT_EQ(be16(p, 26), 1080);
  EXPECT_EQ(hex_of(p.subspan(28, 14)), "00480000" "00480000" "00000000" "0001");
  EXPECT_EQ(p[42], 7);
  EXPECT_EQ(std::string(p.begin() + 43, p.begin() + 50), "Palvoro");
  EXPECT_EQ(hex_of(p.subspan(50, 24)), std::string(48, '0'));
  EXPECT_EQ(hex_of(p.subspan(74, 4)), "0018ffff");
  EXPECT_EQ(hex_of(p.subspan(78, 8)), "00000030" "61766343");  // avcC
  EXPECT_EQ(hex_of(p.subspan(86, 40)), hex_of(track.codec_config));
  EXPECT_EQ(hex_of(p.subspan(126, 19)), "00000013" "636f6c72" "6e636c78" "0001" "0001" "0001" "00");
  EXPECT_EQ(hex_of(p.subspan(145, 16)), "00000010" "70617370" "00000001" "00000001");

  track.hevc = true;
  track.full_range = true;
  const ByteList hevc = fmp4::visual_sample_entry(track);
  EXPECT_EQ(std::string(hevc.begin() + 4, hevc.begin() + 8), "hvc1");
  EXPECT_EQ(std::string(hevc.begin() + 8 + 82, hevc.begin() + 8 + 86), "hvcC");
  EXPECT_EQ(hevc[8 + 126 + 18], 0x80);  // the full-range flag
}

TEST(Mp4BoxesTest, Descriptors) {
  const std::pair<std::size_t, const char*> cases[] = {
      {2, "0580808002"}, {0, "0580808000"}, {127, "058080807f"}, {128, "0580808100"}, {200, "0580808148"},
      {(1u << 21) + 5, "0581808005"},
  };
  for (auto [length, header] : cases) {
    const ByteList d = Mp4Writer::descriptor(5, ByteList(length, 0));
    EXPECT_EQ(hex_of(std::span(d).first(5)), header) << length;
    EXPECT_EQ(d.size(), length + 5);
  }
}

TEST(Mp4BoxesTest, AudioSpecificConfig) {
  struct Case {
    std::uint32_t rate;
    std::uint32_t channels;
    const char* bytes;
  };
  const Case cases[] = {
      {48000, 2, "1190"}, {44100, 2, "1210"}, {50000, 2, "1190"}, {96000, 1, "1008"},
      {7350, 2, "1610"},  {8000, 6, "15b0"},  {22050, 1, "1388"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex_of(aac::audio_specific_config(c.rate, c.channels)), c.bytes) << c.rate;
}

TEST(Mp4BoxesTest, AudioSampleEntry) {
  const Mp4AudioTrack track{{0x11, 0x90}, 48000, 192000, 2};
  const ByteList entry = Mp4Writer::audio_sample_entry(track);
  EXPECT_EQ(hex_of(entry),
            "00000057" "6d703461"                      // mp4a
            "000000000000" "0001" "0000000000000000"   // reserved, data reference index
            "0002" "0010" "0000" "0000" "bb800000"     // channels, 16 bits, rate 16.16
            "00000033" "65736473" "00000000"           // esds
            "0380808022" "0001" "00"                   // ES_Descriptor
            "0480808014" "40" "15" "001800" "0002ee00" "0002ee00"  // DecoderConfigDescriptor
            "0580808002" "1190"                        // DecoderSpecificInfo
            "0680808001" "02");                        // SLConfigDescriptor

  // The entry holds 16 bits of rate; the track keeps the true one.
  const ByteList high = Mp4Writer::audio_sample_entry({{0x10, 0x08}, 96000, 128000, 1});
  EXPECT_EQ(be32(high, 8 + 24), 65535u << 16);
}

}  // namespace
}  // namespace palvoro
