/*
 * Checks how the audio of a recording's sessions becomes one 48 kHz stereo track per kind of
 * sound. The fixture writes raw float chunks and the metadata that points to them, then the reader
 * gets the folder and one length in seconds per session. Each session fills exactly its length,
 * cut or padded with silence, so that the next one starts on time. Rate conversion is judged
 * against a plain reference, and results must be equal to the last bit however the input was cut
 * into pieces.
 */
#include "recording-format/src/sound_by_kind.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "recording-format/src/folder.h"

namespace palvoro {
namespace {

class SoundByKind : public test::TempDirTest {
 protected:
  // A track of `frames` frames of `value` (mono unless `channels` says).
  AudioTrackInfo track(std::size_t session, AudioKind kind, const std::string& name, std::size_t frames, float value,
                       std::uint32_t rate = 48000, std::uint32_t channels = 1) {
    AudioTrackInfo t;
    t.kind = kind;
    // The folder is relative to the recording and goes into the metadata as it stands, so the
    // session number has to match the position at which write() gets this track.
    t.dir = "session-" + std::to_string(session) + "/" + name;
    t.sample_rate = rate;
    t.channels = channels;
    t.frames = frames;
    std::filesystem::create_directories(path(t.dir));
    // Chunks are bare 32-bit floats in the machine's own byte order, channels interleaved, with no
    // header. Zero frames leave an empty chunk file.
    std::string bytes(frames * channels * 4, '\0');
    for (std::size_t i = 0; i < frames * channels; ++i) std::memcpy(&bytes[4 * i], &value, 4);
    test::write_text(path(t.dir) / audio_chunk_file_name(0), bytes);
    return t;
  }
  void write(std::vector<std::vector<AudioTrackInfo>> sessions, bool external_device = false) {
    Metadata m;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      Session s;
      s.index = i;
      s.dir = "session-" + std::to_string(i);
      s.audio_tracks = std::move(sessions[i]);
      m.sessions.push_back(std::move(s));
    }
    if (external_device) m.external_device = ExternalDeviceInfo{"Phone", "x", DeviceKind::IPhone, "o.ndjson", {}};
    PV_ASSERT_OK(m.write(dir()));
  }
  // Frames of `sound` that equal `value`, from `from` for `count` frames.
  static bool all_frames(const std::vector<float>& sound, std::size_t from, std::size_t count, float value) {
    // Two floats make one stereo frame, hence the doubling. The range is not checked against the
    // size, so callers assert the size of the sound first.
    for (std::size_t i = 2 * from; i < 2 * (from + count); ++i)
      if (sound[i] != value) return false;
    return true;
  }
};

TEST_F(SoundByKind, SessionsLaidEndToEndEachCutOrPaddedToItsLength) {
  write({{track(0, AudioKind::System, "audio-system", 2.2 * 48000, 0.5f)},
         {track(1, AudioKind::Microphone, "audio-mic", 48000, 0.25f),
          track(1, AudioKind::System, "audio-system", 48000, 0.125f)}});
  // At 48 kHz these seconds are 96000 and 72000 frames, 168000 together. The system track of the
  // first session has 105600 frames, 9600 too many.
  const double lengths[] = {2.0, 1.5};
  auto kinds = read_sound_by_kind(dir(), lengths);
  PV_ASSERT_OK(kinds);
  ASSERT_EQ(kinds->size(), 2u);
  // The microphone comes first although the first session has only system sound, so the order
  // follows the kind and not the first appearance.
  const auto& mic = (*kinds)[0];
  EXPECT_EQ(mic.kind, AudioKind::Microphone);
  ASSERT_EQ(mic.samples.size(), 2u * (96000 + 72000));
  // The first session has no microphone, which gives two seconds of silence. The second has one
  // second of sound for a length of 1.5 s, so 24000 silent frames follow it.
  EXPECT_TRUE(all_frames(mic.samples, 0, 96000, 0.0f));
  EXPECT_TRUE(all_frames(mic.samples, 96000, 48000, 0.25f));
  EXPECT_TRUE(all_frames(mic.samples, 144000, 24000, 0.0f));
  // The first session's system sound is 0.2 s longer than its video: cut,
  // so that the second session's sound starts with its video.
  const auto& sys = (*kinds)[1];
  ASSERT_EQ(sys.samples.size(), 2u * 168000);
  EXPECT_TRUE(all_frames(sys.samples, 0, 96000, 0.5f));
  EXPECT_TRUE(all_frames(sys.samples, 96000, 48000, 0.125f));

  // Fewer lengths than sessions: the later sessions are left out.
  const double one[] = {2.0};
  kinds = read_sound_by_kind(dir(), one);
  PV_ASSERT_OK(kinds);
  EXPECT_EQ((*kinds)[0].samples.size(), 2u * 96000);
}

TEST_F(SoundByKind, ExternalDeviceTakesTheSystemTrack) {
  write({{track(0, AudioKind::System, "audio-system", 4800, 0.5f)}}, true);
  const double lengths[] = {0.1};
  auto kinds = read_sound_by_kind(dir(), lengths);
  PV_ASSERT_OK(kinds);
  ASSERT_EQ(kinds->size(), 1u);
  // The track is stored as System; the external device in the metadata is what makes it come out
  // under the other kind.
  EXPECT_EQ((*kinds)[0].kind, AudioKind::ExternalDevice);
}

TEST_F(SoundByKind, BadTracksAndFolders) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One track has a valid rate but NaN samples, the other has good samples but a rate of 0.
  write({{track(0, AudioKind::Microphone, "audio-mic", 4800, nan),
          track(0, AudioKind::System, "audio-system", 4800, 0.5f, 0)}});
  const double lengths[] = {0.1};
  auto kinds = read_sound_by_kind(dir(), lengths);
  PV_ASSERT_OK(kinds);
  // NaN samples and a track without a rate are silence; the lengths hold.
  for (const auto& k : *kinds) {
    ASSERT_EQ(k.samples.size(), 2u * 4800);
    EXPECT_TRUE(all_frames(k.samples, 0, 4800, 0.0f));
  }

