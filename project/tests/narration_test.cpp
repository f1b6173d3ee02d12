/*
 * Checks how narration text becomes timed audio on the edited timeline. A clip's voice, model and
 * trimmed text give a key; the key names the cached WAV and its JSON sidecar, and a clip's audio
 * counts as current while its stored key equals the key of its present text. Start times are then
 * worked out against a list of slices, where a clip is anchored either to source time or to an
 * offset within a slide. Further tests cover the word files of camera and voiceover takes, edited
 * transcript words and dismissed suggestions. Tests that touch the disk work in a temporary folder
 * of their own.
 */
#include "project/src/narration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/src/json/record.h"
#include "project/src/suggestions.h"
#include "project/src/transcript/edit.h"
#include "project/src/voiceover.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

// Owns one scratch folder for the lifetime of the object. The process id keeps parallel test runs
// apart, and the counter keeps several objects within one process apart.
class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() / ("pv-narration-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::create_directories(path_);
  }
  ~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  void write(const fs::path& rel, const std::string& text) const {
    fs::create_directories((path_ / rel).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file can be read right after.
    std::ofstream(path_ / rel) << text;
  }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

// Builds a slide slice on top of an empty source range (at to at): it takes up output time through
// len but uses up no source time.
Slice slide(std::uint64_t id, double len, bool hold = false, double at = 0) {
  Slice s = Slice::source(at, at);
  s.slide = SlideRef{id, len, hold};
  return s;
}
// The clip has no audio, so its length is estimated from the text until a test attaches some.
NarrationClip clip(std::string text, std::optional<std::uint64_t> on, double anchor) {
  NarrationClip c;
  c.id = 1;
  c.text = std::move(text);
  c.slide = on;
  c.anchor_source_ms = anchor;
  c.voice_id = "a";
  c.model_id = "b";
  return c;
}

TEST(NarrationJson, Records) {
  auto c = json::from_value<NarrationClip>(*json::parse(
      R"({"id": 1, "text": "Hi", "anchorSourceMs": 5, "voiceId": "v", "modelId": "m", "slide": null, "audio": null})"));
  ASSERT_TRUE(c);
  // An unset slide is left out when writing, whereas unset audio is written as null. The whole
  // number 5 comes back as 5.0 because the field is a double.
  EXPECT_EQ(json::to_compact(*c), R"({"id":1,"text":"Hi","anchorSourceMs":5.0,"voiceId":"v","modelId":"m","audio":null})");
  auto positional = json::from_value<NarrationClip>(*json::parse(R"([1, "Hi", 5, 3, "v", "m", ["k", 900]])"));
  ASSERT_TRUE(positional);
  // In the array form, trailing fields with a default may be absent: ["k", 900] is audio without
  // words.
  EXPECT_EQ(positional->audio->words.size(), 0u);
  EXPECT_EQ(json::from_value<NarrationClip>(*json::parse(R"([1, "Hi", 5, 3, "v"])")).error().to_string(),
            "invalid length 5, expected struct NarrationClip with 7 elements");
  // `modelId` is absent too, but the error names the first absent field in declaration order.
  EXPECT_EQ(json::from_value<NarrationClip>(*json::parse(R"({"id": 1, "anchorSourceMs": 5, "voiceId": "v"})")).error().to_string(),
            "missing field `text`");
  EXPECT_EQ(json::from_value<NarrationAudio>(*json::parse(R"({"key": "k"})")).error().to_string(), "missing field `durationMs`");
}

TEST(Narration, AudioKeyCurrentAudioAndLength) {
  // Cached files are named by this key, so a change in its value would orphan narration already on
  // disk. The literals pin it down.
  EXPECT_EQ(narration::audio_key("a", "b", "c"), "cec64e155111225d");
  EXPECT_EQ(narration::audio_key("a", "b", " \n c\t"), "cec64e155111225d");
  EXPECT_EQ(narration::audio_key("", "", ""), "d94d12186c0f2fb7");

  auto c = clip("Hello world", std::nullopt, 0);
  c.audio = NarrationAudio{narration::audio_key("a", "b", "Hello world"), 4321, {}};
  // The added space is trimmed before hashing, so the stored key still matches and the real length
  // of 4321 ms is used.
  c.text = "Hello world ";
  EXPECT_TRUE(c.current_audio());
  EXPECT_EQ(c.duration_ms(), 4321);
  c.text = "Hello wurld";
  EXPECT_FALSE(c.current_audio());
  // The stale audio is ignored and the length is estimated at 15 characters a second: 11 / 15 s is
  // about 733 ms.
  EXPECT_NEAR(c.duration_ms(), 11.0 / 15 * 1000, 1e-9);

  // The estimate has a floor of 600 ms, which 9 characters reach exactly (9 / 15 s). Thirty
  // characters give 2000 ms, and surrounding spaces are not counted.
  struct Case {
    const char* text;
    double ms;
  } estimates[] = {{"", 600}, {"123456789", 600}, {"abcdefghijklmnopqrstuvwxyz1234", 2000}, {"   abcdefghijklmnopqrstuvwxyz1234  ", 2000}};
  for (const auto& e : estimates) EXPECT_EQ(narration::estimate_ms(e.text), e.ms) << e.text;
}

TEST(Narration, OutputStartAndSlideEnd) {
  // On the output timeline this is source at 0-1000, slide 3 at 1000-5000 and slide 5 at
  // 5000-7000.
  const std::vector<Slice> slices = {Slice::source(0, 1000), slide(3, 4000), slide(5, 2000, true, 1000)};
  // For a clip on a slide, the anchor is an offset clamped to the slide: -500 gives 1000 + 0 and
  // 9000 gives 1000 + 4000. A slide that is not in the cut, or a source time outside it, gives no
  // start.
  struct Case {
    NarrationClip c;
    std::optional<double> start;
  } cases[] = {
      {clip("x", 3, -500), 1000},   {clip("x", 3, 9000), 5000}, {clip("x", 5, 100), 5100},
      {clip("x", 8, 0), std::nullopt}, {clip("x", std::nullopt, 500), 500}, {clip("x", std::nullopt, 5000), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.c.output_start_ms(slices), c.start) << c.c.anchor_source_ms;
  // A broken slide length does not reach the clamp.
  std::vector<Slice> broken = {slide(3, std::nan(""))};
  EXPECT_EQ(clip("x", 3, 500).output_start_ms(broken), 0);

  auto moved = clip("x", std::nullopt, 0);
  // Output time 2500 lies in slide 3, which starts at 1000, so the clip is tied to that slide with
  // offset 1500.
  moved.move_to(slices, 2500);
  EXPECT_EQ(moved.slide, 3u);
  EXPECT_EQ(moved.anchor_source_ms, 1500);

  // The blank clip is skipped despite its late anchor, and the one on slide 4 does not belong
  // here. "one two" ends at 1000 + 600 = 1600. The last clip starts at 0, not -50, and lasts 2000,
  // so 2000 is the latest end.
  const std::vector<NarrationClip> clips = {clip("  ", 3, 9000), clip("one two", 3, 1000), clip("x", 4, 0),
                                            clip("abcdefghijklmnopqrstuvwxyz1234", 3, -50)};
  EXPECT_EQ(narration::slide_narration_end_ms(3, clips), 2000);
  EXPECT_EQ(narration::slide_narration_end_ms(9, clips), std::nullopt);
}

TEST(Narration, WordsFromCharacters) {
  const std::vector<std::string> chars = {"H", "i", " ", "y", "o"};
  const std::vector<double> starts = {0, 0.1, 0.2, 0.3, 0.4};
  const std::vector<double> ends = {0.1, 0.2, 0.3, 0.4, 0.5};
  // Character times are in seconds and word times in milliseconds. The space ends a word and
  // belongs to neither neighbour.
  EXPECT_EQ(narration::words_from_characters(chars, starts, ends),
            (std::vector<SpokenWord>{{"Hi", 0, 200}, {"yo", 300, 500}}));
  const std::vector<double> short_ends = {0.1, 0.2, 0.3, 0.4};
  // With one end time too few, the last character is dropped: "yo" shrinks to "y", ending at 400.
  EXPECT_EQ(narration::words_from_characters(chars, starts, short_ends),
            (std::vector<SpokenWord>{{"Hi", 0, 200}, {"y", 300, 400}}));
}

TEST(Narration, CachedAudioAndClips) {
  TempDir dir;
  const std::string key = narration::audio_key("a", "b", "Hello there");
  EXPECT_FALSE(narration::load_cached_audio(dir.path(), key));  // no WAV
  dir.write("narration/" + key + ".wav", "RIFF");
  EXPECT_FALSE(narration::load_cached_audio(dir.path(), key));  // no sidecar
  // The sidecar is in array form: duration first, then the words. Blank entries and bracketed
  // markers such as <breath> are filtered out on loading.
  dir.write("narration/" + key + ".json", R"([1500, [{"text": "Hello", "startMs": 0, "endMs": 400},
      {"text": " ", "startMs": 400, "endMs": 450}, {"text": "<breath>", "startMs": 450, "endMs": 600},
      {"text": "there", "startMs": 600, "endMs": 1000}]])");
  auto audio = narration::load_cached_audio(dir.path(), key);
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->duration_ms, 1500);
  EXPECT_EQ(audio->words, (std::vector<SpokenWord>{{"Hello", 0, 400}, {"there", 600, 1000}}));

  std::vector<NarrationClip> clips = {clip("Hello there", std::nullopt, 2000), clip("Other", std::nullopt, 0)};
  clips[1].voice_id = "";
  // The result tells whether a clip was changed. The second call finds the audio already attached
  // and returns false.
  EXPECT_TRUE(narration::attach_cached_audio(clips, dir.path()));
  EXPECT_TRUE(clips[0].current_audio());
  EXPECT_FALSE(narration::attach_cached_audio(clips, dir.path()));

  // The cut starts at source time 1000, so the clip anchored at 2000 plays at output time 1000.
  // The other clip has no audio and produces nothing.
  const std::vector<Slice> slices = {Slice::source(1000, 5000)};
  auto scene = narration::audio_clips(clips, slices, dir.path());
  ASSERT_EQ(scene.size(), 1u);
  EXPECT_EQ(scene[0], (AudioClip{dir.path() / "narration" / (key + ".wav"), 1000, 1500, 1.0, 0, 1.0f, VolumeTrack::Narration}));
}

