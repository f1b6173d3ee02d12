/*
 * Checks the way from recorded tracks to a transcript: mixing 48 kHz sources down to 16 kHz mono,
 * telling silence from sound, loading a recording's tracks from disk and running a speech model
 * session by session. The loading tests build a small recording folder with chunk files and
 * metadata. The session tests put a scripted runner in the model's place, so that progress events,
 * times and errors can be compared exactly.
 */
#include "transcribe/src/lib/recording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/testing/testing.h"
#include "recording-format/src/folder.h"

namespace palvoro::transcribe {
namespace {

// `frames` stereo 48 kHz frames of left `l` and right `r`.
TrackKindSound source(AudioKind kind, std::size_t frames, float l, float r) {
  TrackKindSound s;
  s.kind = kind;
  // Left and right alternate, so 9 frames give 18 values and, at three frames for each output
  // sample, 3 samples at 16 kHz.
  for (std::size_t i = 0; i < frames; ++i) {
    s.samples.push_back(l);
    s.samples.push_back(r);
  }
  return s;
}

std::vector<float> tone(std::size_t n, float level) {
  std::vector<float> v(n);
  // A step of 0.1 radians per sample is about 255 Hz at 16 kHz, so a 50 ms block holds nearly 13
  // periods and counts as sound at the level of 0.3 used below.
  for (std::size_t i = 0; i < n; ++i) v[i] = level * static_cast<float>(std::sin(0.1 * static_cast<double>(i)));
  return v;
}

TEST(SpeechSamples, ChoosesTheMicrophoneOrAddsTheRest) {
  struct Case {
    const char* name;
    std::vector<TrackKindSound> sources;
    std::size_t length;
    float first;
    float last;
  };
  // Each output sample is the mean of left and right over three frames. With a microphone the
  // other sources are left out: (0.2 + 0.4) / 2 = 0.3, with nothing of the system's 0.5. Without
  // one the sources' means are added, 0.2 + 0.2 = 0.4, not averaged.
  const Case cases[] = {
      {"microphone alone is heard",
       {source(AudioKind::Microphone, 9, 0.2f, 0.4f), source(AudioKind::System, 9, 0.5f, 0.5f)},
       3,
       0.3f,
       0.3f},
      {"two system sources are added",
       {source(AudioKind::System, 9, 0.1f, 0.3f), source(AudioKind::ExternalDevice, 9, 0.2f, 0.2f)},
       3,
       0.4f,
       0.4f},
      {"a partial group of three frames is dropped", {source(AudioKind::Microphone, 8, 0.5f, 0.5f)}, 2, 0.5f, 0.5f},
      // A shorter second source counts as silence past its end: the last
      // sample averages one frame of it and two of nothing.
      {"a shorter source is silent past its end",
       {source(AudioKind::System, 6, 0.3f, 0.3f), source(AudioKind::ExternalDevice, 4, 0.3f, 0.3f)},
       2,
       0.6f,
       0.4f},
      {"no source gives nothing", {}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = speech_samples(c.sources);
    ASSERT_EQ(out.size(), c.length);
    // front() and back() of an empty vector are undefined, so the case without sources ends at the
    // length check.
    if (out.empty()) continue;
    EXPECT_NEAR(out.front(), c.first, 1e-6);
    EXPECT_NEAR(out.back(), c.last, 1e-6);
  }
}

TEST(IsSilent, BlocksOfFiftyMilliseconds) {
  EXPECT_TRUE(is_silent({}));
  // A steady 0.001 is silence and the 0.0021 further down is sound, so the limit lies between the
  // two.
  EXPECT_TRUE(is_silent(std::vector<float>(16000, 0.001f)));
  // One loud 50 ms block among silence is sound, even as the short last block.
  auto v = std::vector<float>(16000 + 100, 0.0f);
  // These 100 samples are an eighth of a block of 800, so a check of whole blocks only would miss
  // them.
  for (std::size_t i = 16000; i < v.size(); ++i) v[i] = 0.01f;
  EXPECT_FALSE(is_silent(v));
  EXPECT_FALSE(is_silent(std::vector<float>(800, 0.0021f)));
}

// Builds a recording of one session in the test's temporary folder. track() puts the sound on disk
// and returns its description; write() stores only the descriptions it is given, so it comes after
// the tracks are made.
class LoadRecordingAudio : public test::TempDirTest {
 protected:
  AudioTrackInfo track(AudioKind kind, const std::string& name, std::size_t frames, float value) {
    AudioTrackInfo t;
    t.kind = kind;
    t.dir = "session-0/" + name;
    t.sample_rate = 48000;
    t.channels = 1;
    t.frames = frames;
    std::filesystem::create_directories(path(t.dir));
    std::string bytes(frames * 4, '\0');
    // One channel of 32-bit floats, four bytes a frame, in the machine's own byte order. All of it
    // goes into chunk 0, however long the track is.
    for (std::size_t i = 0; i < frames; ++i) std::memcpy(&bytes[4 * i], &value, 4);
    test::write_text(path(t.dir) / audio_chunk_file_name(0), bytes);
    return t;
  }
  void write(std::vector<AudioTrackInfo> tracks) {
    Metadata m;
    Session s;
    s.dir = "session-0";
    s.audio_tracks = std::move(tracks);
    m.sessions.push_back(std::move(s));
    PV_ASSERT_OK(m.write(dir()));
  }
};

TEST_F(LoadRecordingAudio, MicrophoneAtSixteenKilohertz) {
  // The system track comes first and is louder, so 0.25 in the result shows that the microphone
  // was chosen by its kind.
  write({track(AudioKind::System, "audio-system", 48000, 0.5f),
         track(AudioKind::Microphone, "audio-mic", 24000, 0.25f)});
  // One length in seconds for each session. 1.0 gives 16000 samples, although the microphone's
  // 24000 frames fill only the first 24000 / 3 = 8000.
  const double lengths[] = {1.0};
  auto r = load_recording_audio(dir(), lengths);
  PV_ASSERT_OK(r);
  ASSERT_EQ(r->size(), 16000u);
  EXPECT_FLOAT_EQ((*r)[0], 0.25f);
  EXPECT_FLOAT_EQ((*r)[7999], 0.25f);
  EXPECT_FLOAT_EQ((*r)[8000], 0.0f);  // the microphone ended; the session goes on
}

TEST_F(LoadRecordingAudio, NoSoundAndUnreadableSound) {
  write({});
  const double lengths[] = {1.0};
  auto none = load_recording_audio(dir(), lengths);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().to_string(), "the recording has no audio to transcribe");

  auto t = track(AudioKind::Microphone, "audio-mic", 100, 0.1f);
  // A chunk that cannot be read as a file.
  std::filesystem::remove(path(t.dir) / audio_chunk_file_name(0));
  // The file has to be gone first, since create_directories does not replace a regular file of the
  // same name.
  std::filesystem::create_directories(path(t.dir) / audio_chunk_file_name(0));
  write({t});
  auto broken = load_recording_audio(dir(), lengths);
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().to_string().find("loading session-0/audio-mic"), std::string::npos)
      << broken.error().to_string();
}

// A stand-in for a model run that says one word per stretch and remembers
// what it was given.
struct FakeRun {
  // Filled before fail_with is looked at, so a run that fails is counted too.
  std::vector<std::size_t> lengths;
  double word_start = 10, word_end = 20;
  std::optional<std::string> fail_with;
  // The lambda keeps a pointer to this object, which must outlive the runner. The fields are read
  // at each call, so a test can change them between calls.
  SpeechRunner runner() {
    return [this](std::span<const float> s, const TranscribeOptions&, const FractionCallback& progress,
                  const FractionCallback& download) -> Result<Transcription> {
      lengths.push_back(s.size());
      if (fail_with) return palvoro::fail(*fail_with);
      if (download) download(0.5f);
      if (progress) {
        progress(0.0f);
        progress(1.0f);
      }
      Word w;
      w.text = "word";
      // Times count from the start of the stretch passed in; the caller has to shift them to the
      // recording's time.
      w.start_ms = word_start;
      w.end_ms = word_end;
      return Transcription{{w}, "de"};
    };
  }
};

TEST(TranscribeSessions, ProgressOrderShiftsAndSkippedSessions) {
  const auto samples = tone(16000 * 3, 0.3f);
  // At 16 samples per ms the 48000 samples end at 3000 ms, so the last session gives (3000 - 2000)
  // * 16 = 16000 of them.
  const SessionSpan sessions[] = {{4, 0, 1000}, {5, 1000, 1050}, {6, 2000, 5000}};
  FakeRun fake;
  std::vector<SpeechProgress> seen;
  TranscribeOptions options;
  options.language = "en-US";
  auto r = transcribe_sessions_with(fake.runner(), "whisper/base", samples, sessions, options, std::nullopt,
                                    [&](const SpeechProgress& p) { seen.push_back(p); });
  PV_ASSERT_OK(r);
  // The 50 ms session never reaches the model; the last is cut at the
  // buffer's end.
  EXPECT_EQ(fake.lengths, (std::vector<std::size_t>{16000, 16000}));
  // Sessions are counted by place, 0 to 2, not by the numbers 4, 5 and 6 above. Even the skipped
  // one has its opening event, but no others. Download events carry neither place nor count.
  const std::vector<SpeechProgress> expected = {
      {0, 0, 0, 3}, {-1, 0.5f, 0, 0}, {1, 0, 0, 3}, {1, 1, 0, 3}, {0, 0, 1, 3},
      {0, 0, 2, 3}, {-1, 0.5f, 0, 0}, {1, 0, 2, 3}, {1, 1, 2, 3},
  };
  EXPECT_EQ(seen, expected);

  ASSERT_EQ(r->sessions.size(), 3u);
  EXPECT_EQ(r->sessions[0].language, "de");
  EXPECT_EQ(r->sessions[1].language, "en-US");  // not run: the option stands
  EXPECT_EQ(r->sessions[2].engine, "whisper/base");
  // The session keeps the end it was given, though its sound stopped at 3000.
  EXPECT_EQ(r->sessions[2].source_end_ms, 5000);
  EXPECT_GT(r->sessions[2].generated_at_ms, 0u);
  ASSERT_EQ(r->words.size(), 2u);
  EXPECT_EQ(r->words[1].start_ms, 2010);
  EXPECT_EQ(r->words[1].end_ms, 2020);
}

TEST(TranscribeSessions, WordsPastTheSessionEndAreMovedToIt) {
  const auto samples = tone(16000 * 2, 0.3f);
  // The buffer goes on for a second after this session, so it is the session's end that cuts 1400
  // down to 1000.
  const SessionSpan sessions[] = {{0, 0, 1000}};
  FakeRun fake;
  fake.word_start = 900;
  fake.word_end = 1400;
  auto r = transcribe_sessions_with(fake.runner(), "whisper/base", samples, sessions, {}, std::nullopt);
  PV_ASSERT_OK(r);
  ASSERT_EQ(r->words.size(), 1u);
  EXPECT_EQ(r->words[0].start_ms, 900);
  EXPECT_EQ(r->words[0].end_ms, 1000);
}

TEST(TranscribeSessions, SilentSessionClearsItsOldWordsAndErrorsStopTheCall) {
  Transcript store;
  Word old;
  old.text = "old";
  old.start_ms = 100;
  old.end_ms = 200;
  // Lies inside the session from 0 to 1000 ms, whose new result replaces it even when that result
  // is empty.
  store.words.push_back(old);
  const std::vector<float> silence(16000, 0.0f);
  const SessionSpan reversed[] = {{0, 500, 100}};  // an end before the start: an empty range
  const SessionSpan one[] = {{0, 0, 1000}};
  FakeRun fake;
  auto r = transcribe_sessions_with(fake.runner(), "whisper/base", silence, one, {}, store);
  PV_ASSERT_OK(r);
  EXPECT_TRUE(r->words.empty());
  EXPECT_TRUE(fake.lengths.empty());
  PV_ASSERT_OK(transcribe_sessions_with(fake.runner(), "whisper/base", silence, reversed, {}, std::nullopt));

  const auto sound = tone(16000, 0.3f);
  fake.fail_with = "running whisper: boom";
  auto failed = transcribe_sessions_with(fake.runner(), "whisper/base", sound, one, {}, std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "running whisper: boom");

  TranscribeOptions cancelled;
  cancelled.cancel.cancel();
  // fail_with is still set, so "cancelled" in place of its text shows that the cancel is noticed
  // before the runner's error can count.
  auto c = transcribe_sessions_with(fake.runner(), "whisper/base", sound, one, cancelled, std::nullopt);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().to_string(), "cancelled");
}

}  // namespace
}  // namespace palvoro::transcribe
