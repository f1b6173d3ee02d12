#include "media/src/mp4_writer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/src/fsutil.h"
#include "base/testing/testing.h"
#include "media/src/aac_encoder.h"
#include "media/src/encoder.h"
#include "media/src/nal.h"
#include "media/src/pixels.h"
#include "media/tests/encode_test_support.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using testing::be16;
using testing::be32;
using testing::be64;
using testing::find_box;

// Real H.264 samples of a 64×48 picture, length-prefixed, with their record.
struct EncodedClip {
  std::vector<LengthPrefixed> samples;
  ByteList record;
};

EncodedClip encode_clip(std::uint32_t frames, std::uint32_t key_interval) {
  EncoderSettings s;
  s.rate = RateControl::mean_bitrate(500'000);
  s.width = 64;
  s.height = 48;
  s.frame_rate = 30;
  s.key_frame_interval = key_interval;
  auto encoder = VideoEncoder::open(s);
  EXPECT_TRUE(encoder) << encoder.error().to_string();
  EncodedClip clip;
  ParameterSets sets;
  std::vector<std::uint8_t> nv12(64 * 48 * 3 / 2);
  auto add = [&](std::vector<EncodedFrame>& out) {
    for (auto& f : out) clip.samples.push_back(nal::to_length_prefixed(VideoCodec::H264, f.bytes, sets));
  };
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto bgra = testing::synthetic_bgra(64, 48, i);
    EXPECT_TRUE(yuv::bgra_to_nv12(bgra, 256, 64, 48, std::span(nv12).first(3072), 64, std::span(nv12).subspan(3072), 64));
    auto out = encoder->encode(nv12, i * 333333, 333333, i % key_interval == 0);
    EXPECT_TRUE(out);
    add(*out);
  }
  auto rest = encoder->drain();
  EXPECT_TRUE(rest);
  add(*rest);
  clip.record = *sets.config_record(VideoCodec::H264);
  return clip;
}

std::vector<std::vector<std::uint8_t>> aac_packets(std::uint32_t seconds) {
  auto aac = AacEncoder::open(48000, 2, 128000);
  EXPECT_TRUE(aac) << aac.error().to_string();
  std::vector<float> pcm(48000 * 2 * seconds);
  for (std::size_t i = 0; i < pcm.size() / 2; ++i) {
    pcm[2 * i] = pcm[2 * i + 1] = 0.25f * static_cast<float>(std::sin(i * 0.05));
  }
  auto packets = aac->encode(pcm);
  auto tail = aac->finish();
  packets->insert(packets->end(), tail->begin(), tail->end());
  return *packets;
}

class Mp4WriterTest : public ::palvoro::test::TempDirTest {};

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Mp4WriterTest, AudioOnlyFileIsAnM4a) {
  const fs::path path = dir() / "sound.m4a";
  auto w = Mp4Writer::create_audio_only(path, {aac::audio_specific_config(48000, 2), 48000, 128000, 2});
  ASSERT_TRUE(w) << w.error().to_string();
  const auto packets = aac_packets(1);
  for (const auto& p : packets) ASSERT_TRUE(w->write_audio_sample(p, 1024));
  ASSERT_TRUE(w->finish());

  const auto bytes = testing::read_file(path);
  EXPECT_EQ(testing::hex_of(find_box(bytes, "ftyp")), "0000001c" "66747970" "4d344120" "00000000" "4d344120"
                                                      "6d703432" "69736f6d");
  auto mvhd = find_box(bytes, "moov/mvhd");
  EXPECT_EQ(be32(mvhd, mvhd.size() - 4), 2u);  // next track ID
  auto tkhd = find_box(bytes, "moov/trak/tkhd");
  EXPECT_EQ(be32(tkhd, 28), 1u);                   // track ID
  EXPECT_EQ(be16(tkhd, 8 + 4 + 32 + 8 + 2), 1u);   // alternate group
  EXPECT_EQ(be16(tkhd, 8 + 4 + 32 + 8 + 4), 0x0100u);  // volume
  EXPECT_EQ(be64(find_box(bytes, "moov/trak/mdia/mdhd"), 8 + 4 + 20), packets.size() * 1024);

  auto p = testing::probe(path);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.audio_codec, "aac");
  EXPECT_EQ(p.sample_rate, 48000);
  EXPECT_EQ(p.channels, 2);
  EXPECT_TRUE(p.video_codec.empty());
  EXPECT_EQ(testing::decode_errors(path), "");
  EXPECT_EQ(names_in(dir()), std::vector<std::string>{path.filename().string()});
}

