// The callout label worker, the speech workers and the countdown badge.

#include "editor/src/recording/countdown_badge.h"
#include "editor/src/state/workers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/testing/testing.h"
#include "editor/src/state/editor_state.h"
#include "project/src/take_words.h"
#include "project/src/wav.h"
#include "recording-format/src/folder.h"
#include "recording-format/src/metadata.h"
#include "transcribe/testing/stand_in_model.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro {
namespace {

// The third case shows how uneven lists are joined: three ids meet two labels, so ids 1 and 2 get
// theirs and id 3 is left out rather than paired with an empty text.
TEST(CalloutLabels, WithoutAModelAnEmptyListElseThePairsBothListsHave) {
  struct Case {
    std::vector<std::uint64_t> ids;
    callout_labels::Labeller labeller;
    callout_labels::Labels want;
  };
  // Ignores its input and gives two labels for however many texts it is handed, so it answers
  // short when three are asked for.
  auto two = [](const std::vector<std::string>&) {
    return std::optional<std::vector<std::string>>({"Save", "Open"});
  };
  const Case cases[] = {
      {{}, callout_labels::no_model(), {}},
      {{1, 2, 3}, callout_labels::no_model(), {}},
      {{1, 2, 3}, two, {{1, "Save"}, {2, "Open"}}},
  };
  // One text is made per id, so the question has matching lengths and only the labeller's answer
  // can be shorter.
  for (const Case& c : cases)
    EXPECT_EQ(callout_labels::label_all(std::vector<std::string>(c.ids.size(), "a button"), c.ids, c.labeller), c.want)
        << c.ids.size() << " ids";
}

// ---- The speech workers

namespace fs = std::filesystem;
using transcribe::FractionCallback;
using transcribe::SpeechRunner;
using transcribe::TranscribeOptions;
using transcribe::Transcription;

// A 16-bit PCM WAV file of interleaved samples.
void write_wav(const fs::path& path, std::uint32_t rate, std::uint16_t channels, const std::vector<float>& samples) {
  // Writes the lowest byte first, as WAV wants, whatever the byte order of the machine: 16000 is
  // 0x3E80 and goes out in four bytes as 80 3E 00 00.
  auto put = [](std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  std::string b = "RIFF";
  // The RIFF size counts what follows this field: 4 bytes for "WAVE", 24 for the format chunk, 8
  // for the data chunk's header, then 2 for each sample. 1600 samples give 36 + 3200 = 3236.
  put(b, static_cast<std::uint32_t>(36 + samples.size() * 2), 4);
  b += "WAVEfmt ";
  // The format chunk's body is 16 bytes long; the 1 after it stands for plain integer PCM.
  put(b, 16, 4);
  put(b, 1, 2);
  put(b, channels, 2);
  put(b, rate, 4);
  // Bytes per second, then bytes per frame: 48 kHz stereo gives 192000 and 4. Both must agree with
  // the rate, the channels and the 16 bits written around them.
  put(b, rate * channels * 2, 4);
  put(b, channels * 2u, 2);
  put(b, 16, 2);
  b += "data";
  put(b, static_cast<std::uint32_t>(samples.size() * 2), 4);
  // Samples must lie within -1 to 1 to fit 16 bits. 0.5 becomes 16383.5, rounded to 16384; -0.5
  // becomes -16384, whose bit pattern 0xC000 is stored.
  for (float v : samples) put(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))), 2);
  fs::create_directories(path.parent_path());
  test::write_text(path, b);
}

// A sine that steps 0.05 radians a sample, about 126 samples a turn, so it comes very near its
// level by sample 31 and short tones still have the full peak. Its pitch follows the rate it is
// written with: about 127 Hz at 16 kHz, 382 Hz at 48 kHz.
std::vector<float> tone(std::size_t n, float level) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = level * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
  return v;
}

// The sign is dropped, so a trough counts as much as a crest; an empty span gives 0.
float peak(std::span<const float> v) {
  float p = 0;
  for (float x : v) p = std::max(p, std::abs(x));
  return p;
}

Word heard_word(std::string text, double start, double end, WordKind kind = WordKind::Speech) {
  Word w;
  w.text = std::move(text);
  w.start_ms = start;
  w.end_ms = end;
  w.kind = kind;
  return w;
}

