#include "media/src/movie_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/testing/testing.h"
#include "platform/testing/test_transforms.h"
#include "media/src/pixels.h"
#include "media/tests/encode_test_support.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
namespace pm = platform::media;
using testing::be32;
using testing::be64;
using testing::find_box;

class MovieWriterTest : public ::palvoro::test::TempDirTest {
 protected:
  MovieSettings settings(const char* name, std::uint32_t w = 64, std::uint32_t h = 48, std::uint32_t fps = 30) {
    MovieSettings s;
    s.path = dir() / name;
    s.rate = RateControl::mean_bitrate(1'000'000);
    s.width = w;
    s.height = h;
    s.frame_rate = fps;
    return s;
  }

  // Everything in the folder except the given files.
  std::vector<std::string> leftovers(std::initializer_list<const char*> expected = {}) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir())) {
      const std::string n = e.path().filename().string();
      if (std::find_if(expected.begin(), expected.end(), [&](const char* x) { return n == x; }) == expected.end()) {
        names.push_back(n);
      }
    }
    return names;
  }
};

SharedAudio tone(std::uint32_t rate, double seconds) {
  auto samples = std::make_shared<std::vector<float>>(static_cast<std::size_t>(rate * seconds) * 2);
  for (std::size_t i = 0; i < samples->size() / 2; ++i) {
    const float v = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * double(i) / rate));
    (*samples)[2 * i] = v;
    (*samples)[2 * i + 1] = v;
  }
  return samples;
}

// The sample durations of the first track's `stts`, expanded.
std::vector<std::uint32_t> video_durations(const std::vector<std::uint8_t>& file) {
  auto stts = find_box(file, "moov/trak/mdia/minf/stbl/stts");
  std::vector<std::uint32_t> out;
  const std::uint32_t entries = be32(stts, 12);
  for (std::uint32_t i = 0; i < entries; ++i) {
    out.insert(out.end(), be32(stts, 16 + 8 * i), be32(stts, 20 + 8 * i));
  }
  return out;
}

TEST_F(MovieWriterTest, WritesAPlayableH264MovieWithSound) {
  MovieSettings s = settings("movie.mp4");
  s.audio = MovieAudio{48000, 128000};
  auto writer = MovieWriter::start(s);
  ASSERT_TRUE(writer) << writer.error().to_string();
  EXPECT_EQ(writer->encoder_description(), "H.264 encoder (libx264)");
  ASSERT_TRUE(writer->push_audio(tone(48000, 1.0)));
  for (std::uint32_t i = 0; i < 30; ++i) ASSERT_TRUE(writer->push_frame(testing::synthetic_bgra(64, 48, i)));
  auto done = writer->finish();
  ASSERT_TRUE(done) << done.error().to_string();

  const auto file = testing::read_file(s.path);
  EXPECT_EQ(be32(find_box(file, "moov/trak/mdia/mdhd"), 8 + 4 + 16), 3000u);  // timescale F × 100
  EXPECT_EQ(video_durations(file), std::vector<std::uint32_t>(30, 100));
  auto p = testing::probe(s.path);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.video_codec, "h264");
  EXPECT_EQ(p.width, 64);
  EXPECT_EQ(p.height, 48);
  EXPECT_EQ(p.video_frames, 30);
  EXPECT_GE(p.key_frames, 1);
  auto stss = find_box(file, "moov/trak/mdia/minf/stbl/stss");
  if (!stss.empty()) {
    EXPECT_EQ(be32(stss, 16), 1u);  // the first frame is a key frame
  }
  EXPECT_NEAR(p.video_duration, 1.0, 0.001);
  EXPECT_EQ(p.audio_codec, "aac");
  EXPECT_EQ(p.sample_rate, 48000);
  EXPECT_EQ(p.channels, 2);
  EXPECT_EQ(testing::decode_errors(s.path), "");
  EXPECT_EQ(leftovers({"movie.mp4"}), std::vector<std::string>{});
}

