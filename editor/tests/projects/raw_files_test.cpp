// A recording's raw files, judged by ffprobe and a full decode.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/testing/testing.h"
#include "editor/tests/home/home_fixture.h"
#include "compositor/testing/scene_fixture.h"
#include "editor/src/projects/raw_files.h"
#include "recording-format/src/folder.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;
using namespace palvoro::home;


// Float chunks of a tone; `tail` bytes of a partial frame end each chunk
// but the last, to be carried over.
void write_chunks(const fs::path& folder, std::uint32_t rate, std::uint32_t channels, double seconds) {
  fs::create_directories(folder);
  // Two seconds at 48000 Hz mono make 96000 frames. At 44100 Hz stereo they make 88200 frames, or
  // 176400 interleaved samples.
  const std::size_t frames = std::size_t(rate * seconds);
  std::vector<float> all(frames * channels);
  // The channel number shifts the phase by one radian, so the two sides of a stereo frame hold
  // different values.
  for (std::size_t f = 0; f < frames; ++f)
    for (std::uint32_t c = 0; c < channels; ++c) all[f * channels + c] = 0.3f * float(std::sin(f * 0.05 + c));
  const auto* bytes = reinterpret_cast<const char*>(all.data());
  // 192006 bytes leave 2 bytes over in mono frames of 4 bytes and 6 in stereo frames of 8. The
  // mono track's 384000 bytes become chunks of 192006 and 191994. The stereo track's 705600 bytes
  // become four chunks, and each starts at a different point within a frame.
  const std::size_t total = all.size() * 4, per = 48000 * 4 + 6;  // not a whole number of frames
  std::uint64_t n = 0;
  // Chunks are numbered from 0 without gaps, and the last one takes only the bytes that remain.
  for (std::size_t at = 0; at < total; at += per, ++n)
    write_text(folder / audio_chunk_file_name(n), std::string_view(bytes + at, std::min(per, total - at)));
}

fs::path make_recording(const fs::path& folder, int sessions) {
  RecordingFixture rec = RecordingFixture::one_session(2);
  for (int i = 1; i < sessions; ++i) {
    // The copy must be by value, because push_back may move the vector's elements. Only the index
    // and the folder name change, so each session has its own place on disk.
    Session s = rec.meta.sessions.front();
    s.index = std::uint64_t(i);
    s.dir = "session-" + std::to_string(i);
    rec.meta.sessions.push_back(s);
  }
  // The loop takes references because the tracks set here must be in the metadata when rec.write
  // stores it below.
  for (Session& s : rec.meta.sessions) {
    AudioTrackInfo mic;
    mic.kind = AudioKind::Microphone;
    mic.dir = s.dir + "/audio-mic";
    mic.sample_rate = 48000;
    mic.channels = 1;
    // The two tracks differ in both rate and channel count, so mixing them up would show in what
    // ffprobe reports.
    AudioTrackInfo sys;
    sys.kind = AudioKind::System;
    sys.dir = s.dir + "/audio-system";
    sys.sample_rate = 44100;
    sys.channels = 2;
    s.audio_tracks = {mic, sys};
    std::vector<double> frames;
    // Times 0 to 1900 in steps of 100 give 20 frames, which is the packet count the one-session
    // test expects in Screen.mp4.
    for (double t = 0; t < 2000; t += 100) frames.push_back(t);
    write_session_video(folder / s.dir, frames, 5);
    write_chunks(folder / mic.dir, 48000, 1, 2.0);
    write_chunks(folder / sys.dir, 44100, 2, 2.0);
  }
  fs::create_directories(folder);
  rec.write(folder);
  fs::create_directories(folder / "narration");
  // The two names differ only in case. The one-session test expects a single narration entry for
  // them, take.wav.
  write_text(folder / "narration" / "take.wav", "RIFF");
  write_text(folder / "narration" / "TAKE.WAV", "RIFF");
  return folder;
}

