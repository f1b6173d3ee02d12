/*
 * Checks the SubRip captions built from words, slices and narration clips, by parsing the text
 * back and comparing cue texts and times. The cue tests go through cues_of, which calls
 * captions::srt_text, hands the result to read_srt and checks block endings and numbering before
 * returning the cues. Word times are in the recording's time and cue times in the edit's; the
 * slices map one to the other.
 */
#include "project/src/launch/captions.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "project/src/narration.h"
#include "project/src/timeline.h"
#include "project/src/transcript/word.h"
#include "project/tests/test_words.h"

namespace palvoro {
namespace {

// A SubRip reader written from the format alone: blocks separated by blank
// lines, a counter, "start --> end" and the text lines.
struct Cue {
  int number = 0;
  long start_ms = 0;
  long end_ms = 0;
  std::string text;
};

// Stops at the first fault, describes it in *problem and returns the cues read so far. *problem is
// left alone when nothing is wrong, so it must come in empty. Empty input gives no cues and no
// problem.
std::vector<Cue> read_srt(const std::string& srt, std::string* problem) {
  std::vector<Cue> cues;
  std::istringstream in(srt);
  std::string line;
  const std::regex timing(R"((\d{2}):(\d{2}):(\d{2}),(\d{3}) --> (\d{2}):(\d{2}):(\d{2}),(\d{3}))");
  auto ms = [](const std::smatch& m, int i) {
    // i is the group that holds the hours: 1 for the start, 5 for the end. 01:02:03,004 gives
    // 3600000 + 120000 + 3000 + 4 = 3723004.
    return std::stol(m[i]) * 3600000 + std::stol(m[i + 1]) * 60000 + std::stol(m[i + 2]) * 1000 + std::stol(m[i + 3]);
  };
  while (std::getline(in, line)) {
    if (line.empty()) {
      *problem = "blank line where a counter belongs";
      return cues;
    }
    Cue c;
    c.number = std::stoi(line);
    std::string t;
    std::smatch m;
    if (!std::getline(in, t) || !std::regex_match(t, m, timing)) {
      *problem = "bad timing line: " + t;
      return cues;
    }
    // The match points into t, so both times have to be read before the text loop overwrites it.
    c.start_ms = ms(m, 1);
    c.end_ms = ms(m, 5);
    while (std::getline(in, t) && !t.empty()) c.text += (c.text.empty() ? "" : "\n") + t;
    cues.push_back(c);
  }
  return cues;
}

std::vector<Cue> cues_of(std::span<const Word> words, std::span<const Slice> slices, bool labels = false,
                         std::span<const NarrationClip> narration = {}) {
  std::string srt = captions::srt_text(words, narration, slices, labels);
  std::string problem;
  auto cues = read_srt(srt, &problem);
  EXPECT_EQ(problem, "") << srt;
  // The reader accepts a last block without its blank line, so that is checked here. On an empty
  // string size() - 2 would wrap round and substr would throw.
  if (!srt.empty()) {
    EXPECT_EQ(srt.substr(srt.size() - 2), "\n\n");
  }
  for (std::size_t i = 0; i < cues.size(); ++i) EXPECT_EQ(cues[i].number, static_cast<int>(i + 1));
  return cues;
}

std::vector<std::string> texts(const std::vector<Cue>& cues) {
  std::vector<std::string> out;
  for (const auto& c : cues) out.push_back(c.text);
  return out;
}

TEST(Captions, CueSplitting) {
  std::vector<Slice> whole{Slice::source(0, 600000)};
  using V = std::vector<std::string>;
  // The times sit close to the rules they test. In the 3.5 s case d would stretch the cue to 3600
  // ms, so it opens a new one. In the last case "done." ends at 3700 ms and still stays, because a
  // sentence's closing word may pass the limit rather than stand alone. A silence of 200 ms joins
  // two words, one of 1000 ms splits them.
  struct Case {
    const char* name;
    std::vector<Word> words;
    V expect;
  } cases[] = {
      {"close words join", {word("hello", 0, 300), word("world", 500, 800)}, V{"hello world"}},
      {"a pause of 1 s splits", {word("hello", 0, 300), word("world", 1300, 1600)}, V{"hello", "world"}},
      {"a full stop ends a cue",
       {word("We", 0, 300), word("are", 350, 600), word("done.", 650, 1100), word("Next", 1110, 1400),
        word("we", 1450, 1600), word("go", 1650, 1900)},
       V{"We are done.", "Next we go"}},
      {"a question too",
       {word("Why", 0, 300), word("is", 350, 500), word("that?", 550, 1100), word("So", 1110, 1300),
        word("we", 1350, 1500), word("go", 1550, 1800)},
       V{"Why is that?", "So we go"}},
      {"3.5 s at most",
       {word("a", 0, 900), word("b", 1000, 1900), word("c", 2000, 2900), word("d", 3000, 3600), word("e", 3700, 3800)},
       V{"a b c", "d e"}},
      {"a sound label is its own cue",
       {word("one", 0, 300), word("[music]", 400, 600, WordKind::SoundLabel), word("two", 700, 900)},
       V{"one", "[music]", "two"}},
      {"hidden words never show", {word("one", 0, 300), word("um", 400, 500, WordKind::Speech, true)}, V{"one"}},
      {"overlapping words split", {word("one", 0, 500), word("two", 400, 800)}, V{"one", "two"}},
      {"abbreviations and numbers end no sentence",
       {word("Dr.", 0, 300), word("Smith", 350, 700), word("arrived", 750, 1100), word("at", 1150, 1300),
        word("3.5", 1350, 1800), word("p.m.", 1850, 2300)},
       V{"Dr. Smith arrived at 3.5 p.m."}},
      {"titles, initials and Latin",
       {word("Mr.", 0, 200), word("J.", 250, 400), word("Doe,", 450, 700), word("e.g.", 750, 1000),
        word("U.S.", 1050, 1300), word("done.", 1350, 1600), word("Next", 1650, 1900),
        word("one", 1950, 2200)},
       V{"Mr. J. Doe, e.g. U.S. done.", "Next one"}},
      {"a number the next word goes on with", {word("3.", 0, 200), word("5", 250, 400)}, V{"3. 5"}},
      {"the last word of a sentence is not left alone",
       {word("a", 0, 900), word("b", 1000, 1900), word("c", 2000, 2900), word("done.", 3000, 3700), word("Next", 3800, 4000),
        word("one", 4050, 4300)},
       V{"a b c done.", "Next one"}},
  };
  for (const auto& c : cases) {
    std::vector<Word> words = c.words;
    EXPECT_EQ(texts(cues_of(words, whole, true)), c.expect) << c.name;
  }
  // Without sound labels the label is left out and the words around it join.
  std::vector<Word> labelled{word("one", 0, 300), word("[music]", 400, 600, WordKind::SoundLabel), word("two", 700, 900)};
  // With the label gone, 400 ms lie between the two words, too short a silence to split them.
  EXPECT_EQ(texts(cues_of(labelled, whole, false)), (V{"one two"}));
}

TEST(Captions, TimesFollowTheEdit) {
  // The recording's 2..4 s are cut out; the second slice plays at half speed.
  std::vector<Slice> slices{Slice::source(0, 2000), Slice::source(4000, 6000)};
  slices[1].time_scale = 2;
  // Whole sentences, so that no word is left alone by the cut.
  std::vector<Word> words{word("kept.", 500, 900), word("cut.", 2500, 3500), word("slow.", 4200, 4600),
                          word("edge.", 1900, 2600)};  // its middle lies in the cut
  auto cues = cues_of(words, slices);
  // The middle of a word decides whether it is shown: "cut." has its middle at 3000 and "edge." at
  // 2250, both inside the removed 2000 to 4000 ms.
  ASSERT_EQ(cues.size(), 2u);
  EXPECT_EQ(cues[0].text, "kept.");
  EXPECT_EQ(cues[0].start_ms, 500);
  EXPECT_EQ(cues[0].end_ms, 899);
  EXPECT_EQ(cues[1].text, "slow.");
  EXPECT_EQ(cues[1].start_ms, 2400);
  // The end is that of the last millisecond before the word stops, taken in recording time and
  // then scaled: 2000 + (4599 - 4000) * 2 = 3198.
  EXPECT_EQ(cues[1].end_ms, 3198);
}

// A word a trim cuts into, its middle still shown, is captioned from the
// clip's edge, as the video's caption shows it: the first cue of a trimmed
// start keeps its first word, and so does a cue after a cut.
TEST(Captions, AWordCutIntoByATrimShowsFromTheClipsEdge) {
  std::vector<Slice> slices{Slice::source(1000, 3000), Slice::source(5000, 8000)};
  std::vector<Word> words{word("So", 800, 1300), word("here", 1400, 1700), word("we", 1750, 1900),
                          word("go.", 1950, 2300), word("Then", 4800, 5400), word("this.", 5500, 6100)};
  auto cues = cues_of(words, slices);
  ASSERT_EQ(cues.size(), 2u);
  EXPECT_EQ(cues[0].text, "So here we go.");
  EXPECT_EQ(cues[0].start_ms, 0);
  EXPECT_EQ(cues[1].text, "Then this.");
  // The first slice fills 2000 ms. "Then" begins 200 ms ahead of the second slice, so without the
  // clamp its cue would start at 1800, inside the first.
  EXPECT_EQ(cues[1].start_ms, 2000);
  EXPECT_EQ(cues[1].end_ms, 3099);
}

TEST(Captions, TimeFormatAndZeroLengthCues) {
  EXPECT_EQ(captions::srt_time(3723004.4), "01:02:03,004");
  EXPECT_EQ(captions::srt_time(-5), "00:00:00,000");
  std::vector<Slice> whole{Slice::source(0, 4000000)};
  std::vector<Word> words{word("blink", 3723004.4, 3723004.4)};
  std::string srt = captions::srt_text(words, {}, whole, false);
  // Start and end fall on the same millisecond, so the end is moved on by 1 ms to give the cue a
  // length.
  EXPECT_EQ(srt, "1\n01:02:03,004 --> 01:02:03,005\nblink\n\n");
  EXPECT_EQ(captions::srt_text({}, {}, whole, false), "");
}

TEST(Captions, NarrationNeverSharesACueWithTheTranscript) {
  std::vector<Slice> whole{Slice::source(0, 60000)};
  NarrationClip clip;
  clip.id = 3;
  clip.text = "Hello there";
  clip.voice_id = "v";
  clip.model_id = "m";
  clip.anchor_source_ms = 1000;
  NarrationAudio audio;
  // Take the key after text, voice and model are set: it ties the audio to what the clip says at
  // that point.
  audio.key = clip.audio_key();
  audio.duration_ms = 800;
  audio.words = {{"Hello", 0, 300}, {"there", 350, 700}};
  clip.audio = audio;
  // The copy keeps the audio and key of the old text; changing the text afterwards makes that
  // audio stale.
  NarrationClip stale = clip;
  stale.id = 4;
  stale.text = "changed text";
  stale.anchor_source_ms = 5000;
  std::vector<NarrationClip> clips{clip, stale};
  // This word ends 10 ms before the narration starts and has no full stop, so neither a pause nor
  // a sentence end can account for the split.
  std::vector<Word> words{word("before", 700, 990)};
  auto cues = cues_of(words, whole, false, clips);
  // The changed line's audio no longer matches it: it is captioned at its
  // reading time, as the stage shows it.
  EXPECT_EQ(texts(cues), (std::vector<std::string>{"before", "Hello there", "changed text"}));
  EXPECT_EQ(cues[1].start_ms, 1000);
  EXPECT_EQ(cues[2].start_ms, 5000);
}

}  // namespace
}  // namespace palvoro