TEST_F(Mp4WriterTest, MovieWithVideoAndSound) {
  const EncodedClip clip = encode_clip(12, 5);
  const fs::path path = dir() / "movie.mp4";
  Mp4VideoTrack video{{}, 64, 48, 3000, false, false};
  auto w = Mp4Writer::create(path, video, Mp4AudioTrack{aac::audio_specific_config(48000, 2), 48000, 128000, 2});
  ASSERT_TRUE(w);
  const auto packets = aac_packets(1);
  std::size_t a = 0;
  // Durations of 100 ticks, one run broken by one sample of 300.
  std::vector<std::uint32_t> durations(clip.samples.size(), 100);
  durations[7] = 300;
  std::vector<std::uint32_t> keys;
  for (std::size_t i = 0; i < clip.samples.size(); ++i) {
    ASSERT_TRUE(w->write_video_sample(clip.samples[i].sample, durations[i], clip.samples[i].key));
    if (clip.samples[i].key) keys.push_back(static_cast<std::uint32_t>(i + 1));
    for (int k = 0; k < 4 && a < packets.size(); ++k) ASSERT_TRUE(w->write_audio_sample(packets[a++], 1024));
  }
  while (a < packets.size()) ASSERT_TRUE(w->write_audio_sample(packets[a++], 1024));
  w->set_video_config(clip.record);
  const std::uint64_t data = w->data_bytes();
  ASSERT_TRUE(w->finish());

  const auto bytes = testing::read_file(path);
  auto ftyp = find_box(bytes, "ftyp");
  EXPECT_EQ(testing::hex_of(ftyp.subspan(8)), "69736f6d" "00000200" "69736f6d" "69736f32" "61766331" "6d703431");
  auto moov = find_box(bytes, "moov");
  auto mvhd = find_box(bytes, "moov/mvhd");
  EXPECT_EQ(be32(mvhd, 8 + 4 + 16), 1000u);
  EXPECT_EQ(be32(mvhd, mvhd.size() - 4), 3u);
  // Milliseconds are truncated in the movie and track headers, the media
  // header keeps the exact ticks.
  const std::uint64_t video_ticks = 100 * (clip.samples.size() - 1) + 300;
  auto video_tkhd = find_box(bytes, "moov/trak/tkhd");
  EXPECT_EQ(be64(video_tkhd, 36), video_ticks * 1000 / 3000);
  EXPECT_EQ(be64(find_box(bytes, "moov/trak/mdia/mdhd"), 8 + 4 + 20), video_ticks);
  const std::uint64_t audio_ms = packets.size() * 1024 * 1000 / 48000;
  EXPECT_EQ(be64(mvhd, 8 + 4 + 20), std::max(audio_ms, video_ticks * 1000 / 3000));

  auto stts = find_box(bytes, "moov/trak/mdia/minf/stbl/stts");
  EXPECT_EQ(testing::hex_of(stts.subspan(12)),
            "00000003" "00000007" "00000064" "00000001" "0000012c" "00000004" "00000064");
  auto stss = find_box(bytes, "moov/trak/mdia/minf/stbl/stss");
  ASSERT_FALSE(stss.empty());
  ASSERT_EQ(be32(stss, 12), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(be32(stss, 16 + 4 * i), keys[i]);
  auto co64 = find_box(bytes, "moov/trak/mdia/minf/stbl/co64");
  EXPECT_EQ(be64(co64, 16), ftyp.size() + moov.size() + 16);
  auto mdat = std::span<const std::uint8_t>(bytes).subspan(ftyp.size() + moov.size());
  EXPECT_EQ(testing::hex_of(mdat.first(8)), "00000001" "6d646174");
  EXPECT_EQ(be64(mdat, 8), data + 16);

  auto p = testing::probe(path);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.video_codec, "h264");
  EXPECT_EQ(p.video_frames, static_cast<long long>(clip.samples.size()));
  EXPECT_EQ(p.key_frames, static_cast<long long>(keys.size()));
  EXPECT_EQ(p.audio_codec, "aac");
  EXPECT_EQ(testing::decode_errors(path), "");
}

TEST_F(Mp4WriterTest, AllKeySamplesNeedNoSyncTable) {
  const EncodedClip clip = encode_clip(3, 1);
  const fs::path path = dir() / "keys.mp4";
  auto w = Mp4Writer::create(path, Mp4VideoTrack{{}, 64, 48, 3000, false, false}, std::nullopt);
  ASSERT_TRUE(w);
  for (const auto& s : clip.samples) {
    ASSERT_TRUE(s.key);
    ASSERT_TRUE(w->write_video_sample(s.sample, 100, true));
  }
  w->set_video_config(clip.record);
  ASSERT_TRUE(w->finish());
  const auto bytes = testing::read_file(path);
  EXPECT_TRUE(find_box(bytes, "moov/trak/mdia/minf/stbl/stss").empty());
  EXPECT_FALSE(find_box(bytes, "moov/trak/mdia/minf/stbl/co64").empty());
  auto mvhd = find_box(bytes, "moov/mvhd");
  EXPECT_EQ(be32(mvhd, mvhd.size() - 4), 2u);
  auto p = testing::probe(path);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.video_frames, 3);
  EXPECT_EQ(p.key_frames, 3);
  EXPECT_EQ(testing::decode_errors(path), "");
}

