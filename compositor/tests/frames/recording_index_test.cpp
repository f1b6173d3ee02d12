#include "compositor/src/frames/recording_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/testing.h"
#include "compositor/testing/export_fixture.h"

namespace palvoro {
namespace {
namespace fs = std::filesystem;
using namespace test::mp4box;

// A recording written by the segment writer: 3 s at 30 fps in 1 s segments.
class IndexOfRecording : public test::TempDirTest {
 protected:
  void SetUp() override { test::write_test_recording(dir(), 320, 180, 30, 90); }
};

TEST_F(IndexOfRecording, DescribesEveryFrameOfEverySegment) {
  auto index = mp4::index_recording(dir());
  PV_ASSERT_OK(index);
  EXPECT_EQ(index->folder, dir());
  EXPECT_EQ(index->codec, VideoCodec::H264);
  EXPECT_EQ(index->width, 320u);
  EXPECT_EQ(index->height, 180u);
  EXPECT_GT(index->timescale, 0u);
  EXPECT_FALSE(index->codec_config.empty());
  ASSERT_EQ(index->samples.size(), 90u);
  EXPECT_TRUE(index->samples[0].key);
  std::uint32_t last_segment = 0;
  for (std::size_t i = 0; i < index->samples.size(); ++i) {
    const auto& s = index->samples[i];
    const double t = static_cast<double>(s.presentation_time) / index->timescale;
    EXPECT_NEAR(t, i / 30.0, 1e-3) << i;
    EXPECT_GE(s.segment, last_segment);
    last_segment = s.segment;
    // Every sample's bytes lie inside its segment file.
    const auto length = fs::file_size(dir() / ("seg-0000" + std::to_string(s.segment) + ".m4s"));
    EXPECT_LE(std::uint64_t{s.offset} + s.size, length) << i;
    EXPECT_GT(s.size, 0u);
  }
  EXPECT_EQ(last_segment, 2u);
}

// Readers of one folder at the same time share one index, made once even
// when they ask together; a segment added (the folder changed) or every
// holder gone makes a new one, and a folder that cannot be indexed fails
// each time with the indexing's own error.
TEST_F(IndexOfRecording, ReadersOfOneFolderShareOneIndex) {
  std::vector<mp4::SharedIndex> got(6);
  {
    std::vector<std::thread> readers;
    for (auto& g : got)
      readers.emplace_back([&] {
        auto index = mp4::shared_index(dir());
        if (index) g = *index;
      });
    for (auto& t : readers) t.join();
  }
  ASSERT_TRUE(got[0]);
  for (const auto& g : got) EXPECT_EQ(g.get(), got[0].get());
  EXPECT_EQ(got[0]->samples.size(), 90u);
  auto again = mp4::shared_index(dir() / "." );
  PV_ASSERT_OK(again);
  EXPECT_EQ(again->get(), got[0].get());

  // The last segment taken away: the folder changed.
  const mp4::RecordingIndex* before = got[0].get();
  fs::rename(dir() / "seg-00002.m4s", dir() / "kept.m4s");
  fs::last_write_time(dir(), fs::last_write_time(dir()) + std::chrono::seconds(2));
  auto changed = mp4::shared_index(dir());
  PV_ASSERT_OK(changed);
  EXPECT_NE(changed->get(), before);
  EXPECT_LT((*changed)->samples.size(), 90u);

  const auto missing = mp4::shared_index(dir() / "nothing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), mp4::index_recording(dir() / "nothing").error().to_string());
}

TEST_F(IndexOfRecording, DamagedAndMissingSegments) {
  const auto seg = [&](int n) { return dir() / ("seg-0000" + std::to_string(n) + ".m4s"); };
  auto whole = mp4::index_recording(dir());
  PV_ASSERT_OK(whole);
  std::size_t in[3] = {0, 0, 0};
  for (const auto& s : whole->samples) ++in[s.segment];

  // A gap in the numbering ends the list: 0, 1 and 3 index only 0 and 1.
  fs::copy_file(seg(2), seg(3));
  fs::rename(seg(2), dir() / "kept.m4s");
  auto gap = mp4::index_recording(dir());
  PV_ASSERT_OK(gap);
  EXPECT_EQ(gap->samples.size(), in[0] + in[1]);
  fs::remove(seg(3));
  fs::rename(dir() / "kept.m4s", seg(2));

  // A segment of five bytes is passed over and the next one still read.
  const std::string one = test::read_text(seg(1));
  test::write_text(seg(1), "abcde");
  auto tiny = mp4::index_recording(dir());
  PV_ASSERT_OK(tiny);
  EXPECT_EQ(tiny->samples.size(), in[0] + in[2]);
  EXPECT_EQ(tiny->samples.back().segment, 2u);
  test::write_text(seg(1), one);

  // The last media data cut short keeps its fragment's samples.
  const std::string two = test::read_text(seg(2));
  test::write_text(seg(2), two.substr(0, two.size() - 10));
  auto cut = mp4::index_recording(dir());
  PV_ASSERT_OK(cut);
  EXPECT_EQ(cut->samples.size(), 90u);
  // A fragment header cut short drops that fragment's samples.
  const auto moof = two.find("moof");
  ASSERT_NE(moof, std::string::npos);
  test::write_text(seg(2), two.substr(0, moof + 20));
  auto cut_moof = mp4::index_recording(dir());
  PV_ASSERT_OK(cut_moof);
  EXPECT_EQ(cut_moof->samples.size(), in[0] + in[1]);

  // No segments at all.
  for (int n = 0; n < 3; ++n) fs::remove(seg(n));
  EXPECT_EQ(test::error_text(mp4::index_recording(dir())), dir().string() + " has no video samples");
  // No init segment.
  fs::remove(dir() / "init.mp4");
  const auto missing = test::error_text(mp4::index_recording(dir()));
  EXPECT_EQ(missing.rfind("reading " + (dir() / "init.mp4").string(), 0), 0u) << missing;
}

TEST(RecordingIndex, KeyAtOrBefore) {
  mp4::RecordingIndex index;
  index.samples.resize(8);
  index.samples[3].key = true;
  index.samples[6].key = true;
  const std::optional<std::size_t> want[8] = {std::nullopt, std::nullopt, std::nullopt, 3, 3, 3, 6, 6};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(index.key_at_or_before(i), want[i]) << i;
}

TEST(RecordingIndex, InitSegmentFaults) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string want;
  };
  const std::string entry = sample_entry("avc1", 320, 180, box("avcC", "cfg") + colr_nclx(9, 16, 9, true));
  const std::vector<Case> cases = {
      {"good", init_segment(entry), "ok"},
      {"no moov", box("ftyp", "isom"), "init segment has no moov"},
      {"no video track", box("moov", box("trak", box("mdia", box("hdlr", std::string(8, '\0') + "soun")))),
       "init segment has no video track"},
      {"no mdhd", init_segment(entry, Omit::Mdhd), "no mdhd"},
      {"empty mdhd", init_segment(entry, Omit::MdhdPayload), "truncated box"},
      {"no stsd", init_segment(entry, Omit::Stsd), "no stsd"},
      {"short stsd", init_segment("", Omit::StsdPayload), "short stsd"},
      {"empty stsd", init_segment(""), "empty stsd"},
      {"other codec", init_segment(sample_entry("vp09", 320, 180, "")), "unsupported codec vp09"},
      {"unprintable codec", init_segment(box(std::string("a\x01" "c1", 4), std::string(78, '\0'))),
       "unsupported codec a\xEF\xBF\xBD" "c1"},
      {"short entry", init_segment(box("avc1", std::string(40, '\0'))), "short sample entry"},
      {"entry cut before height", init_segment(box("avc1", std::string(27, '\0'))), "truncated box"},
      {"no avcC", init_segment(sample_entry("avc1", 320, 180, box("hvcC", "x"))), "no codec configuration box"},
  };
  test::for_each_case(cases, [](const Case& c) {
    auto r = mp4::parse_init_segment(bytes_of(c.bytes));
    EXPECT_EQ(test::ok_or_error(r), c.want);
  });
  auto good = mp4::parse_init_segment(bytes_of(init_segment(entry)));
  PV_ASSERT_OK(good);
  EXPECT_EQ(good->width, 320u);
  EXPECT_EQ(good->height, 180u);
  EXPECT_EQ(good->timescale, 90000u);
  EXPECT_EQ(good->default_duration, 3000u);
  EXPECT_EQ(good->default_size, 7u);
  EXPECT_EQ(good->default_flags, 0x10000u);
  EXPECT_EQ(std::string(good->codec_config.begin(), good->codec_config.end()), "cfg");
  EXPECT_EQ(good->colour, (mp4::NclxColour{9, 16, 9, true}));
  // A colour box that is not "nclx", or too short, leaves the colour out.
  EXPECT_FALSE(mp4::parse_nclx(bytes_of("nclc" + std::string(7, '\0'))));
  EXPECT_FALSE(mp4::parse_nclx(bytes_of("nclx" + std::string(6, '\0'))));
}

// Hand-made fragments: defaults, decode times carried across fragments and
// files, composition offsets of both versions and damaged boxes.
class HandMadeSegments : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::write_text(path("init.mp4"), init_segment(sample_entry("avc1", 64, 32, box("avcC", "cfg"))));
  }
  void segment(int n, const std::string& bytes) { test::write_text(path("seg-0000" + std::to_string(n) + ".m4s"), bytes); }
};