TEST_F(MovieWriterTest, RoundTripsKeepThePicture) {
  struct Case {
    VideoCodec codec;
    const char* name;
    const char* ffprobe_codec;
  };
  for (const Case& c : {Case{VideoCodec::H264, "h264.mp4", "h264"}, Case{VideoCodec::Hevc, "hevc.mp4", "hevc"}}) {
    const std::uint32_t w = 160, h = 96, frames = 12;
    MovieSettings s = settings(c.name, w, h, 10);
    s.rate = RateControl::constant_quality(0.8f);
    s.codec = c.codec;
    auto writer = MovieWriter::start(s);
    ASSERT_TRUE(writer) << writer.error().to_string();
    std::vector<std::uint8_t> reference;
    for (std::uint32_t i = 0; i < frames; ++i) {
      auto bgra = testing::synthetic_bgra(w, h, i);
      std::vector<std::uint8_t> nv12(w * h * 3 / 2);
      ASSERT_TRUE(yuv::bgra_to_nv12(bgra, w * 4, w, h, std::span(nv12).first(w * h), w,
                                    std::span(nv12).subspan(w * h), w));
      reference.insert(reference.end(), nv12.begin(), nv12.end());
      ASSERT_TRUE(writer->push_frame(std::move(bgra)));
    }
    ASSERT_TRUE(writer->finish());

    auto p = testing::probe(s.path);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.video_codec, c.ffprobe_codec);
    EXPECT_EQ(p.width, int(w));
    EXPECT_EQ(p.height, int(h));
    EXPECT_EQ(p.video_frames, frames);
    EXPECT_GE(p.key_frames, 1);
    EXPECT_NEAR(p.video_duration, 1.2, 0.001);
    EXPECT_EQ(testing::decode_errors(s.path), "");
    const auto decoded = testing::decode_nv12(s.path);
    ASSERT_EQ(decoded.size(), reference.size()) << c.name;
    for (std::uint32_t i = 0; i < frames; ++i) {
      const std::size_t at = i * w * h * 3 / 2;
      EXPECT_GT(testing::psnr(&decoded[at], &reference[at], w * h), 32.0) << c.name << " frame " << i;
    }
  }
}

TEST_F(MovieWriterTest, SkippedFramesLengthenTheSampleBefore) {
  MovieSettings s = settings("skips.mp4");
  auto writer = MovieWriter::start(s);
  ASSERT_TRUE(writer);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(writer->push_frame(testing::synthetic_bgra(64, 48, i)));
  writer->skip_frames(2);
  for (int i = 5; i < 7; ++i) ASSERT_TRUE(writer->push_frame(testing::synthetic_bgra(64, 48, i)));
  writer->skip_frames(3);
  EXPECT_EQ(writer->frames_sent(), 10u);
  ASSERT_TRUE(writer->finish());

  const auto file = testing::read_file(s.path);
  // The last sample lasts until the frame count given at the end.
  EXPECT_EQ(video_durations(file), (std::vector<std::uint32_t>{100, 100, 300, 100, 400}));
  auto p = testing::probe(s.path);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.video_frames, 5);
  EXPECT_NEAR(p.video_duration, 10.0 / 30, 0.001);
  EXPECT_EQ(testing::decode_errors(s.path), "");
}

