// The main road as a person takes it: a little application is used under a
// private X display while a sentence is spoken into the microphone and the
// computer plays a tone; the recorder records it; a project is made from the
// recording, transcribed, its words corrected and its captions on; the
// project folder is reopened and saved again. Judged from outside: the
// recording's files, the application's own log, the saved bytes.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/end_to_end/outside_checks.h"
#include "base/testing/testing.h"
#include "compositor/src/export/export_settings.h"
#include "compositor/src/export/video_export.h"
#include "compositor/src/scene/auto_zoom.h"
#include "compositor/src/scene/caption_cues.h"
#include "compositor/src/scene/recording.h"
#include "compositor/src/scene/scene.h"
#include "compositor/src/style/style.h"
#include "platform/src/text/text_recognizer.h"
#include "platform/testing/sound_server_lock.h"
#include "platform/testing/test_tones.h"
#include "platform/testing/xvfb_server.h"
#include "project/src/document.h"
#include "project/src/transcript/edit.h"
#include "project/src/transcript/store.h"
#include "recorder/src/recorder.h"
#include "recording-format/src/folder.h"
#include "transcribe/src/lib/recording.h"
#include "transcribe/testing/real_model.h"
#include "transcribe/testing/spoken.h"
#include "transcribe/testing/stand_in_model.h"
#include "media/src/audio_capture.h"

extern char** environ;

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr std::uint32_t kFps = 30;
constexpr double kRecordSeconds = 10.0;
constexpr char kSentence[] = "Click the green button to save your work";
constexpr char kTyped[] = "hello palvoro";

// The buttons of the test application (its own layout): name, centre, fill.
struct DemoButton {
  const char* name;
  int cx, cy;
  std::uint8_t r, g, b;
};
constexpr DemoButton kButtons[] = {
    {"Open", 260, 245, 214, 32, 32},
    {"Save", 640, 245, 24, 160, 48},
    {"Share", 1020, 245, 32, 64, 214},
};

// When each thing happens, in seconds after the recording's first frame.
constexpr double kToneAt = 0.5;
constexpr double kToneSeconds = 2.0;
constexpr double kSpeechAt = 2.8;
constexpr double kClickAt[] = {1.5, 4.5, 7.0};
constexpr double kTypeAt = 7.6;

// Wall time of each step, reported at the end.
class StepTimes {
 public:
  void start(std::string name) {
    stop();
    name_ = std::move(name);
    begun_ = Clock::now();
  }
  void stop() {
    if (name_.empty()) return;
    rows_.emplace_back(name_, std::chrono::duration<double>(Clock::now() - begun_).count());
    name_.clear();
  }
  ~StepTimes() {
    stop();
    for (const auto& [name, secs] : rows_) std::fprintf(stderr, "end-to-end: %-28s %7.2f s\n", name.c_str(), secs);
  }

 private:
  std::string name_;
  Clock::time_point begun_;
  std::vector<std::pair<std::string, double>> rows_;
};

template <class Pred>
bool wait_for(Pred pred, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!pred()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::vector<std::string> read_lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool has_line(const fs::path& path, const std::string& line) {
  const auto lines = read_lines(path);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A program of ours run beside the test, stopped by its own id at the end.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~ChildProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// The left channel of one recorded track's chunk files.
std::vector<float> read_track(const fs::path& folder) {
  std::vector<float> left;
  for (int i = 0;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "chunk-%05d.pcm", i);
    std::ifstream in(folder / name, std::ios::binary);
    if (!in) break;
    float frame[2];
    while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) left.push_back(frame[0]);
  }
  return left;
}