TEST(RawFiles, OneSessionGivesPlainNamesThatPlayersRead) {
  TempDir d;
  const fs::path rec = make_recording(d / "Demo", 1);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> steps;
  auto r = export_raw_files(rec, d.path(), "Demo", [&](std::uint64_t a, std::uint64_t b) { steps.emplace_back(a, b); },
                            CancelFlag{});
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->folder, d / "Demo \u2014 raw files");
  std::vector<std::string> names;
  for (auto& f : r->files) names.push_back(fs::relative(f, r->folder).string());
  // The order is part of the check: screen, microphone, system audio, then narration. With one
  // session the names carry no take number.
  EXPECT_EQ(names, (std::vector<std::string>{"Screen.mp4", "Microphone.m4a", "System audio.m4a", "Narration/take.wav"}));
  // Progress counts files. It is reported once before any is done, as 0 of 4, and ends at 4 of 4.
  EXPECT_EQ(steps.front(), (std::pair<std::uint64_t, std::uint64_t>{0, 4}));
  EXPECT_EQ(steps.back(), (std::pair<std::uint64_t, std::uint64_t>{4, 4}));

  // The screen file is the init segment and the media segments joined.
  std::string joined = read_text(rec / "session-0" / "init.mp4");
  // Segments are read in number order from 0 until the first number that has no file.
  for (std::uint64_t n = 0; fs::exists(rec / "session-0" / video_segment_file_name(n)); ++n)
    joined += read_text(rec / "session-0" / video_segment_file_name(n));
  EXPECT_EQ(read_text(r->folder / "Screen.mp4"), joined);

  // The checks above need no outside tool, so they have already run when the rest is skipped here.
  if (!have_tool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  struct Audio {
    const char* file;
    const char* rate;
    const char* channels;
  } audio[] = {{"Microphone.m4a", "48000", "1"}, {"System audio.m4a", "44100", "2"}};
  for (const Audio& a : audio) {
    const std::string p = (r->folder / a.file).string();
    const std::string info = run_command("ffprobe -v error -show_entries stream=sample_rate,channels:format=duration -of "
                                 "default=nw=1 '" + p + "'");
    EXPECT_NE(info.find(std::string("sample_rate=") + a.rate), std::string::npos) << info;
    EXPECT_NE(info.find(std::string("channels=") + a.channels), std::string::npos) << info;
    const auto at = info.find("duration=");
    ASSERT_NE(at, std::string::npos) << info;
    // The 9 steps over the nine characters of "duration=", and atof stops at the end of the
    // number.
    const double seconds = std::atof(info.c_str() + at + 9);
    // AAC packs 1024 samples to a frame, so the length may be off by one frame: about 21.3 ms at
    // 48000 Hz or 23.2 ms at 44100 Hz, plus 1 ms for rounding.
    EXPECT_NEAR(seconds, 2.0, 1024.0 / std::atof(a.rate) + 1e-3) << a.file;
    // With "-v error" ffmpeg prints nothing but errors while it decodes the whole file. The grep
    // matches any output at all, so a single message turns into exit status 1 and silence into 0.
    EXPECT_EQ(std::system(("ffmpeg -v error -i '" + p + "' -f null - 2>&1 | grep -q . && exit 1 || exit 0").c_str()), 0);
  }
  const std::string v = run_command("ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" +
                            (r->folder / "Screen.mp4").string() + "'");
  EXPECT_EQ(std::atoi(v.c_str()), 20) << v;
}

TEST(RawFiles, ThreeSessionsAreNumberedAndASecondExportGetsItsOwnFolder) {
  TempDir d;
  const fs::path rec = make_recording(d / "Demo", 3);
  auto r = export_raw_files(rec, d.path(), "Demo", {}, CancelFlag{});
  ASSERT_TRUE(r) << r.error().to_string();
  // Take numbers start at 1 although the session folders start at session-0.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_TRUE(fs::exists(r->folder / ("Screen (take " + std::to_string(i) + ").mp4")));
    EXPECT_TRUE(fs::exists(r->folder / ("Microphone (take " + std::to_string(i) + ").m4a")));
  }
  // The first export's folder is still there, so the second must pick a new name instead of
  // writing into it.
  auto again = export_raw_files(rec, d.path(), "Demo", {}, CancelFlag{});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->folder, d / "Demo \u2014 raw files 2");
}