// What a recogniser was given, and what it answers: a fixed list, an error,
// or the stand-in model's pass.
struct Recogniser {
  // Counted before anything can fail, so 0 means that recognition was never reached.
  int runs = 0;
  std::vector<float> samples;
  std::string terms;
  std::string language;
  std::optional<Error> fails;
  bool stand_in_model = false;
  SpeechRunner runner() {
    // The runner holds a pointer to this object, so the Recogniser must stay in place and outlive
    // every job that was given its runner.
    return [this](std::span<const float> s, const TranscribeOptions& o, const FractionCallback& progress,
                  const FractionCallback&) -> Result<Transcription> {
      ++runs;
      // The span only borrows the caller's samples, so they are copied for the checks made after
      // the run.
      samples.assign(s.begin(), s.end());
      terms = o.terms;
      language = o.language;
      if (fails) return tl::unexpected(*fails);
      if (stand_in_model) return transcribe::run_whisper(transcribe::testing::shared_stand_in_model(), s, o, progress);
      // The sound label sits between two spoken words, so a caller that drops it must return
      // "Sign" and "in" with their own times and a gap from 300 to 900 ms.
      return Transcription{{heard_word("Sign", 100, 300), heard_word("[Music]", 300, 900, WordKind::SoundLabel),
                            heard_word("in", 900, 1000)},
                           "en"};
    };
  }
};

const TakeRef kVoiceover{TakeRef::Kind::Voiceover, "vo.wav"};
const TakeRef kCameraTake{TakeRef::Kind::Camera, "take-1"};

// The result is dereferenced unchecked, so the take's name must be one that has a path; the
// failure test uses its "../vo.wav" take without coming through here.
fs::path sound_of(const fs::path& project, const TakeRef& take) {
  return *camera_takes::recorded_voice_path(project, take);
}

// The files the take's folder holds, by name.
std::vector<std::string> files_beside(const fs::path& file) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(file.parent_path())) out.push_back(e.path().filename().string());
  // A directory is listed in no particular order; sorting makes the result the same on each run.
  std::sort(out.begin(), out.end());
  return out;
}

// Passes a new flag that nobody can raise, so these runs go through to their own end. The test of
// a stopped job calls take_transcriber itself.
speech_workers::TakeMessage transcribe_take(const fs::path& project, const TakeRef& take,
                                            std::vector<std::string> prompt, Recogniser& recogniser) {
  return speech_workers::take_transcriber(project, take, std::move(prompt), recogniser.runner(), CancelFlag());
}

class TakeTranscriber : public test::TempDirTest {};

TEST_F(TakeTranscriber, SpokenTakesAreHeardAndTheirWordsStoredWithThem) {
  for (const TakeRef& take : {kVoiceover, kCameraTake}) {
    SCOPED_TRACE(take.name);
    const fs::path sound = sound_of(dir(), take);
    fs::create_directories(sound.parent_path());
    // The path is quoted for the shell, and the program's output is thrown away so that only its
    // exit code counts.
    const std::string cmd = "espeak-ng -s 160 -w '" + sound.string() +
                            "' 'Sign in to Acme Cloud, then open the dashboard.' >/dev/null 2>&1";
    // Skipping returns from the whole test, so the camera take is not tried either.
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "espeak-ng is not installed";
    auto spoken = narration::read_wav(sound);
    ASSERT_TRUE(spoken);
    ASSERT_NE(spoken->sample_rate, 16000u) << "the fixture is meant to be resampled";

    Recogniser recogniser;
    recogniser.stand_in_model = true;
    auto got = transcribe_take(dir(), take, {"Acme Cloud", "Sign in"}, recogniser);
    ASSERT_TRUE(got) << got.error();
    ASSERT_FALSE(got->empty());
    EXPECT_EQ(recogniser.terms, "Acme Cloud, Sign in");
    EXPECT_EQ(recogniser.language, "auto");
    // Samples are interleaved, so the frames are the samples divided by the channels. 44100 frames
    // at 22050 Hz, for example, should reach the recogniser as 32000 samples, give or take one for
    // rounding.
    const double frames = double(spoken->samples.size() / spoken->channels);
    EXPECT_NEAR(double(recogniser.samples.size()), frames * 16000 / spoken->sample_rate, 1.0);

    // The words are kept beside the take under their own name; the
    // temporary file is gone.
    const fs::path stored = *take_words::path(dir(), take);
    EXPECT_EQ(take_words::read(stored), std::optional(*got));
    for (const std::string& name : files_beside(stored)) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
  }
}