TEST_F(HandMadeSegments, TimesOffsetsAndFlags) {
  // Fragment 1: tfdt 1000, two samples of the trex defaults (duration 3000,
  // size 7, non-key), the first flagged key; composition offsets v0.
  segment(0, moof({traf(tfhd(0, {}), tfdt(1000), trun(0, 0x000001 | 0x000004, 2, {be32(100), be32(0)}))}) +
                 box("mdat", std::string(14, 'x')));
  // Fragment 2, next file, no tfdt: times go on from the last sample's end.
  // Version 1 with a composition offset of -1; sizes given per sample.
  segment(1, moof({traf(tfhd(0x000008, {be32(10)}), trun(1, 0x000200 | 0x000800, 2,
                                                        {be32(5), be32(0xFFFFFFFFu), be32(6), be32(20)}))}));
  auto index = mp4::index_recording(dir());
  PV_ASSERT_OK(index);
  ASSERT_EQ(index->samples.size(), 4u);
  const auto& s = index->samples;
  EXPECT_EQ(s[0].decode_time, 1000);
  EXPECT_TRUE(s[0].key);
  EXPECT_FALSE(s[1].key);
  EXPECT_EQ(s[1].decode_time, 4000);
  // Data offset relative to the fragment's first byte, then running on.
  EXPECT_EQ(s[0].offset, 100u);
  EXPECT_EQ(s[1].offset, 107u);
  EXPECT_EQ(s[2].segment, 1u);
  EXPECT_EQ(s[2].decode_time, 7000);
  EXPECT_EQ(s[2].presentation_time, 6999);
  EXPECT_EQ(s[2].duration, 10u);
  EXPECT_EQ(s[2].size, 5u);
  EXPECT_EQ(s[3].decode_time, 7010);
  EXPECT_EQ(s[3].presentation_time, 7030);
  EXPECT_EQ(s[3].size, 6u);
}