// The loudest root-mean-square over 50 ms windows of 48 kHz samples.
double loudest_rms(const std::vector<float>& samples) {
  double best = 0;
  for (std::size_t at = 0; at + 2400 <= samples.size(); at += 2400) {
    double sum = 0;
    for (std::size_t i = at; i < at + 2400; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    best = std::max(best, std::sqrt(sum / 2400));
  }
  return best;
}

// Where the exported files and frames are kept for a person to look at:
// PALVORO_E2E_KEEP names a folder; none by default.
fs::path keep_folder() {
  const char* v = std::getenv("PALVORO_E2E_KEEP");
  if (!v || !*v) return {};
  std::error_code ec;
  fs::create_directories(v, ec);
  return v;
}

std::string joined_words(std::span<const Word> words) {
  std::string out;
  for (const Word& w : words) {
    if (!out.empty()) out += ' ';
    out += w.text;
  }
  return out;
}

class EndToEnd : public test::TempDirTest {};

TEST_F(EndToEnd, ARecordingBecomesAFinishedProject) {
  // What the road needs from this machine; scripts/test provides all of it.
  auto mic = audio::default_microphone();
  if (!audio::device_enumerator() || !mic || mic->id != "palvoro_mic") {
    GTEST_SKIP() << "the test sound devices of scripts/test.d/pulseaudio.sh are not loaded";
  }
  for (const char* program : {"espeak-ng", "xdotool", "paplay", "ffmpeg", "ffprobe"}) {
    if (!e2e::have_program(program)) GTEST_SKIP() << program << " is not installed (scripts/deps installs it)";
  }
  // Only the recording plays and hears sound: other tests that do are kept
  // waiting for that long, not for the whole test.
  std::optional<platform::testing::SoundServerLock> alone(std::in_place);
  StepTimes steps;

  steps.start("display and application");
  auto server = platform::testing::XvfbServer::start(kWidth, kHeight);
  if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
  const fs::path app_log = dir() / "application.log";
  ChildProcess app({PALVORO_DEMO_WINDOW, app_log.string()});
  ASSERT_TRUE(app.started()) << "could not start " << PALVORO_DEMO_WINDOW;
  ASSERT_TRUE(wait_for([&] { return has_line(app_log, "ready"); }, std::chrono::seconds(30)))
      << "the test application did not show its window";

  // The sounds: a sentence spoken into the microphone, a tone as the
  // computer's own sound.
  const fs::path speech_wav = dir() / "speech.wav";
  const fs::path tone_wav = dir() / "tone.wav";
  {
    const e2e::ProgramRun espeak =
        e2e::run_program({"espeak-ng", "-v", "en-us", "-s", "150", "-w", speech_wav.string(), kSentence}, dir());
    ASSERT_EQ(espeak.status, 0) << espeak.err;
  }
  platform::testing::write_tone_wav(tone_wav, 440, kToneSeconds);

  steps.start("recording");
  const fs::path rec_folder = dir() / "recording";
  RecorderConfig config;
  config.output_dir = rec_folder;
  config.fps = kFps;
  config.capture_microphone = true;
  config.capture_system_audio = true;
  config.describe_clicks = true;
  auto handle = recorder::start(config, true, false);
  ASSERT_TRUE(handle) << handle.error().to_string();
  ASSERT_TRUE(wait_for([&] { return handle->status().captured_frames.load() >= 1; }, std::chrono::seconds(30)))
      << "the recording took no frame";
  const auto t0 = Clock::now();
  auto at = [&](double secs) {
    std::this_thread::sleep_until(t0 +
                                  std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(secs)));
  };
  std::optional<platform::testing::TonePlayer> tone, speech;
  std::vector<Status> driven;
  auto click = [&](const DemoButton& b, double when) {
    // The pointer travels to the button half a second before the click.
    at(when - 0.5);
    driven.push_back((*server)->run({"xdotool", "mousemove", std::to_string(b.cx - 60), std::to_string(b.cy + 30)}));
    at(when - 0.25);
    driven.push_back((*server)->run({"xdotool", "mousemove", std::to_string(b.cx), std::to_string(b.cy)}));
    at(when);
    driven.push_back((*server)->run({"xdotool", "click", "1"}));
  };
  at(kToneAt);
  tone.emplace(tone_wav, "palvoro_speakers");
  click(kButtons[0], kClickAt[0]);
  at(kSpeechAt);
  speech.emplace(speech_wav, "palvoro_mic_feed");
  click(kButtons[1], kClickAt[1]);
  click(kButtons[2], kClickAt[2]);
  at(kTypeAt);
  driven.push_back((*server)->run({"xdotool", "type", "--delay", "60", kTyped}));
  at(kRecordSeconds);
  auto recorded = std::move(*handle).finish();
  ASSERT_TRUE(recorded) << recorded.error().to_string();
  tone.reset();
  speech.reset();
  alone.reset();
  for (const Status& st : driven) EXPECT_TRUE(st) << st.error().to_string();

  steps.start("recording checks");
  // The application got what was driven.
  std::string typed_line = "text ";
  typed_line.append(kTyped);
  ASSERT_TRUE(wait_for([&] { return has_line(app_log, typed_line); }, std::chrono::seconds(10)));
  {
    std::vector<std::string> clicks;
    for (const std::string& line : read_lines(app_log)) {
      if (line.rfind("click ", 0) == 0) clicks.push_back(line.substr(6));
    }
    EXPECT_EQ(clicks, (std::vector<std::string>{"Open", "Save", "Share"}));
  }
  const Metadata& meta = recorded->metadata;
  ASSERT_EQ(meta.sessions.size(), 1u);
  const Session& session = meta.sessions[0];
  EXPECT_TRUE(session.finalized);
  EXPECT_EQ(session.video_width, static_cast<std::uint32_t>(kWidth));
  EXPECT_EQ(session.video_height, static_cast<std::uint32_t>(kHeight));
  EXPECT_GT(session.duration_ms(), kRecordSeconds * 1000 - 200);
  EXPECT_LT(session.duration_ms(), kRecordSeconds * 1000 + 5000);
  ASSERT_EQ(session.audio_tracks.size(), 2u);
  EXPECT_EQ(session.audio_tracks[0].kind, AudioKind::Microphone);
  EXPECT_EQ(session.audio_tracks[1].kind, AudioKind::System);
  {
    const auto mic_track = read_track(rec_folder / "session-0" / "audio-mic");
    const auto system_track = read_track(rec_folder / "session-0" / "audio-system");
    EXPECT_GT(loudest_rms(mic_track), 0.02) << "the spoken sentence is not in the microphone track";
    EXPECT_GT(platform::testing::loudest_tone_amplitude(system_track, 440), 0.3)
        << "the tone is not in the computer-sound track";
    EXPECT_LT(platform::testing::loudest_tone_amplitude(mic_track, 440), 0.05) << "the tone leaked into the microphone";
  }
  auto events = read_input_events(rec_folder);
  ASSERT_TRUE(events) << events.error().to_string();
  std::vector<input::MouseDown> downs;
  std::size_t key_downs = 0;
  for (const InputEvent& e : *events) {
    if (auto* d = std::get_if<input::MouseDown>(&e.kind)) downs.push_back(*d);
    if (std::holds_alternative<input::KeyDown>(e.kind)) ++key_downs;
  }
  ASSERT_EQ(downs.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(downs[i].x, kButtons[i].cx, 1) << kButtons[i].name;
    EXPECT_NEAR(downs[i].y, kButtons[i].cy, 1) << kButtons[i].name;
  }
  EXPECT_EQ(key_downs, std::string_view(kTyped).size());
  auto elements = read_click_elements(rec_folder);
  EXPECT_TRUE(elements) << elements.error().to_string();

  steps.start("project");
  // The project the program makes for a new recording: one slice, automatic
  // zooms at the clicks.
  auto loaded = LoadedRecording::load(rec_folder);
  ASSERT_TRUE(loaded) << loaded.error().to_string();
  ASSERT_EQ(loaded->clicks.size(), 3u);
  auto style = compositor::load_project_style(std::nullopt);
  ASSERT_TRUE(style);
  Project project = compositor::project_for_recording(*loaded, {style->zoom});
  ASSERT_FALSE(project.zooms.empty());
  for (const NormalizedClick& c : loaded->clicks) {
    const double ms = c.t * 1000;
    EXPECT_TRUE(std::any_of(
        project.zooms.begin(), project.zooms.end(),
        [&](const ZoomItem& z) { return z.is_active() && z.source_start_ms <= ms && ms <= z.source_end_ms; }))
        << "no automatic zoom covers the click at " << c.t << " s";
  }
  // Captions on, as the person sets them in the style.
  project.style = json::Value::parse(R"({"captions": {"enabled": true}})");
  {
    auto with_captions = compositor::load_project_style(project.style);
    ASSERT_TRUE(with_captions) << with_captions.error().to_string();
    EXPECT_TRUE(with_captions->captions.enabled);
  }
  const fs::path project_folder = dir() / "demo.palvoro";
  ASSERT_TRUE(Project::save(project, project_folder)) << "saving the project";

  steps.start("transcription");
  std::vector<double> lengths;
  std::vector<transcribe::SessionSpan> spans;
  for (std::size_t i = 0; i < loaded->sessions.size(); ++i) {
    lengths.push_back(loaded->sessions[i].length);
    spans.push_back(
        {loaded->session_ranges[i].session, loaded->session_ranges[i].start_ms, loaded->session_ranges[i].end_ms});
  }
  auto samples = transcribe::load_recording_audio(rec_folder, lengths);
  ASSERT_TRUE(samples) << samples.error().to_string();
  EXPECT_FALSE(transcribe::is_silent(*samples));
  // The smallest real Whisper model, from the model hub by the program's own
  // download road. Without the hub, the stand-in model (random weights in the
  // real file format) goes through the same steps and the person retypes its
  // words; the test then ends skipped, after every other check ran.
  auto real_model = transcribe::testing::real_model();
  std::optional<std::string> without_model;
  if (!real_model) {
    without_model = transcribe::testing::hub_unreachable(real_model.error());
    ASSERT_TRUE(without_model) << "getting the speech model: " << real_model.error().to_string();
  }
  const fs::path model_file = real_model ? *real_model : transcribe::testing::shared_stand_in_model();
  const transcribe::SpeechRunner whisper = [&](std::span<const float> s, const transcribe::TranscribeOptions& o,
                                               const transcribe::FractionCallback& progress,
                                               const transcribe::FractionCallback&) {
    return transcribe::run_whisper(model_file, s, o, progress);
  };
  auto transcript = transcribe::transcribe_sessions_with(whisper, "whisper/base", *samples, spans,
                                                         transcribe::TranscribeOptions{}, std::nullopt);
  ASSERT_TRUE(transcript) << transcript.error().to_string();
  ASSERT_FALSE(transcript->words.empty()) << "the transcription found no words";
  ASSERT_EQ(transcript->sessions.size(), 1u);
  if (real_model) {
    // What was said into the microphone is what the transcript says.
    const std::string heard = joined_words(transcript->words);
    const double wer = transcribe::testing::word_error_rate(kSentence, heard);
    std::printf("said:  %s\nheard: %s\nword error rate %.1f %%\n", kSentence, heard.c_str(), wer * 100);
    EXPECT_LE(wer, 0.20) << "heard \"" << heard << "\"";
    EXPECT_EQ(transcript->sessions[0].language, "en");
    // The sentence ends where it was spoken, not before. (Where each word
    // begins is judged by the speech tests: after the 2.8 s of silence that
    // open this recording the model places its first words too early.)
    EXPECT_GE(transcript->words.back().end_ms, kSpeechAt * 1000);
    EXPECT_LE(transcript->words.back().end_ms, (kSpeechAt + 4) * 1000);
  } else {
    // The person retypes the whole transcript as the sentence that was said.
    const auto& words = transcript->words;
    const auto replaced = edit::replace_words(words, 0, words.size() - 1, kSentence);
    ASSERT_FALSE(replaced.empty());
    EXPECT_EQ(joined_words(replaced), kSentence);
    for (std::size_t i = 1; i < replaced.size(); ++i) EXPECT_GE(replaced[i].start_ms, replaced[i - 1].start_ms);
    EXPECT_GE(replaced.front().start_ms, words.front().start_ms);
    EXPECT_LE(replaced.back().end_ms, words.back().end_ms);
    transcript->words = replaced;
  }
  const std::string said_words = joined_words(transcript->words);

  steps.start("captions");
  ASSERT_TRUE(transcript::save_store(*transcript, project_folder)) << "saving the transcript";
  {
    const auto cues =
        captions::cues_from_transcript(transcript->words, project.slices, false, style->captions.max_words);
    ASSERT_FALSE(cues.empty()) << "the transcript gives no captions";
    std::string all;
    for (const CaptionCue& c : cues) {
      for (const CueWord& w : c.words) all += (all.empty() ? "" : " ") + w.text;
    }
    EXPECT_EQ(all, said_words);
  }

  steps.start("reopen and save again");
  // The project folder reopens as it was saved, and saving it again writes
  // the same bytes ("meta.json" records the time of each save and is left out).
  const std::string project_bytes = test::read_text(project_folder / "project.json");
  const std::string transcript_bytes = test::read_text(project_folder / "transcript.json");
  const std::string session_bytes = test::read_text(session_file_path(project_folder, 0));
  ASSERT_FALSE(session_bytes.empty());
  {
    auto opened = Project::open(project_folder);
    ASSERT_TRUE(opened) << opened.error().to_string();
    EXPECT_FALSE(opened->notice);
    EXPECT_EQ(opened->project, project);
    auto store = transcript::load_store(project_folder);
    ASSERT_TRUE(store) << store.error().to_string();
    ASSERT_TRUE(*store);
    EXPECT_EQ(joined_words((*store)->words), said_words);
    ASSERT_TRUE(Project::save(opened->project, project_folder));
    ASSERT_TRUE(transcript::save_store(**store, project_folder));
  }
  EXPECT_EQ(test::read_text(project_folder / "project.json"), project_bytes);
  EXPECT_EQ(test::read_text(project_folder / "project.json.bak"), project_bytes);
  EXPECT_EQ(test::read_text(project_folder / "transcript.json"), transcript_bytes);
  EXPECT_EQ(test::read_text(session_file_path(project_folder, 0)), session_bytes);

  // Checks that cannot pass until a part of the road is built; each says
  // what is missing, and the test ends skipped (after every other check ran)
  // when there is any.
  const fs::path scratch = dir() / "judge";
  fs::create_directories(scratch);
  const fs::path keep = keep_folder();

  steps.start("export MP4");
  // The export as the program runs it: the project folder's scene, its
  // transcript's captions included, in the project's style.
  auto project_style = compositor::load_project_style(project.style);
  ASSERT_TRUE(project_style) << project_style.error().to_string();
  auto scene = Scene::for_project_folder(project_folder, *project_style);
  ASSERT_TRUE(scene) << scene.error().to_string();
  ASSERT_FALSE(scene->captions.empty()) << "the scene shows no captions";
  const fs::path movie = dir() / "demo.mp4";
  exporting::ExportSettings mp4;
  mp4.format = exporting::ExportFormat::Mp4;
  mp4.fps = kFps;
  mp4.height = kHeight;
  const auto export_began = Clock::now();
  {
    const exporting::ExportOutcome outcome = exporting::run_export(*scene, movie, mp4, {}, CancelFlag{});
    if (const Error* e = std::get_if<Error>(&outcome)) FAIL() << "exporting the MP4: " << e->to_string();
    ASSERT_TRUE(std::holds_alternative<exporting::ExportSummary>(outcome)) << "the MP4 export was cancelled";
  }
  const double export_secs = std::chrono::duration<double>(Clock::now() - export_began).count();
  std::fprintf(stderr, "end-to-end: MP4 export of %.2f s of video took %.2f s: %.2fx realtime\n", scene->duration_s,
               export_secs, scene->duration_s / export_secs);

  steps.start("export GIF");
  // The first three seconds as a GIF, at the GIF export's usual settings.
  const fs::path gif = dir() / "demo.gif";
  constexpr double kGifSeconds = 3.0;
  exporting::ExportSettings gif_settings = exporting::sheet_starting_values().gif;
  gif_settings.range = std::pair(0.0, kGifSeconds);
  {
    const exporting::ExportOutcome outcome = exporting::run_export(*scene, gif, gif_settings, {}, CancelFlag{});
    if (const Error* e = std::get_if<Error>(&outcome)) FAIL() << "exporting the GIF: " << e->to_string();
    ASSERT_TRUE(std::holds_alternative<exporting::ExportSummary>(outcome)) << "the GIF export was cancelled";
  }

  steps.start("movie checks");
  // The streams, the size asked and the recording's length within a frame;
  // FFmpeg decodes the whole file without a complaint.
  {
    auto p = e2e::probe(movie, scratch, true);
    ASSERT_TRUE(p) << p.error().to_string();
    ASSERT_EQ(p->streams.size(), 2u);
    int video = 0, audio = 0;
    for (const e2e::Stream& st : p->streams) {
      if (st.type == "video") {
        ++video;
        EXPECT_EQ(st.codec, "h264");
        EXPECT_EQ(st.width, kWidth);
        EXPECT_EQ(st.height, kHeight);
        EXPECT_NEAR(st.frames, loaded->duration_s * kFps, 1.0);
      }
      if (st.type == "audio") {
        ++audio;
        EXPECT_EQ(st.codec, "aac");
      }
    }
    EXPECT_EQ(video, 1);
    EXPECT_EQ(audio, 1);
    double video_s = 0, audio_s = 0;
    for (const e2e::Stream& st : p->streams) (st.type == "video" ? video_s : audio_s) = st.duration_s;
    EXPECT_NEAR(video_s, loaded->duration_s, 1.0 / kFps);
    // The sound track's edit list trims the encoder's priming and padding,
    // so the sound, and with it the file, is as long as the pictures.
    EXPECT_NEAR(audio_s, loaded->duration_s, 1.0 / kFps);
    EXPECT_NEAR(p->duration_s, loaded->duration_s, 1.0 / kFps);
    EXPECT_EQ(e2e::decode_errors(movie, scratch), "");
  }
  {
    auto p = e2e::probe(gif, scratch);
    ASSERT_TRUE(p) << p.error().to_string();
    ASSERT_EQ(p->streams.size(), 1u);
    EXPECT_EQ(p->streams[0].codec, "gif");
    EXPECT_EQ(p->streams[0].height, static_cast<int>(gif_settings.normalized().height));
    // 16:9 with an even width.
    EXPECT_NEAR(p->streams[0].width, p->streams[0].height * 16.0 / 9.0, 2.0);
    EXPECT_NEAR(p->duration_s, kGifSeconds, 2.0 / gif_settings.fps);
    EXPECT_EQ(e2e::decode_errors(gif, scratch), "");
  }

  steps.start("picture checks");
  // The zoom: the clicked button is measured wider in the middle of its
  // automatic zoom than where the zoom starts.
  {
    const ZoomItem* zoom = nullptr;
    for (const ZoomItem& z : project.zooms) {
      if (z.is_active()) {
        zoom = &z;
        break;
      }
    }
    ASSERT_TRUE(zoom);
    const double start_t = zoom->source_start_ms / 1000;
    const double mid_t = (zoom->source_start_ms + zoom->source_end_ms) / 2000;
    // The button of the last click before the middle (the clicks are Open,
    // Save, Share in order).
    std::size_t b = 0;
    for (std::size_t i = 0; i < loaded->clicks.size() && i < 3; ++i) {
      if (loaded->clicks[i].t <= mid_t) b = i;
    }
    const DemoButton& button = kButtons[b];
    auto at_start = e2e::frame_at(movie, start_t, scratch);
    auto at_mid = e2e::frame_at(movie, mid_t, scratch);
    ASSERT_TRUE(at_start) << at_start.error().to_string();
    ASSERT_TRUE(at_mid) << at_mid.error().to_string();
    if (!keep.empty()) {
      (void)e2e::write_png(*at_start, keep / "zoom-start.png", scratch);
      (void)e2e::write_png(*at_mid, keep / "zoom-middle.png", scratch);
    }
    const int start_width = e2e::widest_run(*at_start, button.r, button.g, button.b, 40);
    const int mid_width = e2e::widest_run(*at_mid, button.r, button.g, button.b, 40);
    EXPECT_GT(start_width, 0) << "the " << button.name << " button is not in the frame at " << start_t << " s";
    EXPECT_GT(mid_width, start_width * 1.3)
        << "the " << button.name << " button measures " << start_width << " px at the zoom's start (" << start_t
        << " s) and " << mid_width << " px in its middle (" << mid_t << " s)";
  }
  // The captions: the words the transcript holds for a time during the
  // sentence are read back from the exported frame.
  {
    const auto cues =
        captions::cues_from_transcript(transcript->words, project.slices, false, project_style->captions.max_words);
    ASSERT_FALSE(cues.empty());
    const CaptionCue* longest = &cues.front();
    auto span_of = [](const CaptionCue& c) { return c.words.back().end_ms - c.words.front().start_ms; };
    for (const CaptionCue& c : cues) {
      if (span_of(c) > span_of(*longest)) longest = &c;
    }
    std::string expected;
    for (const CueWord& w : longest->words) expected += (expected.empty() ? "" : " ") + w.text;
    // Late in the cue, so that every word has appeared.
    const double t = (longest->words.front().start_ms + 3 * longest->words.back().end_ms) / 4000;
    auto frame = e2e::frame_at(movie, t, scratch);
    ASSERT_TRUE(frame) << frame.error().to_string();
    if (!keep.empty()) (void)e2e::write_png(*frame, keep / "caption.png", scratch);
    // The captions sit in the lower quarter of the frame, and only that is
    // read. A taller band takes in what lies above the caption at some
    // moments of a zoom (the bottom rows of the window's buttons, the
    // wallpaper beside the screen): read as a page, such a band comes back
    // with no line at all, the caption's included, though the caption is
    // whole in the frame.
    const e2e::Picture band = e2e::crop(*frame, 0, frame->height * 3 / 4, frame->width, frame->height / 4);
    auto reader = platform::text::open_text_recognizer();
    ASSERT_TRUE(reader) << reader.error().to_string();
    auto lines = (*reader)->recognize(band.bgra, static_cast<std::uint32_t>(band.width),
                                      static_cast<std::uint32_t>(band.height));
    ASSERT_TRUE(lines) << lines.error().to_string();
    std::string read;
    for (const auto& line : *lines) read += line.text + " ";
    const std::string want = e2e::normalized(expected);
    const std::string got = e2e::normalized(read);
    EXPECT_LE(e2e::edits_to_find(want, got), 2u)
        << "caption at " << t << " s: want \"" << want << "\", read \"" << got << "\"";
  }

  steps.start("sound checks");
  // The loudness the style asks for, and both the tone and the speech heard.
  {
    auto lufs = e2e::integrated_loudness(movie, scratch);
    ASSERT_TRUE(lufs) << lufs.error().to_string();
    EXPECT_NEAR(*lufs, project_style->audio.target_lufs, 1.0);
    auto sound = e2e::sound_of(movie, scratch);
    ASSERT_TRUE(sound) << sound.error().to_string();
    EXPECT_GT(platform::testing::loudest_tone_amplitude(*sound, 440), 0.05) << "the tone is not in the export";
    // Speech: windows with sound in them but no tone.
    std::size_t speech_windows = 0;
    const auto levels = e2e::window_levels(*sound);
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const std::vector<float> window(sound->begin() + static_cast<std::ptrdiff_t>(i * 2400),
                                      sound->begin() + static_cast<std::ptrdiff_t>((i + 1) * 2400));
      if (levels[i] > 0.02 && platform::testing::tone_amplitude(window, 440) < 0.01) ++speech_windows;
    }
    EXPECT_GE(speech_windows, 10u) << "the spoken sentence is not in the export";
  }
  steps.stop();
  if (!keep.empty()) {
    std::error_code ec;
    fs::copy_file(movie, keep / "demo.mp4", fs::copy_options::overwrite_existing, ec);
    fs::copy_file(gif, keep / "demo.gif", fs::copy_options::overwrite_existing, ec);
  }
  if (without_model) GTEST_SKIP() << *without_model << ": the stand-in model's words were retyped instead";
}

}  // namespace
}  // namespace palvoro