TEST_F(TakeTranscriber, RecognitionHearsOneChannelAt16kHzAndKeepsOnlyItsSpeech) {
  struct Case {
    const char* name;
    std::uint32_t rate;
    std::uint16_t channels;
    std::vector<float> samples;
    std::size_t heard;
    float level;
  };
  // Stereo: the tone on the left only, so the mix has half its level.
  std::vector<float> stereo;
  // 4800 frames become 9600 interleaved samples. Mixed to one channel they peak at (0.5 + 0) / 2 =
  // 0.25, and 48 kHz to 16 kHz leaves 4800 / 3 = 1600 of them.
  for (float v : tone(4800, 0.5f)) {
    stereo.push_back(v);
    stereo.push_back(0);
  }
  const Case cases[] = {
      {"48 kHz stereo, resampled by a factor of 3", 48000, 2, stereo, 1600, 0.25f},
      {"16 kHz mono as it is", 16000, 1, tone(1600, 0.5f), 1600, 0.5f},
      {"a file without a rate, left as it is", 0, 1, tone(1600, 0.5f), 1600, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes over the same voiceover file, so the recogniser hears this case's sound
    // only.
    write_wav(sound_of(dir(), kVoiceover), c.rate, c.channels, c.samples);
    Recogniser recogniser;
    auto words = speech_workers::take_words(dir(), kVoiceover, {}, recogniser.runner());
    ASSERT_TRUE(words) << words.error().to_string();
    EXPECT_EQ(recogniser.samples.size(), c.heard);
    // The margin covers rounding to 16 bits, a sine that falls just beside its crest, and the
    // small change resampling makes.
    EXPECT_NEAR(peak(recogniser.samples), c.level, 0.01);
    EXPECT_EQ(*words, (std::vector<SpokenWord>{{"Sign", 100, 300}, {"in", 900, 1000}})) << "sound labels left out";
  }
}

TEST_F(TakeTranscriber, SilenceGivesNoWordsWithoutRecognitionAndStoresNothing) {
  // One second at a level of 0.001 is stored as samples of 33, not 0, so the file is very quiet
  // rather than blank and must still count as silence.
  write_wav(sound_of(dir(), kVoiceover), 48000, 1, std::vector<float>(48000, 0.001f));
  Recogniser recogniser;
  auto got = transcribe_take(dir(), kVoiceover, {"Acme"}, recogniser);
  // Silence is a success with an empty list, not an error, which lets the caller tell it from a
  // take that could not be read.
  ASSERT_TRUE(got) << got.error();
  EXPECT_TRUE(got->empty());
  EXPECT_EQ(recogniser.runs, 0);
  EXPECT_FALSE(fs::exists(*take_words::path(dir(), kVoiceover)));
}

TEST_F(TakeTranscriber, WordsThatCannotBeStoredAreStillSent) {
  write_wav(sound_of(dir(), kVoiceover), 16000, 1, tone(16000, 0.5f));
  // A directory in the way makes the write fail whatever rights the test runs with, which a
  // read-only file would not.
  fs::create_directories(*take_words::path(dir(), kVoiceover));  // a folder where the words file goes
  Recogniser recogniser;
  auto got = transcribe_take(dir(), kVoiceover, {}, recogniser);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->size(), 2u);
  EXPECT_TRUE(fs::is_directory(*take_words::path(dir(), kVoiceover)));
}