TEST_F(MovieWriterTest, FrameTimesAndAZeroFrameRate) {
  pm::testing::ScriptedEncoder script;
  script.name = u"Logged";
  pm::testing::ScopedRegistry reg({pm::testing::scripted_registration(script)});

  // Encoder times are whole 100 ns steps; the file's durations are exact.
  MovieSettings s = settings("thirty.mp4");
  auto writer = MovieWriter::start(s);
  ASSERT_TRUE(writer);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(writer->push_frame(testing::synthetic_bgra(64, 48, i)));
  ASSERT_TRUE(writer->finish());
  EXPECT_TRUE(script.log->contains("input time=1000000 duration=333333 bytes=4608"));
  EXPECT_TRUE(script.log->contains("set gop size=60"));
  EXPECT_TRUE(script.log->contains("set force key frame=1"));

  // Frame rate 0 is one frame a second everywhere.
  MovieSettings slow = settings("slow.mp4", 64, 48, 0);
  auto w0 = MovieWriter::start(slow);
  ASSERT_TRUE(w0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(w0->push_frame(testing::synthetic_bgra(64, 48, i)));
  ASSERT_TRUE(w0->finish());
  EXPECT_TRUE(script.log->contains("input time=20000000 duration=10000000 bytes=4608"));
  EXPECT_TRUE(script.log->contains("set gop size=2"));
  const auto file = testing::read_file(slow.path);
  EXPECT_EQ(be32(find_box(file, "moov/trak/mdia/mdhd"), 8 + 4 + 16), 100u);
  EXPECT_EQ(video_durations(file), (std::vector<std::uint32_t>{100, 100, 100}));

  for (const fs::path& path : {s.path, slow.path}) {
    auto p = testing::probe(path);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(testing::decode_errors(path), "");
  }
  EXPECT_NEAR(testing::probe(slow.path).video_duration, 3.0, 0.001);
}

TEST_F(MovieWriterTest, SoundTracks) {
  struct Case {
    const char* name;
    int frames;
    std::vector<double> buffers;  // seconds of each Audio message, in order
    int frames_between;           // frames pushed after the first buffer, before the next
    double audio_seconds;
  };
  const Case cases[] = {
      // More sound than video: the rest is written at the end.
      {"long.mp4", 5, {1.0}, 0, 1.0},
      // A second buffer restarts at its own beginning.
      {"second.mp4", 10, {0.1, 1.0}, 1, 1.1},
  };
  for (const Case& c : cases) {
    MovieSettings s = settings(c.name);
    s.audio = MovieAudio{48000, 192000};
    auto writer = MovieWriter::start(s);
    ASSERT_TRUE(writer) << writer.error().to_string();
    int pushed = 0;
    for (std::size_t b = 0; b < c.buffers.size(); ++b) {
      ASSERT_TRUE(writer->push_audio(tone(48000, c.buffers[b])));
      for (int i = 0; i < c.frames_between && pushed < c.frames; ++i, ++pushed) {
        ASSERT_TRUE(writer->push_frame(testing::synthetic_bgra(64, 48, pushed)));
      }
    }
    for (; pushed < c.frames; ++pushed) ASSERT_TRUE(writer->push_frame(testing::synthetic_bgra(64, 48, pushed)));
    ASSERT_TRUE(writer->finish());

    const auto file = testing::read_file(s.path);
    // The sound track's length in its own timescale (the second track).
    auto moov = find_box(file, "moov");
    auto first_trak = find_box(moov.subspan(8), "trak");
    auto audio_mdhd = find_box(moov.subspan(8 + find_box(moov.subspan(8), "mvhd").size() + first_trak.size()),
                               "trak/mdia/mdhd");
    const double seconds = double(be64(audio_mdhd, 32)) / 48000.0;
    EXPECT_NEAR(seconds, c.audio_seconds, 1024 * 2 / 48000.0) << c.name;
    auto p = testing::probe(s.path);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.audio_codec, "aac");
    EXPECT_EQ(p.video_frames, c.frames);
    EXPECT_EQ(testing::decode_errors(s.path), "");
  }
}