  // A chunk that cannot be read fails the call and names the track.
  std::filesystem::create_directories(path("session-0/audio-mic") / audio_chunk_file_name(1));
  // A directory now stands where the second chunk file would be, so it is found under the right
  // name but cannot be read as a file.
  auto failed = read_sound_by_kind(dir(), lengths);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "loading session-0/audio-mic") << failed.error().to_string();

  test::TempDir empty;
  // A folder without metadata is an error, not a recording without sound.
  EXPECT_FALSE(read_sound_by_kind(empty.path(), lengths));
}

TEST(TrackTo48kStereo, ChannelsAndRates) {
  struct Case {
    const char* name;
    std::vector<float> in;
    std::uint32_t channels, rate;
    std::vector<float> out;
  };
  // At 24 kHz two frames become four, read at positions 0, 0.5, 1 and 1.5. The last lies past the
  // final sample and repeats it, which gives 0, 0.5, 1, 1 in both channels.
  const std::vector<Case> cases = {
      {"48 kHz mono is doubled", {1, 2}, 1, 48000, {1, 1, 2, 2}},
      {"channels past the second are dropped", {1, 2, 9, 3, 4, 9}, 3, 48000, {1, 2, 3, 4}},
      {"24 kHz is interpolated between samples", {0, 1}, 1, 24000, {0, 0, 0.5f, 0.5f, 1, 1, 1, 1}},
      {"no rate is no sound", {1, 2}, 1, 0, {}},
      {"no channels count as one", {1}, 0, 48000, {1, 1}},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(track_to_48k_stereo(c.in, c.channels, c.rate), c.out); });
}


// The whole-track conversion written out plainly, to judge the stretches by.
std::vector<float> reference_48k(const std::vector<float>& in, std::size_t c, std::uint32_t rate) {
  // There must be at least one frame and a rate above zero: with no frames, the unsigned frames -
  // 1 below would wrap around, and the rate is a divisor.
  const std::size_t frames = in.size() / c;
  auto left = [&](std::size_t i) { return in[c * i]; };
  auto right = [&](std::size_t i) { return c >= 2 ? in[c * i + 1] : in[c * i]; };
  // The count is rounded to the nearest frame: 30000 frames at 44.1 kHz make 32653.06, so 32653.
  const auto out_frames = static_cast<std::size_t>(std::round(double(frames) * 48000.0 / rate));
  std::vector<float> out(2 * out_frames);
  const double step = double(rate) / 48000.0;
  for (std::size_t k = 0; k < out_frames; ++k) {
    const double pos = double(k) * step;
    // Near the end both indices are held at the last frame. The difference is then zero, so the
    // last sample is repeated even where t is above 1: a single frame at 8 kHz becomes six equal
    // frames.
    const std::size_t e = std::min(static_cast<std::size_t>(std::floor(pos)), frames - 1);
    const std::size_t n = std::min(e + 1, frames - 1);
    // The position is worked out in double and narrowed only here. The tests compare floats
    // exactly, so another order of operations could fail them through rounding alone.
    const float t = static_cast<float>(pos - double(e));
    out[2 * k] = left(e) + (left(n) - left(e)) * t;
    out[2 * k + 1] = right(e) + (right(n) - right(e)) * t;
  }
  return out;
}