TEST_F(HandMadeSegments, SegmentFaults) {
  struct Case {
    std::string name;
    std::string segment;
    std::string want;  // after "indexing <path>: ", or the whole text
  };
  const std::vector<Case> cases = {
      {"traf without tfhd", moof({box("traf", tfdt(0))}), "traf without tfhd"},
      {"empty tfdt", moof({traf(tfhd(0, {}), box("tfdt", ""), trun(0, 0, 1, {}))}), "truncated box"},
      {"empty trun", moof({traf(tfhd(0, {}), tfdt(0), box("trun", ""))}), "truncated box"},
      {"trun short of its samples", moof({traf(tfhd(0, {}), tfdt(0), trun(0, 0x100, 2, {be32(1)}))}), "truncated box"},
      {"tfhd short of its defaults", moof({traf(tfhd(0x8, {}), tfdt(0), trun(0, 0, 1, {}))}), "truncated box"},
      // Without fields per sample the count alone would make the index;
      // the samples' bytes must lie in the segment.
      {"run claiming more samples than the file holds", moof({traf(tfhd(0, {}), tfdt(0), trun(0, 0, 0xFFFFFFFFu, {}))}),
       "a track run claims 4294967295 samples, more than its segment holds"},
  };
  test::for_each_case(cases, [&](const Case& c) {
    segment(0, c.segment);
    EXPECT_EQ(test::error_text(mp4::index_recording(dir())),
              "indexing " + path("seg-00000.m4s").string() + ": " + c.want);
  });
  // Composition offsets of version 0 are unsigned: 2^32 - 1 ticks.
  segment(0, moof({traf(tfhd(0, {}), tfdt(0), trun(0, 0x800, 2, {be32(0xFFFFFFFFu), be32(0)}))}));
  EXPECT_EQ(test::error_text(mp4::index_recording(dir())),
            dir().string() + " reorders frames (B-frames), which is not supported");
}

}  // namespace
}  // namespace palvoro