// The encoder's priming is skipped through the sound track's edit list: the
// sound starts at 0 where it was fed, and the track ends with the last fed
// sample instead of the whole AAC frame after it.
TEST_F(MovieWriterTest, SoundStartsOnTimeAndEndsWithTheVideo) {
  MovieSettings s = settings("edit.mp4");
  s.audio = MovieAudio{48000, 128000};
  auto writer = MovieWriter::start(s);
  ASSERT_TRUE(writer) << writer.error().to_string();
  // A second of silence with a 5 ms burst at 0.5 s.
  auto samples = std::make_shared<std::vector<float>>(48000 * 2, 0.0f);
  for (std::size_t i = 24000; i < 24240; ++i) {
    const float v = (i / 12) % 2 ? 0.8f : -0.8f;
    (*samples)[2 * i] = v;
    (*samples)[2 * i + 1] = v;
  }
  ASSERT_TRUE(writer->push_audio(samples));
  for (std::uint32_t i = 0; i < 30; ++i) ASSERT_TRUE(writer->push_frame(testing::synthetic_bgra(64, 48, i)));
  ASSERT_TRUE(writer->finish());

  const std::string q = testing::quoted(s.path);
  const auto value = [&](const std::string& entries) {
    auto r = testing::run_command("ffprobe -v error " + entries + " -of csv=p=0 " + q);
    return r.output;
  };
  EXPECT_EQ(value("-select_streams a:0 -show_entries stream=start_time"), "0.000000\n");
  const double video = std::stod(value("-select_streams v:0 -show_entries stream=duration"));
  const double audio = std::stod(value("-select_streams a:0 -show_entries stream=duration"));
  const double file = std::stod(value("-show_entries format=duration"));
  EXPECT_NEAR(video, 1.0, 1e-6);
  EXPECT_NEAR(audio, video, 1.0 / 30);
  EXPECT_NEAR(file, video, 1.0 / 30);

  // Decoded, the burst is still at 0.5 s.
  const fs::path raw = dir() / "edit.f32";
  testing::run_command("ffmpeg -nostdin -v error -y -i " + q + " -map 0:a -f f32le -ac 1 " + testing::quoted(raw));
  const auto bytes = testing::read_file(raw);
  std::vector<float> mono(bytes.size() / 4);
  std::memcpy(mono.data(), bytes.data(), mono.size() * 4);
  ASSERT_GT(mono.size(), 30000u);
  // The decoder drops the priming; what it keeps of the last frame's padding
  // is up to the player (the track's length above says where it ends).
  EXPECT_GE(mono.size(), 48000u);
  EXPECT_LT(mono.size(), 48000u + 1024);
  const auto loudest = std::max_element(mono.begin(), mono.end(), [](float a, float b) {
    return std::abs(a) < std::abs(b);
  }) - mono.begin();
  EXPECT_NEAR(double(loudest), 24120, 200);
}

TEST_F(MovieWriterTest, OtherEncoderShapes) {
  struct Case {
    const char* name;
    pm::testing::ScriptedEncoder script;
    const char* description;
  };
  pm::testing::ScriptedEncoder hardware;
  hardware.name = u"GPU encoder";
  hardware.hardware = true;
  hardware.async = true;
  pm::testing::ScriptedEncoder out_of_band;
  out_of_band.name = u"Out of band";
  out_of_band.headers_out_of_band = true;
  pm::testing::ScriptedEncoder empties;
  empties.name = u"Empty outputs";
  empties.empty_outputs = true;
  empties.stream_change_after = 3;
  const Case cases[] = {
      {"hardware.mp4", hardware, "GPU encoder (hardware)"},
      {"headers.mp4", out_of_band, "Out of band"},
      {"empties.mp4", empties, "Empty outputs"},
  };
  for (const Case& c : cases) {
    pm::testing::ScopedRegistry reg({pm::testing::scripted_registration(c.script)});
    MovieSettings s = settings(c.name);
    auto writer = MovieWriter::start(s);
    ASSERT_TRUE(writer) << writer.error().to_string();
    EXPECT_EQ(writer->encoder_description(), c.description);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(writer->push_frame(testing::synthetic_bgra(64, 48, i)));
    auto done = writer->finish();
    ASSERT_TRUE(done) << c.name << ": " << done.error().to_string();
    auto p = testing::probe(s.path);
    ASSERT_TRUE(p.ok) << c.name << ": " << p.error;
    EXPECT_EQ(p.video_frames, 8) << c.name;
    EXPECT_EQ(testing::decode_errors(s.path), "") << c.name;
  }
}