std::vector<float> ramp(std::size_t count) {
  std::vector<float> v(count);
  // Neighbouring values differ, so a lost, doubled or shifted sample, or a swapped channel,
  // changes the result.
  for (std::size_t i = 0; i < count; ++i) v[i] = std::sin(0.37f * float(i)) + 0.001f * float(i % 13);
  return v;
}

TEST(TrackTo48kStereo, AStretchAtATimeGivesTheWholeTrackConversion) {
  struct Case {
    const char* name;
    std::uint32_t rate;
    std::size_t channels;
    std::vector<std::size_t> cuts;  // frames per push
  };
  // Pushes of a single frame and an empty push make the stream carry its position and last frame
  // from one call to the next; the rates cover raising, lowering and leaving the rate as it is.
  const std::vector<Case> cases = {
      {"44.1 kHz stereo, single frames", 44100, 2, {1, 1, 500, 7, 1000}},
      {"16 kHz mono", 16000, 1, {3, 3, 3, 400}},
      {"48 kHz with an empty push", 48000, 2, {250, 1, 0, 300}},
      {"96 kHz, three channels", 96000, 3, {999, 2, 5}},
      {"one frame", 8000, 1, {1}},
      {"22.05 kHz", 22050, 2, {1, 700}},
  };
  test::for_each_case(cases, [](const Case& c) {
    std::size_t total = 0;
    for (std::size_t n : c.cuts) total += n;
    const std::vector<float> in = ramp(total * c.channels);
    Stereo48kStream stream(std::uint32_t(c.channels), c.rate);
    std::vector<float> out;
    std::size_t at = 0;
    for (std::size_t n : c.cuts) {
      // Both at and n count frames, while the span counts floats, hence the factor of channels.
      // Output is gathered in the same vector across pushes.
      stream.push(std::span<const float>(in).subspan(at * c.channels, n * c.channels), out);
      at += n;
    }
    // Interpolation looks ahead to the next frame, so the tail can be settled only once it is
    // known that no frame follows. Without this call the repeated last samples would be missing
    // when the rate is raised.
    stream.finish(out);
    EXPECT_EQ(out, reference_48k(in, c.channels, c.rate)) << c.rate << " Hz";
  });
}

TEST_F(SoundByKind, ReadAStretchAtATimeAcrossChunksThatSplitAFrame) {
  // 44.1 kHz stereo in three chunks whose edges fall inside a frame.
  AudioTrackInfo t = track(0, AudioKind::Microphone, "audio-mic", 0, 0.0f, 44100, 2);
  const std::vector<float> in = ramp(2 * 30000);
  std::string bytes(in.size() * 4, '\0');
  std::memcpy(bytes.data(), in.data(), bytes.size());
  // A stereo frame takes 8 bytes. 40004 is 5000 frames and 4 bytes, 160004 is 20000 frames and 4
  // bytes, so both inner edges fall between a left and a right sample.
  const std::size_t cuts[] = {0, 40004, 160000 + 4, bytes.size()};
  for (std::size_t k = 0; k < 3; ++k)
    test::write_text(path(t.dir) / audio_chunk_file_name(k), bytes.substr(cuts[k], cuts[k + 1] - cuts[k]));
  // track() was called with zero frames to set up the folder, so the true count is entered before
  // the metadata is written.
  t.frames = 30000;
  write({{t}, {}});
  const double lengths[] = {0.7, 0.2};  // the session cut, a session with no track padded
  std::vector<float> joined;
  std::size_t stretches = 0, largest = 0;
  PV_ASSERT_OK(read_sound_of_kind(dir(), lengths, AudioKind::Microphone, [&](std::span<const float> s) {
    joined.insert(joined.end(), s.begin(), s.end());
    ++stretches;
    largest = std::max(largest, s.size());
  }));
  std::vector<float> want = reference_48k(in, 2, 44100);
  // The conversion gives 32653 frames, while 0.7 s needs 33600, so resize appends 947 silent
  // frames.
  want.resize(2 * 33600);
  ASSERT_EQ(joined.size(), 2u * (33600 + 9600));
  EXPECT_TRUE(std::equal(want.begin(), want.end(), joined.begin()));
  EXPECT_TRUE(all_frames(joined, 33600, 9600, 0.0f));
  EXPECT_GE(stretches, 3u);
  // 2 * 48000 floats are one second of stereo sound.
  EXPECT_LE(largest, 2u * 48000) << "never more than a chunk or a second at a time";
  // The whole-buffer read is those stretches laid end to end.
  auto kinds = read_sound_by_kind(dir(), lengths);
  PV_ASSERT_OK(kinds);
  // Exact equality ties the two ways of reading together, so a change to one of them has to hold
  // for the other.
  EXPECT_EQ((*kinds)[0].samples, joined);
}

}  // namespace
}  // namespace palvoro