TEST(RawFiles, CancelAndFailureRemoveTheFolder) {
  TempDir d;
  const fs::path rec = make_recording(d / "Demo", 1);
  CancelFlag cancel;
  // The callback runs during the export, so it cancels with one of the four files done and the
  // folder already in use.
  auto r = export_raw_files(rec, d.path(), "Demo", [&](std::uint64_t done, std::uint64_t) { if (done == 1) cancel.cancel(); },
                            cancel);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "cancelled");
  EXPECT_FALSE(fs::exists(d / "Demo \u2014 raw files"));
  // Without its init segment the screen recording can no longer be joined.
  fs::remove(rec / "session-0" / "init.mp4");
  fs::create_directories(rec / "session-0" / "camera");
  auto meta = Metadata::read(rec);
  ASSERT_TRUE(meta);
  // The camera track goes in through the metadata file, since the export is given only the
  // recording's folder.
  meta->sessions[0].camera = CameraTrackInfo{"session-0/camera", 640, 480, 1, 1, 0};
  ASSERT_TRUE(meta->write(rec));
  r = export_raw_files(rec, d.path(), "Demo", {}, CancelFlag{});
  ASSERT_FALSE(r);
  // Just the start of the message is matched, so the test does not fix which file is named.
  EXPECT_NE(r.error().to_string().find("joining "), std::string::npos);
  EXPECT_FALSE(fs::exists(d / "Demo \u2014 raw files"));
}

TEST(M4aWriter, RatesAndChannelsFollowTheInput) {
  TempDir d;
  struct Case {
    std::uint32_t channels, rate, out_rate, out_channels, bitrate;
    // A ratio of 0 stands for no resampling; otherwise it is input rate over output rate, 16000 /
    // 48000 = 1/3. Six channels come out as two, and the bitrate follows the output channels:
    // 128000 for one, 192000 for two.
    double ratio;
  } cases[] = {{2, 44100, 44100, 2, 192000, 0}, {1, 16000, 48000, 1, 128000, 1.0 / 3}, {6, 48000, 48000, 2, 192000, 0}};
  for (const Case& c : cases) {
    // All cases write to the same path; the previous writer is destroyed at the end of its pass,
    // before the next is created.
    auto w = M4aWriter::create(d / "a.m4a", c.channels, c.rate);
    ASSERT_TRUE(w) << w.error().to_string();
    EXPECT_EQ(w->output_rate(), c.out_rate);
    EXPECT_EQ(w->output_channels(), c.out_channels);
    EXPECT_EQ(w->input_channels(), c.channels);
    EXPECT_EQ(w->bitrate(), c.bitrate);
    EXPECT_NEAR(w->resample_ratio(), c.ratio, 1e-9);
  }
  // The parent folders do not exist and create does not make them, so the failure comes here and
  // not at the first write.
  auto missing = M4aWriter::create(d / "no" / "such" / "a.m4a", 1, 48000);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string().rfind("writing ", 0), 0u);
  // 16 kHz becomes a second at 48 kHz.
  auto w = M4aWriter::create(d / "b.m4a", 1, 16000);
  ASSERT_TRUE(w);
  std::vector<float> tone(16000);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.2f * float(std::sin(double(i) * 0.1));
  // The tone arrives as 7000 and 9000 samples. At 48 kHz the first part is 21000 samples, or 20
  // AAC frames and 520 samples, so the split is not on a frame boundary.
  ASSERT_TRUE(w->write(std::span<const float>(tone).first(7000)));
  ASSERT_TRUE(w->write(std::span<const float>(tone).subspan(7000)));
  ASSERT_TRUE(w->finish());
  // A finished file takes no more sound and is not finished twice.
  const auto late = w->write(std::span<const float>(tone).first(100));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().to_string(), "the file is finished");
  const auto again = w->finish();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().to_string(), "the file is finished");
  // A plain return lets the test count as passed, since the writer's own rules are already
  // checked.
  if (!have_tool("ffprobe")) return;
  const std::string info =
      run_command("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + (d / "b.m4a").string() + "'");
  EXPECT_NEAR(std::atof(info.c_str()), 1.0, 1024.0 / 48000 + 1e-3);
}

}  // namespace
}  // namespace palvoro::test
