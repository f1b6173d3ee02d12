/*
 * Checks the fragmented MP4 writer byte by byte, then the rules by which FragmentBuilder groups
 * samples into fragments. The layout tests write a segment and look up its boxes with find_box(),
 * whose result includes the box header, so offsets count from the start of the box. The builder
 * tests go through run(), which pushes samples, finishes, and has read_segment() turn the written
 * bytes back into comparable Segment values.
 */
#include "media/src/fmp4_writer.h"

#include <gtest/gtest.h>

#include "media/tests/encode_test_support.h"

namespace palvoro {
namespace {

using testing::be32;
using testing::be64;
using testing::find_box;
using testing::hex_of;

// The configuration is 30 filler bytes; the writer is expected to embed them as they are, and
// their length reappears in the expected stsd size.
Mp4VideoTrack track() {
  Mp4VideoTrack t;
  t.codec_config = ByteList(30, 0x5A);
  t.width = 1280;
  t.height = 720;
  t.timescale = 90000;
  return t;
}

TEST(Fmp4Test, InitSegmentLayout) {
  const ByteList init = fmp4::write_init_segment(track());
  EXPECT_EQ(hex_of(find_box(init, "ftyp")), "00000018" "66747970" "69736f36" "00000000" "69736f36" "6d703431");

  auto mvhd = find_box(init, "moov/mvhd");
  ASSERT_EQ(mvhd.size(), 108u);
  EXPECT_EQ(hex_of(mvhd.subspan(8, 4)), "00000000");  // version 0, flags 0
  // Offset 20 is the 8-byte header, 4 bytes of version and flags, and two 4-byte times.
  EXPECT_EQ(be32(mvhd, 20), 90000u);                 // timescale
  EXPECT_EQ(be32(mvhd, 24), 0u);                     // duration
  EXPECT_EQ(be32(mvhd, 104), 2u);                    // next track ID

  auto tkhd = find_box(init, "moov/trak/tkhd");
  ASSERT_EQ(tkhd.size(), 92u);
  EXPECT_EQ(hex_of(tkhd.subspan(8, 4)), "00000003");
  EXPECT_EQ(be32(tkhd, 20), 1u);   // track ID
  EXPECT_EQ(be32(tkhd, 28), 0u);   // duration
  // Track sizes are 16.16 fixed point, hence the shift by 16.
  EXPECT_EQ(be32(tkhd, 84), 1280u << 16);
  EXPECT_EQ(be32(tkhd, 88), 720u << 16);

  auto mdhd = find_box(init, "moov/trak/mdia/mdhd");
  EXPECT_EQ(hex_of(mdhd), "00000020" "6d646864" "00000000" "00000000" "00000000" "00015f90" "00000000" "55c40000");
  auto hdlr = find_box(init, "moov/trak/mdia/hdlr");
  EXPECT_EQ(std::string(hdlr.begin() + 16, hdlr.begin() + 20), "vide");
  EXPECT_EQ(std::string(hdlr.begin() + 32, hdlr.end()), std::string("VideoHandler") + '\0');
  EXPECT_EQ(hex_of(find_box(init, "moov/trak/mdia/minf/vmhd")), "00000014" "766d6864" "00000001" "0000000000000000");
  EXPECT_EQ(find_box(init, "moov/trak/mdia/minf/dinf").size(), 36u);
  // The sample tables have a count of zero because the samples are described in the fragments.
  for (const char* empty : {"stts", "stsc", "stco"}) {
    EXPECT_EQ(hex_of(find_box(init, std::string("moov/trak/mdia/minf/stbl/") + empty).subspan(8)), "00000000" "00000000")
        << empty;
  }
  EXPECT_EQ(hex_of(find_box(init, "moov/trak/mdia/minf/stbl/stsz").subspan(8)), "00000000" "00000000" "00000000");
  auto stsd = find_box(init, "moov/trak/mdia/minf/stbl/stsd");
  // 16 bytes come before the first entry, 30 are the configuration and 129 the rest of the entry.
  // find_box() does not walk into stsd, so the entry's type is read directly at 16 + 4.
  EXPECT_EQ(stsd.size(), 16u + 30 + 129);
  EXPECT_EQ(std::string(stsd.begin() + 20, stsd.begin() + 24), "avc1");
  EXPECT_EQ(hex_of(find_box(init, "moov/mvex/trex")),
            "00000020" "74726578" "00000000" "00000001" "00000001" "00000000" "00000000" "01010000");
}

TEST(Fmp4Test, MediaSegmentLayout) {
  const std::vector<FragmentSample> samples = {{ByteList(10, 1), 3000, true}, {ByteList(5, 2), 3003, false}};
  // A base time of 2^32 does not fit in 32 bits, so tfdt must carry a 64-bit time.
  const ByteList seg = fmp4::write_media_segment(7, 0x1'0000'0000ull, samples);
  auto moof = find_box(seg, "moof");
  ASSERT_FALSE(moof.empty());
  EXPECT_EQ(hex_of(find_box(seg, "moof/mfhd")), "00000010" "6d666864" "00000000" "00000007");
  EXPECT_EQ(hex_of(find_box(seg, "moof/traf/tfhd")), "00000010" "74666864" "00020000" "00000001");
  EXPECT_EQ(hex_of(find_box(seg, "moof/traf/tfdt")), "00000014" "74666474" "01000000" "0000000100000000");
  auto trun = find_box(seg, "moof/traf/trun");
  EXPECT_EQ(hex_of(trun.subspan(8, 8)), "00000701" "00000002");
  // The offset counts from the start of moof, and the 8 bytes are the header of the mdat that
  // follows.
  EXPECT_EQ(be32(trun, 16), moof.size() + 8);  // data offset
  // Three words per sample: duration, size and flags. 0xbb8 is 3000 and 0xbbb is 3003; the key
  // sample has 0x02000000 and the other 0x01010000.
  EXPECT_EQ(hex_of(trun.subspan(20)), "00000bb8" "0000000a" "02000000" "00000bbb" "00000005" "01010000");
  auto mdat = find_box(seg, "mdat");
  EXPECT_EQ(mdat.size(), 8u + 15);
  EXPECT_EQ(hex_of(mdat.subspan(8)), "01010101010101010101" "0202020202");
  // The data offset points at the first sample byte.
  EXPECT_EQ(seg[be32(trun, 16)], 1);
}

TEST(Fmp4Test, OneSampleSegmentOffsets) {
  const ByteList seg = fmp4::write_media_segment(1, 0, {{ByteList(100, 9), 1, true}});
  auto moof = find_box(seg, "moof");
  auto trun = find_box(seg, "moof/traf/trun");
  EXPECT_EQ(be32(trun, 16), moof.size() + 8);
  EXPECT_EQ(be32(find_box(seg, "mdat"), 0), 108u);
}

struct Pushed {
  std::uint64_t time;
  bool key;
};

// The (sequence number, base time, sample durations, key flags) of segments.
struct Segment {
  std::uint32_t sequence;
  std::uint64_t base;
  std::vector<std::uint32_t> durations;
  std::vector<bool> keys;
  bool operator==(const Segment&) const = default;
};

// Undoes the layout checked above: trun entries start at 20 and take 12 bytes, with the flags 8
// bytes in, hence 28. The boxes must be present, since be32() and be64() do not check bounds.
Segment read_segment(const ByteList& seg) {
  Segment s;
  s.sequence = be32(find_box(seg, "moof/mfhd"), 12);
  s.base = be64(find_box(seg, "moof/traf/tfdt"), 12);
  auto trun = find_box(seg, "moof/traf/trun");
  const std::uint32_t n = be32(trun, 12);
  for (std::uint32_t i = 0; i < n; ++i) {
    s.durations.push_back(be32(trun, 20 + 12 * i));
    s.keys.push_back(be32(trun, 28 + 12 * i) == 0x02000000);
  }
  return s;
}

std::vector<Segment> run(std::uint64_t target, const std::vector<Pushed>& pushes, std::optional<std::uint64_t> end) {
  FragmentBuilder b(target);
  std::vector<Segment> out;
  for (const Pushed& p : pushes) {
    // push() returns a segment only when the new sample closes the previous fragment. The payload
    // is four dummy bytes, as just times and key flags matter here.
    if (auto seg = b.push(ByteList(4, 0), p.time, p.key)) out.push_back(read_segment(*seg));
  }
  if (end) {
    if (auto seg = b.finish(*end)) out.push_back(read_segment(*seg));
  }
  return out;
}

// A sample lasts until the next one's time, or until the end for the last. A fragment is cut at a
// key sample once the target is reached: with target 100, the key at 50 does not cut but the one
// at 150 does. Base times add up the written durations instead of repeating the pushed times: a
// sample at 7 starts at base 0, and after a gap clamped to 0xFFFFFFFF the next base is 0xFFFFFFFF.
// Times 0, 0, 40 with end 80 give durations 1, 40, 40.
TEST(Fmp4Test, FragmentBuilderCutsAtKeySamplesOnceTheTargetIsReached) {
  struct Case {
    const char* name;
    std::uint64_t target;
    std::vector<Pushed> pushes;
    std::optional<std::uint64_t> end;
    std::vector<Segment> segments;
  };
  const Case cases[] = {
      {"two fragments, continuous times",
       100,
       {{0, true}, {50, false}, {100, true}, {150, false}},
       200,
       {{1, 0, {50, 50}, {true, false}}, {2, 100, {50, 50}, {true, false}}}},
      {"a key sample before the target does not cut",
       100,
       {{0, true}, {50, true}, {100, false}, {150, true}},
       160,
       {{1, 0, {50, 50, 50}, {true, true, false}}, {2, 150, {10}, {true}}}},
      {"no key samples: one long fragment",
       10,
       {{0, true}, {50, false}, {100, false}, {150, false}},
       200,
       {{1, 0, {50, 50, 50, 50}, {true, false, false, false}}}},
      {"a time that does not rise lasts 1",
       1000,
       {{0, true}, {0, false}, {40, false}},
       80,
       {{1, 0, {1, 40, 40}, {true, false, false}}}},
      {"a gap wider than 32 bits is cut",
       1,
       {{0, true}, {0x1'0000'0005ull, true}},
       0x1'0000'0006ull,
       {{1, 0, {0xFFFFFFFFu}, {true}}, {2, 0xFFFFFFFFull, {1}, {true}}}},
      {"nothing pushed", 100, {}, 50, {}},
      {"one held sample", 100, {{7, true}}, 7, {{1, 0, {1}, {true}}}},
      {"a target of 0 counts as 1",
       0,
       {{0, true}, {1, true}, {2, true}},
       3,
       {{1, 0, {1}, {true}}, {2, 1, {1}, {true}}, {3, 2, {1}, {true}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.target, c.pushes, c.end), c.segments) << c.name;
}

}  // namespace
}  // namespace palvoro