TEST_F(MovieWriterTest, NothingPushedWritesNothing) {
  MovieSettings s = settings("empty.mp4");
  auto writer = MovieWriter::start(s);
  ASSERT_TRUE(writer);
  auto r = writer->finish();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "the encoder gave no parameter sets");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(MovieWriterTest, CancellingKeepsTheEarlierFile) {
  MovieSettings s = settings("export.mp4");
  testing::write_file(s.path, "last week's export");
  {
    auto writer = MovieWriter::start(s);
    ASSERT_TRUE(writer);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(writer->push_frame(testing::synthetic_bgra(64, 48, i)));
    writer->cancel();
  }
  {
    auto dropped = MovieWriter::start(s);  // dropping unfinished is cancelling
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(dropped->push_frame(testing::synthetic_bgra(64, 48, 0)));
  }
  EXPECT_EQ(testing::read_file(s.path).size(), std::string("last week's export").size());
  EXPECT_EQ(leftovers({"export.mp4"}), std::vector<std::string>{});
}

TEST_F(MovieWriterTest, AFailedEncoderIsReportedAndKeepsTheEarlierFile) {
  pm::testing::ScriptedEncoder script;
  script.name = u"Failing";
  script.fail_input_after = 2;
  pm::testing::ScopedRegistry reg({pm::testing::scripted_registration(script)});
  MovieSettings s = settings("export.mp4");
  testing::write_file(s.path, "last week's export");
  auto writer = MovieWriter::start(s);
  ASSERT_TRUE(writer);
  const std::string expected = "encoding failed: encoding a frame failed: The operation failed. (0x80004005)";
  Status pushed = ok();
  for (int i = 0; i < 8 && pushed; ++i) pushed = writer->push_frame(testing::synthetic_bgra(64, 48, i));
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().to_string(), expected);
  EXPECT_EQ(writer->push_frame(testing::synthetic_bgra(64, 48, 9)).error().to_string(), expected);
  auto finished = writer->finish();
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error().to_string(), expected);
  EXPECT_EQ(testing::read_file(s.path).size(), std::string("last week's export").size());
  EXPECT_EQ(leftovers({"export.mp4"}), std::vector<std::string>{});
}

TEST_F(MovieWriterTest, StartAndPushRefusals) {
  MovieSettings odd = settings("odd.mp4", 15, 48);
  auto refused = MovieWriter::start(odd);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "the encoder needs an even size of at least 16\u00D716 (got 15\u00D748)");

  MovieSettings nowhere = settings("missing-folder/a.mp4");
  auto no_folder = MovieWriter::start(nowhere);
  ASSERT_FALSE(no_folder);
  // The error crossed from the encoder thread as text.
  EXPECT_EQ(no_folder.error().to_string().rfind("creating " + (nowhere.path.parent_path() / ".a.mp4.tmp-").string(), 0),
            0u)
      << no_folder.error().to_string();

  {
    pm::testing::ScopedRegistry none({});
    auto no_encoder = MovieWriter::start(settings("none.mp4"));
    ASSERT_FALSE(no_encoder);
    EXPECT_EQ(no_encoder.error().to_string(), "this computer has no H.264 encoder");
  }

  auto writer = MovieWriter::start(settings("size.mp4"));
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->push_frame(std::vector<std::uint8_t>(64 * 48 * 4 - 4)).error().to_string(),
            "frame size doesn't match the movie");
  EXPECT_EQ(writer->frames_sent(), 0u);
  writer->cancel();
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace palvoro