TEST_F(Mp4WriterTest, ChunkOffsetsBeyondFourGigabytes) {
  const std::vector<Mp4Sample> samples = {{0, 10, 100, true}, {0x1'2345'6789ull, 20, 100, false}};
  const ByteList stbl = Mp4Writer::sample_table(ByteList(8, 0), samples, 0x1'0000'0000ull, true);
  auto co64 = find_box(stbl, "stbl/co64");
  ASSERT_EQ(co64.size(), 16u + 16);
  EXPECT_EQ(be64(co64, 16), 0x1'0000'0000ull);
  EXPECT_EQ(be64(co64, 24), 0x2'2345'6789ull);
  EXPECT_EQ(testing::hex_of(find_box(stbl, "stbl/stsc").subspan(12)), "00000001" "00000001" "00000001" "00000001");
  auto stsz = find_box(stbl, "stbl/stsz");
  EXPECT_EQ(testing::hex_of(stsz.subspan(12)), "00000000" "00000002" "0000000a" "00000014");
}

TEST_F(Mp4WriterTest, AnUnfinishedWriterLeavesNothing) {
  const fs::path path = dir() / "gone.mp4";
  {
    auto w = Mp4Writer::create(path, Mp4VideoTrack{{}, 64, 48, 3000, false, false}, std::nullopt);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->write_video_sample(ByteList(100, 1), 100, true));
    ASSERT_TRUE(w->write_video_sample(ByteList(50, 1), 0, false));
    EXPECT_EQ(w->video_samples()[1].duration, 1u);  // never 0
    EXPECT_EQ(w->video_samples()[1].offset, 100u);
    // The samples are kept in a file without a name.
    EXPECT_TRUE(fs::is_empty(dir()));
    EXPECT_FALSE(fs::exists(w->data_path()));
  }
  EXPECT_TRUE(fs::is_empty(dir()));
}

// A writer killed while it takes samples (an export whose process ends
// without waiting for it) leaves nothing beside the earlier movie, not even
// a hidden temporary for a later sweep.
TEST_F(Mp4WriterTest, AKilledWriterLeavesNothingBesideTheEarlierMovie) {
  const fs::path path = dir() / "out.mp4";
  testing::write_file(path, "the earlier export");
  const pid_t child = ::fork();
  if (child == 0) {
    auto w = Mp4Writer::create(path, Mp4VideoTrack{{}, 64, 48, 3000, false, false},
                               Mp4AudioTrack{{0x11, 0x90}, 48000, 128000, 2});
    if (!w || !w->write_video_sample(ByteList(3 << 20, 1), 100, true)) ::_exit(1);
    ::kill(::getpid(), SIGKILL);
    ::_exit(2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer could not start: " << status;

  EXPECT_EQ(names_in(dir()), std::vector<std::string>{"out.mp4"});
  EXPECT_EQ(testing::read_file(path).size(), std::string("the earlier export").size());
}

TEST_F(Mp4WriterTest, FailuresNameTheFileAndKeepTheOldOne) {
  const EncodedClip clip = encode_clip(2, 30);
  auto writer_for = [&](const fs::path& path) {
    auto w = Mp4Writer::create(path, Mp4VideoTrack{{}, 64, 48, 3000, false, false}, std::nullopt);
    EXPECT_TRUE(w) << w.error().to_string();
    for (const auto& s : clip.samples) EXPECT_TRUE(w->write_video_sample(s.sample, 100, s.key));
    w->set_video_config(clip.record);
    return std::move(*w);
  };

  // No folder for the data file.
  const fs::path nowhere = dir() / "missing" / "a.mp4";
  auto missing = Mp4Writer::create(nowhere, std::nullopt, Mp4AudioTrack{{0x11, 0x90}, 48000, 128000, 2});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().chain().front().rfind("creating " + (nowhere.parent_path() / ".a.mp4.tmp-").string(), 0), 0u)
      << missing.error().to_string();

  // The temporary file cannot be created: the old movie stays as it was.
  const fs::path path = dir() / "old.mp4";
  testing::write_file(path, "the earlier export");
  Mp4Writer blocked = writer_for(path);
  const fs::path data = blocked.data_path(), movie = blocked.movie_temp_path();
  fs::create_directory(movie);
  auto r = blocked.finish();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().chain().front(), "creating " + movie.string());
  EXPECT_EQ(testing::read_file(path).size(), std::string("the earlier export").size());
  EXPECT_FALSE(fs::exists(data));
  EXPECT_EQ(blocked.write_video_sample(ByteList(4, 0), 1, true).error().to_string(), "the movie is finished");
  fs::remove(movie);

  // The final name is a folder that cannot be replaced: the finished file is
  // left under its temporary name.
  const fs::path folder = dir() / "taken.mp4";
  fs::create_directories(folder / "inside");
  Mp4Writer into_folder = writer_for(folder);
  const fs::path finished = into_folder.movie_temp_path();
  EXPECT_TRUE(fsutil::is_temp_name(finished.filename().string())) << finished;
  auto renamed = into_folder.finish();
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().chain().front(), "writing " + folder.string());
  EXPECT_TRUE(fs::exists(finished));

  // Success replaces the earlier file.
  ASSERT_TRUE(writer_for(path).finish());
  auto p = testing::probe(path);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.video_frames, 2);
}

}  // namespace
}  // namespace palvoro
