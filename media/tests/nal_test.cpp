/*
 * Checks the NAL unit helpers on short byte strings written as hex: hex() makes the bytes, a nal::
 * function works on them, and to_hex() turns the result back into text to compare. The
 * configuration record tests use the parameter sets at the top, build the expected record field by
 * field and parse it back to Annex B. Errors are compared by their exact text, so rewording a
 * message breaks a test.
 */
#include "media/src/nal.h"

#include <gtest/gtest.h>

#include <string>

namespace palvoro {
namespace {

// Skips characters that are not hex digits, so spaces can group the bytes. A last digit without a
// partner is dropped.
ByteList hex(std::string_view text) {
  ByteList out;
  std::string digits;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  }
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Digits come out in lower case, so expected strings must be lower case too.
std::string to_hex(ByteView bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (auto b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// Parameter sets as libx264 and libx265 write them for a 64×48 picture; they
// hold emulation-prevention bytes.
const ByteList kBaselineSps = hex("6742c00ad9047b011000000300100000030320f1226480");
const ByteList kBaselinePps = hex("68cb83cb20");
const ByteList kMainSps = hex("674d400aeca23d80880000030008000003019078912cb0");
const ByteList kMainPps = hex("68ebe3cb20");
const ByteList kHighSps = hex("6764000aacd9447b011000000300100000030320f1225960");
const ByteList kHighPps = hex("68ebe3cb22c0");
const ByteList kHevcVps = hex("40010c01ffff01600000030090000003000003001e959809");
const ByteList kHevcSps = hex("42010101600000030090000003000003001ea02083165959ae4caf016808000003000800000300c840");
const ByteList kHevcPps = hex("4401c173d089");

TEST(NalTest, SplitsAnnexB) {
  struct Case {
    const char* input;
    std::vector<std::string> units;
  };
  const Case cases[] = {
      {"00000001 67aa 00000001 68bb 00000001 65cc", {"67aa", "68bb", "65cc"}},
      {"000001 67aa 000001 65cc", {"67aa", "65cc"}},
      {"ffee 000001 41aa", {"41aa"}},  // bytes before the first start code
      {"000001 000001 41 0000", {"41"}},  // empty unit dropped, trailing zeros trimmed
      {"000001 4142", {"4142"}},          // a start code near the end
      {"0000", {}},
      {"", {}},
      {"aabbccdd", {}},
  };
  for (const Case& c : cases) {
    // The units are views into this list, so it must outlive the loop below.
    const ByteList in = hex(c.input);
    std::vector<std::string> got;
    for (ByteView u : nal::split_annex_b(in)) got.push_back(to_hex(u));
    EXPECT_EQ(got, c.units) << c.input;
  }
}

TEST(NalTest, H264AccessUnitsBecomeLengthPrefixedSamples) {
  ParameterSets sets;
  // The low five bits of the first byte give the type: 7 for 67 (SPS), 8 for 68 (PPS), 5 for 65
  // (IDR slice). The slice loses its trailing zero byte before its length, 3, is written.
  auto r = nal::to_length_prefixed(VideoCodec::H264, hex("00000001 6742c0 00000001 68cb 00000001 65888400"), sets);
  EXPECT_EQ(to_hex(r.sample), "00000003658884");
  EXPECT_TRUE(r.key);
  EXPECT_EQ(to_hex(*sets.sps), "6742c0");
  EXPECT_EQ(to_hex(*sets.pps), "68cb");

  // Delimiter and parameter sets only: nothing to store, not a key frame; the
  // later SPS replaces the earlier one.
  auto only_sets = nal::to_length_prefixed(VideoCodec::H264, hex("00000001 09f0 00000001 674d40 00000001 68eb"), sets);
  EXPECT_TRUE(only_sets.sample.empty());
  EXPECT_FALSE(only_sets.key);
  EXPECT_EQ(to_hex(*sets.sps), "674d40");

  // The SEI unit stays in the sample. Three-byte start codes still become four-byte lengths.
  auto slice = nal::to_length_prefixed(VideoCodec::H264, hex("000001 0601ff 000001 419a"), sets);
  EXPECT_EQ(to_hex(slice.sample), "000000030601ff00000002419a");
  EXPECT_FALSE(slice.key);
}

TEST(NalTest, HevcUnitTypes) {
  struct Case {
    const char* unit;
    bool written;
    bool key;
  };
  // The type is bits 1 to 6 of the first byte: 0x26 >> 1 = 19, 0x46 >> 1 = 35.
  const Case cases[] = {
      {"2601aa", true, true},   // 19: IDR
      {"2a01aa", true, true},   // 21: CRA
      {"2001aa", true, true},   // 16: BLA
      {"0201aa", true, false},  // 1: trailing picture
      {"4601aa", false, false},  // 35: delimiter
      {"4e01aa", true, false},  // 39: SEI
  };
  for (const Case& c : cases) {
    ParameterSets sets;
    auto r = nal::to_length_prefixed(VideoCodec::Hevc, hex(std::string("00000001") + c.unit), sets);
    EXPECT_EQ(!r.sample.empty(), c.written) << c.unit;
    EXPECT_EQ(r.key, c.key) << c.unit;
  }
  ParameterSets sets;
  auto r = nal::to_length_prefixed(VideoCodec::Hevc, hex("00000001 4001 00000001 4201 00000001 4401 00000001 2601aa"), sets);
  EXPECT_EQ(to_hex(*sets.vps), "4001");
  EXPECT_EQ(to_hex(*sets.sps), "4201");
  EXPECT_EQ(to_hex(*sets.pps), "4401");
  EXPECT_EQ(to_hex(r.sample), "000000032601aa");
}

TEST(NalTest, LengthPrefixedToAnnexB) {
  struct Case {
    const char* sample;
    unsigned size;
    const char* output;
    const char* error;
  };
  const Case cases[] = {
      {"02 aabb 01 cc", 1, "00000001aabb00000001cc", nullptr},
      {"0002 aabb", 2, "00000001aabb", nullptr},
      {"000002 aabb", 3, "00000001aabb", nullptr},
      {"00000002 aabb 00000001 cc", 4, "00000001aabb00000001cc", nullptr},
      {"00000002 aabb 0000", 4, "00000001aabb", "truncated NAL length"},
      {"00000002 aabb 00000002 cc", 4, "00000001aabb", "NAL unit runs past the sample"},
      {"", 4, "", nullptr},
  };
  for (const Case& c : cases) {
    ByteList out;
    auto r = nal::to_annex_b(hex(c.sample), c.size, out);
    // Compared on failure too: units converted before the damage stay in out.
    EXPECT_EQ(to_hex(out), c.output) << c.sample;
    if (c.error) {
      ASSERT_FALSE(r) << c.sample;
      EXPECT_EQ(r.error().to_string(), c.error);
    } else {
      EXPECT_TRUE(r) << c.sample;
    }
  }
}

TEST(NalTest, StripsEmulationPrevention) {
  // A 03 is dropped after two or more zero bytes, even as the last byte, and the zero count starts
  // again. After a single zero it stays.
  const std::pair<const char*, const char*> cases[] = {
      {"00000301", "000001"},       {"0003", "0003"},          {"000003000003", "00000000"},
      {"0000000301", "00000001"},   {"", ""},                  {"030303", "030303"},
      {"00000303", "000003"},  // the second 03 follows a reset count
  };
  for (auto [in, out] : cases) EXPECT_EQ(to_hex(nal::strip_emulation_prevention(hex(in))), out) << in;
}

TEST(NalTest, ReadsExpGolomb) {
  struct Case {
    ByteList bytes;
    std::size_t start;
    std::uint32_t value;
    std::size_t end;
  };
  // A code is n zeros, a one and n more bits; its value is 2^n - 1 plus those bits. For 00100, n =
  // 2, so the value is 3 + 0 = 3 and the end is bit 5. With 31 zeros and 31 ones after the middle
  // bit it is 2 * (2^31 - 1) = 0xFFFFFFFE, ending at bit 63.
  const Case cases[] = {
      {{0x80}, 0, 0, 1},        // 1
      {{0x40}, 0, 1, 3},        // 010
      {{0x60}, 0, 2, 3},        // 011
      {{0x20}, 0, 3, 5},        // 00100
      {{0x0F, 0x80}, 4, 0, 5},  // from the middle of a byte
      {{0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFE}, 0, 0xFFFFFFFE, 63},  // 31 zeros
  };
  for (const Case& c : cases) {
    BitReader r(c.bytes, c.start);
    auto v = r.read_ue();
    ASSERT_TRUE(v) << v.error().to_string();
    EXPECT_EQ(*v, c.value);
    EXPECT_EQ(r.position(), c.end);
  }
  // Forty zero bits, more than the 31 that a 32-bit value can have.
  const ByteList zeros(5, 0x00);
  auto bad = BitReader(zeros).read_ue();
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().to_string(), "bad Exp-Golomb code");
  const ByteList short_code = {0x01};  // seven zeros, a one, no room for the rest
  EXPECT_EQ(BitReader(short_code).read_ue().error().to_string(), "parameter set ended early");
}

TEST(NalTest, AvcConfigurationRecords) {
  struct Case {
    const ByteList& sps;
    const ByteList& pps;
    const char* extension;
  };
  // Only the High profile, 0x64 in the second SPS byte, gets four more bytes: chroma format 1,
  // 8-bit luma, 8-bit chroma and no SPS extensions.
  const Case cases[] = {{kBaselineSps, kBaselinePps, ""}, {kMainSps, kMainPps, ""}, {kHighSps, kHighPps, "fdf8f800"}};
  for (const Case& c : cases) {
    auto record = nal::avc_config(c.sps, c.pps);
    ASSERT_TRUE(record) << record.error().to_string();
    // Version 1, then profile, compatibility and level from SPS bytes 1 to 3. The low two bits of
    // ff are 3, meaning four-byte NAL lengths, and e1 counts one SPS. Set lengths take two bytes;
    // the high one is 0 because these sets are shorter than 256 bytes.
    std::string expected = "01" + to_hex(ByteView(c.sps).subspan(1, 3)) + "ffe1" +
                           to_hex(ByteList{0, static_cast<std::uint8_t>(c.sps.size())}) + to_hex(c.sps) + "01" +
                           to_hex(ByteList{0, static_cast<std::uint8_t>(c.pps.size())}) + to_hex(c.pps) + c.extension;
    EXPECT_EQ(to_hex(*record), expected);
    EXPECT_EQ(record->size(), 6 + 2 + c.sps.size() + 1 + 2 + c.pps.size() + std::string(c.extension).size() / 2);

    auto parsed = nal::parse_config_record(VideoCodec::H264, *record);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->nal_length_size, 4);
    EXPECT_EQ(to_hex(parsed->annex_b), "00000001" + to_hex(c.sps) + "00000001" + to_hex(c.pps));
  }
}

TEST(NalTest, HevcConfigurationRecord) {
  auto record = nal::hevc_config(kHevcVps, kHevcSps, kHevcPps);
  ASSERT_TRUE(record) << record.error().to_string();
  // The 12 profile and level bytes are copied without emulation-prevention bytes and end in the
  // level, 1e. In the escaped SPS the same 12 bytes would include two 03 bytes and stop before the
  // level.
  const ByteList rbsp = nal::strip_emulation_prevention(ByteView(kHevcSps).subspan(2));
  // 0f packs one temporal layer, the nesting flag and four-byte NAL lengths; 03 counts the arrays.
  // Each array starts with 0x80 plus its type (32, 33 or 34), a count of one and a two-byte
  // length, such as 0018 for the 24-byte VPS. The sets themselves stay escaped.
  std::string expected = "01" + to_hex(ByteView(rbsp).subspan(1, 12)) + "f000" + "fc" + "fd" + "f8" + "f8" + "0000" +
                         "0f" + "03" + "a00001" + "0018" + to_hex(kHevcVps) + "a10001" + "0029" + to_hex(kHevcSps) +
                         "a20001" + "0006" + to_hex(kHevcPps);
  EXPECT_EQ(to_hex(*record), expected);

  auto parsed = nal::parse_config_record(VideoCodec::Hevc, *record);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->nal_length_size, 4);
  EXPECT_EQ(to_hex(parsed->annex_b),
            "00000001" + to_hex(kHevcVps) + "00000001" + to_hex(kHevcSps) + "00000001" + to_hex(kHevcPps));
}

TEST(NalTest, ConfigurationRecordErrors) {
  const ByteList three = hex("674200");
  EXPECT_EQ(nal::avc_config(three, kBaselinePps).error().to_string(), "short SPS");
  EXPECT_EQ(nal::hevc_config(kHevcVps, three, kHevcPps).error().to_string(), "short SPS");
  // An SPS that ends inside the fields the record needs.
  EXPECT_EQ(nal::avc_config(hex("6764000a"), kHighPps).error().to_string(), "parameter set ended early");
  // Of the 14 bytes, two are the header and two are emulation prevention. The 10 left end before
  // the level, the 13th.
  EXPECT_EQ(nal::hevc_config(kHevcVps, ByteView(kHevcSps).first(14), kHevcPps).error().to_string(),
            "parameter set ended early");

  ParameterSets sets;
  EXPECT_EQ(sets.config_record(VideoCodec::H264).error().to_string(), "the encoder gave no parameter sets");
  sets.sps = kHevcSps;
  sets.pps = kHevcPps;
  EXPECT_EQ(sets.config_record(VideoCodec::Hevc).error().to_string(), "the HEVC encoder gave no VPS");
  sets.vps = kHevcVps;
  EXPECT_TRUE(sets.config_record(VideoCodec::Hevc));
}

TEST(NalTest, ReadingDamagedConfigurationRecords) {
  struct Case {
    VideoCodec codec;
    ByteList record;
    const char* error;
  };
  // The fixed part of the record is 23 bytes, and the last one counts the arrays. It is set before
  // the copies are made, so they announce one array too.
  ByteList hvcc(23, 0);
  hvcc[22] = 1;  // one array, not there
  ByteList hvcc_short_unit = hvcc;
  // An array type, a count of one, then half of a two-byte length.
  hvcc_short_unit.insert(hvcc_short_unit.end(), {0xA0, 0x00, 0x01, 0x00});
  ByteList hvcc_cut_unit = hvcc;
  hvcc_cut_unit.insert(hvcc_cut_unit.end(), {0xA0, 0x00, 0x01, 0x00, 0x04, 0x40, 0x01});
  const Case cases[] = {
      {VideoCodec::Hevc, ByteList(22, 0), "short hvcC"},
      {VideoCodec::Hevc, hvcc, "truncated hvcC array"},
      {VideoCodec::Hevc, hvcc_short_unit, "truncated parameter set length"},
      {VideoCodec::Hevc, hvcc_cut_unit, "truncated parameter set"},
      {VideoCodec::H264, hex("01640a0aff"), "short avcC"},
      {VideoCodec::H264, hex("01640a0affe1 0002 6764"), "avcC has no PPS count"},
      {VideoCodec::H264, hex("01640a0affe1 0003 6764"), "truncated parameter set"},
      {VideoCodec::H264, hex("01640a0affe1 0002 6764 01 00"), "truncated parameter set length"},
  };
  for (const Case& c : cases) {
    auto r = nal::parse_config_record(c.codec, c.record);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error().to_string(), c.error);
  }
  // The NAL length size comes from the record.
  auto two = nal::parse_config_record(VideoCodec::H264, hex("01640a0afde1 0002 6764 01 0002 68eb"));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->nal_length_size, 2);
}

}  // namespace
}  // namespace palvoro
