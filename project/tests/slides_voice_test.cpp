/*
 * Checks how spoken words decide when things appear on a slide. Words from narration, voiceover
 * and camera takes are first gathered in the slide's own time, phrases are then matched against
 * them, and the matches become times for list points or cues for elements. The tests follow that
 * path, starting with the spreading of times and the matching on plain lists and ending with a
 * whole project. Word times are in milliseconds from the start of their clip or file, whereas the
 * final element cues are in seconds.
 */
#include "project/src/slides/voice.h"

#include <gtest/gtest.h>

#include "project/src/document.h"
#include "project/src/slides/placement.h"
#include "project/src/slides/slide.h"
#include "project/src/voiceover.h"

namespace palvoro {
// GoogleTest finds PrintTo by argument-dependent lookup, so each overload has to sit in the
// namespace of the type it prints, outside the unnamed one. Without it a failed comparison would
// show raw bytes.
void PrintTo(const SpokenWord& w, std::ostream* os) { *os << "{" << w.text << ", " << w.start_ms << ", " << w.end_ms << "}"; }
namespace slide_voice {
void PrintTo(const Match& m, std::ostream* os) { *os << (m.found ? "found at " + std::to_string(m.start_ms) : "not found"); }
namespace {

// Writes the length again after the slice is built, so the slide lasts exactly len. With hold set,
// the slide is one that point_times skips.
Slice slide_slice(std::uint64_t id, double len, bool hold = false) {
  Slice s = slides::slide_slice(id, 0, len);
  s.slide->len_ms = len;
  s.slide->hold = hold;
  return s;
}

// Words spoken 400 ms apart from `start` on.
std::vector<SpokenWord> spoken(std::initializer_list<const char*> texts, double start = 0) {
  // Word i runs from start + 400 * i for 300 ms, so the times expected below can be counted off by
  // position.
  std::vector<SpokenWord> out;
  for (const char* t : texts) {
    out.push_back({t, start, start + 300});
    start += 400;
  }
  return out;
}

// The anchor counts from the start of the slide, not of the timeline. The audio is added last
// because its key is asked from the clip itself.
NarrationClip voiced_clip(std::uint64_t slide, std::vector<SpokenWord> words, double anchor = 0) {
  NarrationClip c;
  c.id = 1;
  c.text = "narration text";
  c.slide = slide;
  c.anchor_source_ms = anchor;
  c.voice_id = "v";
  c.audio = NarrationAudio{c.audio_key(), 9000, std::move(words)};
  return c;
}

// Points that were not found are placed around those that were. With a step of 1200 ms, one match
// at 3000 gives 1800 before it and 4200 and 5400 after; between two matches the gap is divided
// evenly. Times may not go backwards, so a match at 1000 following one at 4000 is raised to 4000,
// and so is the point after it.
TEST(SlideVoice, SpreadingTimes) {
  const Match no{};
  auto at = [](double t) { return Match{true, t}; };
  struct Case {
    const char* what;
    std::vector<Match> matches;
    std::vector<double> times;
  } cases[] = {
      {"one anchor", {no, at(3000), no, no}, {1800, 3000, 4200, 5400}},
      {"between two anchors", {at(2000), no, at(5000)}, {2000, 3500, 5000}},
      {"before the first, clamped at 0", {no, no, at(1000)}, {0, 0, 1000}},
      {"never backwards", {at(4000), at(1000), no}, {4000, 4000, 4000}},
  };
  for (const auto& c : cases) {
    auto times = spread_times(c.matches, c.matches.size(), 1200);
    ASSERT_TRUE(times) << c.what;
    EXPECT_EQ(*times, c.times) << c.what;
  }
  // Without a single match there is nothing to spread from, so no times are returned.
  EXPECT_FALSE(spread_times(std::vector<Match>{no, no}, 2, 1200));
}

TEST(SlideVoice, FindingPhrasesAmongSpokenWords) {
  const std::vector<std::string> normalized = {"the", "an", "apple"};
  // Filler words are left out of the search. Short words go as well, unless they hold a digit:
  // "2x" stays and "go" does not.
  EXPECT_EQ(key_words(normalized), std::vector<std::string>{"apple"});
  EXPECT_EQ(key_words(std::vector<std::string>{"5", "2x", "go"}), (std::vector<std::string>{"5", "2x"}));

  auto words = spoken({"so", "first", "we", "open", "the", "settings", "then", "export", "twenty", "files"});
  // In "Opne setings" the first word is two letters off and fails, so the match starts at
  // "settings", at 2000. A point made up of filler alone, such as "then", is still searched for by
  // its full words. A word already used is not used again, so the second "settings" stays unfound.
  struct Case {
    const char* what;
    std::vector<std::string> points;
    std::vector<Match> found;
  } cases[] = {
      {"in order", {"Open settings", "Export the files"}, {{true, 1200}, {true, 2800}}},
      {"one letter off is similar, two are not", {"Opne setings"}, {{true, 2000}}},
      {"only stop words", {"then"}, {{true, 2400}}},
      {"numbers as digits", {"20 files"}, {{true, 3200}}},
      {"never the same word twice", {"settings", "settings"}, {{true, 2000}, {}}},
      {"blank and missing", {"", "quarterly revenue"}, {{}, {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(match_points(c.points, words), c.found) << c.what;
  EXPECT_EQ(match_points(std::vector<std::string>{"export"}, words), (std::vector<Match>{{true, 2800}}));
}

// Three slides share the same points and words, but just the first gets times: the second does not
// build its list and the third is held.
TEST(SlideVoice, PointTimesFollowTheNarration) {
  SlideItem points = SlideItem::new_default(SlideStartKind::Points, 1);
  points.points = {"Open settings", "  ", "Pick a theme", "Export video"};
  SlideItem unbuilt = points;
  unbuilt.id = 2;
  unbuilt.build = false;
  SlideItem held = points;
  held.id = 3;
  std::vector<SlideItem> list = {points, unbuilt, held};
  std::vector<Slice> slices = {Slice::source(0, 5000), slide_slice(1, 8000), slide_slice(2, 8000),
                               slide_slice(3, 4000, true)};
  auto words = spoken({"first", "open", "settings", "now", "export", "the", "video"}, 100);
  std::vector<NarrationClip> clips = {voiced_clip(1, words, 500), voiced_clip(2, words), voiced_clip(3, words)};
  auto times = point_times(list, slices, clips, {}, {}, TakeWords{});
  ASSERT_EQ(times.size(), 1u);
  // "open" at 500 + 500, "export" at 500 + 1700; the theme point between them.
  EXPECT_EQ(times.at(1), (std::vector<double>{850, 1450, 2050}));
}

TEST(SlideVoice, SpokenWordsFromEverySource) {
  std::vector<Slice> slices = {Slice::source(0, 2000), slide_slice(1, 6000)};
  // Narration estimated from its text: 30 characters last 2000 ms.
  NarrationClip clip;
  // The text is 14 + 1 + 15 = 30 characters. placed_words answers in timeline time, so the words
  // run from 2000, where the slide starts, to 4000.
  clip.slide = 1;
  clip.text = std::string(14, 'a') + " " + std::string(15, 'b');
  auto placed = NarrationClip::placed_words(clip, slices);
  ASSERT_TRUE(placed);
  ASSERT_EQ(placed->size(), 2u);
  EXPECT_DOUBLE_EQ((*placed)[0].start_ms, 2000);
  EXPECT_DOUBLE_EQ((*placed)[1].end_ms, 4000);
  // A clip tied to a slide that is not on the timeline has no place, and the result is empty.
  NarrationClip nowhere = clip;
  nowhere.slide = 99;
  EXPECT_FALSE(NarrationClip::placed_words(nowhere, slices));
  // Audio whose words are all markers falls back to the text.
  NarrationClip markers = voiced_clip(1, {{"<breath>", 0, 100}, {"  ", 100, 200}});
  markers.text = "one two";
  EXPECT_EQ(NarrationClip::placed_words(markers, slices)->front().text, "one");

  VoiceoverTake take;
  take.file = "take-1-2.wav";
  take.slide = 1;
  take.duration_ms = 5000;
  take.file_ms = 5000;
  take.trim_start_ms = 1000;
  CameraTake cam;
  cam.folder = "cam-1";
  cam.voice = true;
  // The piece starts 500 ms into the slide and plays 2000 ms of the file from 1000. "camera" at
  // 1500 is heard at 500 + (1500 - 1000) = 1000, while "late" at 3100 lies past the end at 3000.
  cam.pieces = {CameraPiece{500, 1000, 2000, 1.0, 1}};
  CameraTake silent = cam;
  silent.folder = "cam-2";
  silent.voice = false;
  silent.pieces = {CameraPiece{4000, 1000, 1000, 1.0, 1}};
  TakeWords words;
  // Voiceover words are looked up by file and camera words by folder. Trimming 1000 ms removes
  // "before" and moves "hello" to 100; "<noise>" is a marker, not a word.
  words.voiceover["take-1-2.wav"] = {{"before", 900, 950}, {"hello", 1100, 1300}, {"<noise>", 1400, 1500}};
  words.camera["cam-1"] = {{"camera", 1500, 1700}, {"late", 3100, 3200}};
  words.camera["cam-2"] = {{"unheard", 1500, 1700}};
  auto heard = spoken_words(1, slices, {}, std::vector<VoiceoverTake>{take}, std::vector<CameraTake>{cam, silent}, words);
  std::vector<SpokenWord> want = {{"hello", 100, 300}, {"camera", 1000, 1200}};
  EXPECT_EQ(heard, want);

  // A word 1 ms before the slide counts (at 0); one at the slide's end does not.
  take.slide.reset();
  // Without a slide the anchor is a place in the recording. "end" falls at 1999 + 6001 = 8000,
  // exactly where the slide stops, and is left out.
  take.anchor_source_ms = 1999;
  take.trim_start_ms = 0;
  take.duration_ms = 8000;
  take.file_ms = 9000;
  words.voiceover["take-1-2.wav"] = {{"early", 0, 51}, {"end", 6001, 6100}};
  heard = spoken_words(1, slices, {}, std::vector<VoiceoverTake>{take}, {}, words);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], (SpokenWord{"early", 0, 50}));  // 1 ms before the slide, clamped
  take.muted = true;
  EXPECT_TRUE(spoken_words(1, slices, {}, std::vector<VoiceoverTake>{take}, {}, words).empty());
}

TEST(SlideVoice, ElementCuesInSeconds) {
  Project project;
  project.slices = {Slice::source(0, 1000), slide_slice(1, 9000)};
  SlideItem slide;
  slide.id = 1;
  SlideElement early, late, by_text, plain;
  early.id = 5;
  early.comes_in = ComesIn{ElementWhen::WhenISayIt, "pricing page", ElementMotion::Fade, 0};
  late.id = 6;
  late.comes_in = ComesIn{ElementWhen::WhenISayIt, " ", ElementMotion::Fade, 0};
  late.kind = ElementText{"Export report"};
  by_text.id = 7;
  by_text.comes_in.when = ElementWhen::WhenISayIt;  // no cue and no text: never found
  by_text.kind = ElementShape{};
  plain.id = 8;
  plain.kind = ElementText{"pricing"};
  slide.elements = {early, late, by_text, plain};
  project.slides = {slide};
  project.narration = {voiced_clip(1, {{"pricing", 100, 200}, {"page", 300, 400}, {"export", 2150, 2300},
                                       {"report", 2400, 2500}})};
  SlideElement shared;
  shared.id = 3;
  shared.comes_in = ComesIn{ElementWhen::WhenISayIt, "report", ElementMotion::Fade, 0};
  auto cues = cue_times(project, std::vector<SlideElement>{shared}, TakeWords{});
  // Shared elements have ids of their own, so the extra bit keeps them apart from a slide's
  // elements with the same number.
  std::map<std::pair<std::uint64_t, std::uint64_t>, double> want = {
      {{1, 5}, 0.0}, {{1, 6}, 2.0}, {{1, 3 | kSharedElementBit}, 2.25}};
  EXPECT_EQ(cues, want);
}

}  // namespace
}  // namespace slide_voice
}  // namespace palvoro