TEST(Narration, WordsFilesAndTakesOnSlides) {
  TempDir dir;
  EXPECT_EQ(*narration::voiceover_words_path(dir.path(), "take-1-2.wav"), dir.path() / "voiceover" / "take-1-2.words.json");
  EXPECT_EQ(*narration::voiceover_words_path(dir.path(), "noext"), dir.path() / "voiceover" / "noext.words.json");
  // A name that would climb out of the voiceover folder gets no path at all.
  EXPECT_FALSE(narration::voiceover_words_path(dir.path(), "../x.wav"));
  EXPECT_EQ(*narration::camera_words_path(dir.path(), "take-9"), dir.path() / "camera-takes" / "take-9" / "words.json");

  const std::vector<Slice> slices = {Slice::source(0, 1000), slide(3, 4000), slide(4, 2000, true)};
  CameraTake cam;
  cam.folder = "cam-1";
  // The last number is the slide on which the piece sits: 3 here, and 4, the hold slide, for the
  // second take.
  cam.pieces = {CameraPiece{0, 0, 1000, 1, 3}};
  CameraTake on_hold = cam;
  on_hold.folder = "cam-2";
  on_hold.pieces = {CameraPiece{0, 0, 1000, 1, 4}};
  VoiceoverTake vo;
  vo.file = "vo.wav";
  vo.slide = 3;
  vo.anchor_source_ms = 3998.5;  // overlaps the slide by 1.5 ms
  vo.duration_ms = 500;
  VoiceoverTake muted = vo;
  muted.muted = true;
  muted.file = "muted.wav";
  EXPECT_TRUE(timeline::slide_has_takes(3, slices, {}, std::vector<CameraTake>{cam}));
  EXPECT_TRUE(timeline::slide_has_takes(3, slices, std::vector<VoiceoverTake>{vo}, {}));
  EXPECT_FALSE(timeline::slide_has_takes(3, slices, std::vector<VoiceoverTake>{muted}, {}));
  EXPECT_FALSE(timeline::slide_has_takes(4, slices, {}, std::vector<CameraTake>{on_hold}));  // a hold does not count

  const std::vector<CameraTake> cams = {cam, on_hold, cam};
  const std::vector<VoiceoverTake> vos = {muted, vo};
  auto missing = slide_voice::takes_without_words(dir.path(), slices, cams, vos);
  // The take listed twice is reported once, and the muted take and the one on a hold are left out.
  // Camera takes come before voiceovers.
  EXPECT_EQ(missing, (std::vector<TakeRef>{{TakeRef::Kind::Camera, "cam-1"}, {TakeRef::Kind::Voiceover, "vo.wav"}}));
  dir.write("camera-takes/cam-1/words.json", "[]");
  dir.write("voiceover/vo.words.json", "[]");
  // An empty word list is enough: the take has its file, so it is no longer reported.
  EXPECT_TRUE(slide_voice::takes_without_words(dir.path(), slices, cams, vos).empty());
}