TEST_F(TakeTranscriber, FailuresAreSentAsTheErrorWithItsCauses) {
  struct Case {
    const char* name;
    TakeRef take;
    bool sound;
    std::optional<Error> recognition;
    std::string want;
  };
  // Worked out beforehand because the expected text names the full path of the sound that is not
  // there.
  const std::string missing = sound_of(dir(), kCameraTake).string();
  const Case cases[] = {
      {"no sound file", kCameraTake, false, std::nullopt, "recognising the words of take-1: reading " + missing},
      {"a name that leaves its folder", {TakeRef::Kind::Voiceover, "../vo.wav"}, false, std::nullopt,
       "recognising the words of ../vo.wav: "},
      {"recognition fails", kVoiceover, true,
       Error("model base is not downloaded (147 MB)").context("making the model ready"),
       "recognising the words of vo.wav: making the model ready: model base is not downloaded (147 MB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the recognition case gets a sound file; the other two must fail before the recogniser
    // is asked.
    if (c.sound) write_wav(sound_of(dir(), c.take), 16000, 1, tone(16000, 0.5f));
    Recogniser recogniser;
    recogniser.fails = c.recognition;
    auto got = transcribe_take(dir(), c.take, {}, recogniser);
    ASSERT_FALSE(got);
    // Only the start is compared, because what follows the path or name can be the system's own
    // wording. Causes read from the outside in: the take, then the step, then the reason.
    EXPECT_EQ(got.error().substr(0, c.want.size()), c.want) << got.error();
    if (c.sound) {
      EXPECT_FALSE(fs::exists(*take_words::path(dir(), c.take)));
    }
  }
}

TEST_F(TakeTranscriber, NothingIsHeardOnceItsJobWasToldToStop) {
  write_wav(sound_of(dir(), kVoiceover), 16000, 1, tone(16000, 0.5f));
  Recogniser recogniser;
  CancelFlag stop;
  stop.cancel();  // the editor closed the project
  // A stopped job answers with an error, not with an empty list that would look like silence.
  EXPECT_FALSE(speech_workers::take_transcriber(dir(), kVoiceover, {}, recogniser.runner(), stop));
  EXPECT_EQ(recogniser.runs, 0);
  EXPECT_FALSE(fs::exists(*take_words::path(dir(), kVoiceover)));
}

TEST_F(TakeTranscriber, TheEditorHearsTakesOnSlidesAndUsesTheSlidesWordsAsItsPrompt) {
  EditorState s;
  s.folder = dir();
  SlideItem on_take;
  on_take.id = 3;
  on_take.title = "Acme Cloud";
  // The second point is the title again with spaces around it: it must be trimmed and then dropped
  // as a repeat, so that the prompt names "Acme Cloud" once.
  on_take.points = {"Sign in", " Acme Cloud "};
  SlideItem alone = on_take;
  alone.id = 4;
  // Slide 4 is on the timeline but has no take, so its title must stay out of the prompt.
  alone.title = "Pricing";
  Slice first = Slice::source(0, 0), second = first;
  first.slide = SlideRef{3, 4000, false};
  second.slide = SlideRef{4, 4000, false};
  s.project.slides = {on_take, alone};
  s.project.slices = {first, second};
  VoiceoverTake vo;
  vo.file = kVoiceover.name;
  // This ties the take to slide 3, and so decides whose words become the prompt.
  vo.slide = 3;
  vo.duration_ms = 1000;
  s.project.voiceovers = {vo};
  write_wav(sound_of(dir(), kVoiceover), 16000, 1, tone(16000, 0.5f));
  EXPECT_EQ(speech_workers::prompt_words(s.project), (std::vector<std::string>{"Acme Cloud", "Sign in"}));

  // Without the default engine's model nothing is heard (nor downloaded).
  test::ScopedEnv no_models("APPDATA", (dir() / "no-models").string());
  // No recogniser is set yet, so the poll falls back on the default engine, which finds no model
  // in the redirected folder and starts no job.
  s.poll_background_work();
  EXPECT_FALSE(s.speech_job);

  Recogniser recogniser;
  s.recognise_take = recogniser.runner();
  // Stands in for an edit made after the poll that found nothing, and keeps the new value as the
  // mark that the arrival of the words must pass.
  const auto revision = ++s.edit_revision;
  s.poll_background_work();
  ASSERT_TRUE(s.speech_job);
  // The job works in the background. This waits for it, a minute at most, and the next poll is
  // what takes in the answer and clears speech_job.
  ASSERT_TRUE(s.speech_jobs->settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  s.poll_background_work();
  ASSERT_FALSE(s.speech_job);
  EXPECT_EQ(recogniser.terms, "Acme Cloud, Sign in");
  const std::vector<SpokenWord> want = {{"Sign", 100, 300}, {"in", 900, 1000}};
  // The words are held in the editor under the sound file's path, and the same list is on disk
  // beside the take.
  EXPECT_EQ(s.voiceover_words[sound_of(dir(), kVoiceover)], want);
  EXPECT_EQ(take_words::read(*take_words::path(dir(), kVoiceover)), std::optional(want));
  EXPECT_GT(s.edit_revision, revision) << "the slides' timing is worked out again";
  // The take has its words now: nothing more to hear.
  s.poll_background_work();
  EXPECT_FALSE(s.speech_job);
  EXPECT_EQ(recogniser.runs, 1);
}

// ---- The recording's transcription

class SampleTranscriber : public test::TempDirTest {
 protected:
  // A recording of one session whose microphone holds `seconds` of a tone
  // (no sound at all for 0).
  void write_recording(double seconds) {
    Metadata m;
    Session session;
    session.dir = "session-0";
    // For 0 seconds the session stays in the metadata without a track, so the recording is
    // readable but has nothing to hear.
    if (seconds > 0) session.audio_tracks = {microphone(seconds)};
    m.sessions.push_back(std::move(session));
    PV_ASSERT_OK(m.write(dir()));
  }
  AudioTrackInfo microphone(double seconds) {
    AudioTrackInfo t;
    t.kind = AudioKind::Microphone;
    t.dir = "session-0/audio-mic";
    t.sample_rate = 48000;
    t.channels = 1;
    t.frames = static_cast<std::uint64_t>(seconds * 48000);
    const std::vector<float> sound = tone(t.frames, 0.3f);
    // The chunk holds bare 32-bit floats with no header, 4 bytes a sample: one second at 48 kHz is
    // 192000 bytes. They are copied as they lie in memory.
    std::string bytes(sound.size() * 4, '\0');
    std::memcpy(bytes.data(), sound.data(), bytes.size());
    fs::create_directories(path(t.dir));
    // The whole track goes into chunk 0, so its length must match the frames given in the
    // metadata.
    test::write_text(path(t.dir) / audio_chunk_file_name(0), bytes);
    return t;
  }

  // Runs the transcriber over the one-second recording: every report it
  // sent, then its answer.
  struct Ran {
    std::vector<transcribe::SpeechProgress> reports;
    speech_workers::Outcome<Transcript> answer;
  };
  Ran run(SpeechRunner recognise, CancelFlag cancel = {}) {
    speech_workers::SampleSettings settings;
    settings.recognise = std::move(recognise);
    settings.engine = "whisper/base";
    settings.options.cancel = cancel;
    Ran out;
    // The 7 is the session's index, chosen unlike its position 0 so that a test can tell which of
    // the two ends up in the transcript.
    out.answer = speech_workers::sample_transcriber(dir(), {1.0}, {{7, 0, 1000}}, settings,
                                                    [&](const transcribe::SpeechProgress& p) {
                                                      out.reports.push_back(p);
                                                      // True means the report was taken and the work may
                                                      // go on; false would cancel it.
                                                      return true;
                                                    });
    return out;
  }
};

TEST_F(SampleTranscriber, ProgressAsItComesThenTheTranscript) {
  write_recording(1.0);
  std::size_t heard = 0;
  auto ran = run([&](std::span<const float> s, const TranscribeOptions&, const FractionCallback& progress,
                          const FractionCallback&) -> Result<Transcription> {
    heard = s.size();
    progress(0.5f);
    return Transcription{{heard_word("Hello", 100, 400)}, "en"};
  });
  // One second of 48000 frames reaches the recogniser as 16000 samples.
  EXPECT_EQ(heard, 16000u);
  ASSERT_EQ(ran.reports.size(), 2u);
  using P = transcribe::SpeechProgress;
  // The session's start is reported before recognition runs; the recogniser's own 0.5 then follows
  // as a Transcribing report.
  EXPECT_EQ(ran.reports[0], (P{P::SessionStarts, 0, 0, 1}));
  EXPECT_EQ(ran.reports[1], (P{P::Transcribing, 0.5f, 0, 1}));
  auto& done = ran.answer;
  ASSERT_TRUE(done) << done.error();
  ASSERT_EQ(done->words.size(), 1u);
  EXPECT_EQ(done->words[0].text, "Hello");
  ASSERT_EQ(done->sessions.size(), 1u);
  // The index is the 7 handed in by run, not the session's place in the recording.
  EXPECT_EQ(done->sessions[0].index, 7u);
  EXPECT_EQ(done->sessions[0].engine, "whisper/base");
}

TEST_F(SampleTranscriber, FailuresEndWithTheirTextAndACancelledRunWithCancelled) {
  // Reading the error of a good answer is undefined, so a success is turned into a text that fails
  // the comparison and shows up in its message.
  const auto last_error = [](const Ran& ran) -> std::string {
    return ran.answer ? "no error" : ran.answer.error();
  };
  // No sound in the recording: recognition never runs.
  write_recording(0);
  int runs = 0;
  const SpeechRunner counted = [&](std::span<const float>, const TranscribeOptions&, const FractionCallback&,
                                   const FractionCallback&) -> Result<Transcription> {
    ++runs;
    return Transcription{};
  };
  EXPECT_EQ(last_error(run(counted)), "the recording has no audio to transcribe");
  EXPECT_EQ(runs, 0);

  write_recording(1.0);
  const SpeechRunner failing = [](std::span<const float>, const TranscribeOptions&, const FractionCallback&,
                                  const FractionCallback&) -> Result<Transcription> {
    // The context is put in front of the cause, which gives "running whisper: out of memory".
    return fail(Error("out of memory").context("running whisper"));
  };
  EXPECT_EQ(last_error(run(failing)), "running whisper: out of memory");

  // Cancelled while it runs: whatever the recogniser says, the run ends with
  // "cancelled".
  CancelFlag cancel;
  const SpeechRunner cancelled = [&](std::span<const float>, const TranscribeOptions&, const FractionCallback&,
                                     const FractionCallback&) -> Result<Transcription> {
    // Raises the flag through the test's own variable while the run holds copies of it, so copies
    // of a CancelFlag have to share one state.
    cancel.cancel();
    return fail(Error("whisper.cpp failed (-6)").context("running whisper"));
  };
  EXPECT_EQ(last_error(run(cancelled, cancel)), "cancelled");
}

TEST_F(SampleTranscriber, AReportNobodyTakesCancelsTheRecognition) {
  write_recording(1.0);
  bool cancelled = false;
  speech_workers::SampleSettings settings;
  settings.recognise = [&](std::span<const float>, const TranscribeOptions& o, const FractionCallback& progress,
                           const FractionCallback&) -> Result<Transcription> {
    progress(0.1f);
    // Read straight after the report was refused, as a recogniser would look between two steps. It
    // stays false if recognition is never reached, so the test also needs the runner to be called.
    cancelled = o.cancel.is_cancelled();
    return Transcription{};
  };
  (void)speech_workers::sample_transcriber(dir(), {1.0}, {{0, 0, 1000}}, settings,
                                          [](const transcribe::SpeechProgress&) { return false; });
  EXPECT_TRUE(cancelled);
}

TEST(CountdownBadge, TheNumberInsideAnArcThatEmptiesEachSecond) {
  ui_kit::Host host;
  ui_kit::install(host);
  // Counts the arcs found. Without it, a badge that drew no arc would pass, since the position
  // checks run only for shapes that match.
  std::size_t points = 0;
  for (double t : {10.0, 10.75}) {
    ui_kit::FrameInput in;
    in.time = t;
    ui_kit::Ui ui = host.begin_frame(in);
    stage::countdown_badge(ui, 3);
    host.end_frame();
    bool number = false;
    for (const ui_kit::Shape& s : host.shapes()) {
      if (s.kind == ui_kit::ShapeKind::Text && s.text == "3") number = true;
      // The arc is picked out by its 65 points, the ends of 64 segments; other shapes are passed
      // over.
      if (s.points.size() == 65) {
        // The arc starts at the top; at .75 s its end lies a quarter turn on.
        EXPECT_NEAR(s.points.front().x, 60, 0.01);
        EXPECT_NEAR(s.points.front().y, 4, 0.01);
        if (t == 10.75) {
          // The start (60, 4) and the end (116, 60) fit a circle of radius 56 around (60, 60).
          // With a quarter of the second left, the arc runs from the top to the right-hand side.
          EXPECT_NEAR(s.points.back().x, 116, 0.01);
          EXPECT_NEAR(s.points.back().y, 60, 0.01);
        }
        ++points;
      }
    }
    EXPECT_TRUE(number);
  }
  EXPECT_EQ(points, 2u);
}

}  // namespace
}  // namespace palvoro