TEST(TranscriptWords, NewTextsKeepTimes) {
  Word w{"Helo", 100, 300, 0.4f, WordKind::SoundLabel, true, false};
  Word same{"same", 300, 400, 0.6f, WordKind::SoundLabel, false, std::nullopt};
  // New text counts as confirmed speech, so confidence becomes 1 and the sound label is dropped,
  // while the times and flags stay. Unchanged text must leave the word as it was, including its
  // confidence of 0.6.
  EXPECT_EQ(edit::word_with_text(w, "Hello"), (Word{"Hello", 100, 300, 1.0f, WordKind::Speech, true, false}));
  EXPECT_EQ(edit::word_with_text(same, "same"), same);
  EXPECT_EQ(json::to_compact(Word{"a", 1, 2, 1.0f, WordKind::Speech, false, std::nullopt}), R"({"text":"a","startMs":1.0,"endMs":2.0,"confidence":1.0})");
  EXPECT_EQ(json::from_value<Word>(*json::parse(R"(["a", 1, 2, 0.5, "soundLabel", true, null])"))->kind, WordKind::SoundLabel);
}

TEST(Suggestions, DismissedKeysStayUniqueAndSorted) {
  auto list = suggestions::dismissed_with({}, "restart-1");
  list = suggestions::dismissed_with(list, "background-noise");
  list = suggestions::dismissed_with(list, "restart-1");
  EXPECT_EQ(list, (std::vector<std::string>{"background-noise", "restart-1"}));
}


TEST(NarrationText, PlaceholdersAndAudioKeys) {
  struct Case {
    const char* text;
    bool placeholder;
  } cases[] = {{"", true}, {"  \t ", true}, {" <voice name> ", true}, {"<a", false}, {"a <b> c", false}};
  // A placeholder is blank, or wholly enclosed in angle brackets once trimmed; brackets inside a
  // sentence do not count.
  for (const auto& c : cases) EXPECT_EQ(text::is_placeholder(c.text), c.placeholder) << c.text;
  const auto key = narration::audio_key("v", "m", "Hello world");
  EXPECT_EQ(key.size(), 16u);
  EXPECT_EQ(narration::audio_key("v", "m", "  Hello world \n"), key);
  // Trimming applies to the ends only, so a doubled space inside the text gives another key.
  EXPECT_NE(narration::audio_key("v", "m", "Hello  world"), key);
}

}  // namespace
}  // namespace palvoro
